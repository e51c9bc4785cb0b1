#include "velto_app/tour/tour_window.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/app_state.h"
#include "velto_app/app/drawn_text_log.h"
#include "velto_app/app/hotkey_table.h"
#include "velto_app/app/window.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/tour/tour_mock.h"
#include "velto_app/tour/tour_script.h"
#include "velto_app/tour/tour_session.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/maintenance/transfer.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/platform.h"

namespace Tour::Window {
namespace {

namespace Text = VeltoUI::Text;

constexpr int kDefaultWidth = 960;
constexpr int kDefaultHeight = 640;
constexpr int kMinWidth = 420;
constexpr int kMinHeight = 300;
constexpr float kSubtitlePeriod = 4.0f;
// The header's text and buttons at the body size of every screen.
constexpr float kHeaderScale = VeltoType::kBody;

// Where the window put a place the learner can act on, in window pixels; logged when it
// changes, and again for every step shown, so that what the learner sees can be found from
// the log.
std::map<std::string, ImVec4> g_noted;
// False in a frame laid out for another window size than the window now has (the frame that
// placed it): its places are noted by the next frame instead.
bool g_layoutCurrent = true;

void notePlace(const std::string& name, ImVec2 a, ImVec2 b) {
    if (!g_layoutCurrent) return;
    const ImVec4 rect(a.x, a.y, b.x, b.y);
    auto [it, inserted] = g_noted.try_emplace(name, rect);
    if (!inserted && it->second.x == rect.x && it->second.y == rect.y && it->second.z == rect.z && it->second.w == rect.w)
        return;
    it->second = rect;
    BT_DEBUG("Tour: {} at {},{} to {},{}\n", name, static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x),
             static_cast<int>(b.y));
}

void noteAgainForNewSteps(const std::shared_ptr<Session>& s) {
    static std::weak_ptr<Session> session;
    static std::string step;
    if (session.lock() == s && step == s->stepId) return;
    session = s;
    step = s->stepId;
    g_noted.clear();
}

// A text of the header, for the log of drawn texts; only from a frame laid out for the window.
void noteText(const std::string& name) {
    if (g_layoutCurrent) DrawnText::note("tour", name);
}

void noteItem(const char* name) {
    notePlace(std::string("button ") + name, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    noteText(std::string("button.") + name);
}

void noteScene(const Session& s) {
    const Canvas& c = s.canvas;
    auto at = [&](const CanvasRect& r, const std::string& name) {
        notePlace(name, ImVec2(c.origin.x + r.x0 * c.scale, c.origin.y + r.y0 * c.scale),
                  ImVec2(c.origin.x + r.x1 * c.scale, c.origin.y + r.y1 * c.scale));
    };
    for (std::size_t i = 0; i < s.geometry.textRects.size(); ++i) at(s.geometry.textRects[i], "text " + std::to_string(i));
    for (const SceneWord& w : s.geometry.words) at(w.rect, "word " + w.wordId);
    for (const auto& [name, rect] : s.geometry.named) at(rect, "target " + name);
}

// Whether the pointer rests on the pretend screen itself (not on a pretend window over it), noted
// when that changes: a drag on the pretend screen starts from a frame that had the pointer there.
void notePointer(ImVec2 canvasMin, ImVec2 canvasMax) {
    static bool on = false;
    const bool now = ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(canvasMin, canvasMax, false);
    if (now == on) return;
    on = now;
    BT_DEBUG("Tour: pointer {} the pretend screen\n", on ? "on" : "off");
}

TrayPlace trayPlaceOfDesktop() {
    switch (Velto::Platform::session().os) {
    case Velto::Platform::kOsMac: return TrayPlace::TopBar;
    case Velto::Platform::kOsLinux: return TrayPlace::DarkTopBar;
    default: return TrayPlace::BottomBar;
    }
}

// The addresses the program really uses, for the pretend settings: where dictionaries and
// updates come from, and the translator the reading strip asks (or that none is set).
std::vector<std::pair<std::string, std::string>> realAddresses() {
    const std::string translator = Settings::SettingsManager::get().getString("strip.translator.endpoint", "");
    return {{"tour.settings.downloads", Update::downloadServerBase()},
            {"settings.strip.translator_endpoint", translator.empty() ? Text::tr("tour.settings.no_translator") : translator}};
}

void dressWindow(GLFWwindow* w) {
    if (!glfwGetWindowAttrib(w, GLFW_DECORATED)) glfwSetWindowAttrib(w, GLFW_DECORATED, GLFW_TRUE);
    keepWindowAttrib(w, GLFW_RESIZABLE, GLFW_TRUE);
    if (glfwGetWindowAttrib(w, GLFW_MOUSE_PASSTHROUGH)) glfwSetWindowAttrib(w, GLFW_MOUSE_PASSTHROUGH, GLFW_FALSE);
    keepWindowTitle(w, Text::tr("tour.window_title"));
}

void showAndFocus(GLFWwindow* w) {
    if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
        glfwShowWindow(w);
        if (glfwGetWindowAttrib(w, GLFW_MAXIMIZED)) glfwRestoreWindow(w);
    }
    glfwFocusWindow(w);
}

void place(Session& s, GLFWwindow* w) {
    s.placePending = false;
    auto& settings = Settings::SettingsManager::get();
    const int width = std::max(kMinWidth, settings.getInt("ui.tour.width", kDefaultWidth));
    const int height = std::max(kMinHeight, settings.getInt("ui.tour.height", kDefaultHeight));
    keepSizeLimits(w, kMinWidth, kMinHeight);
    centerWindowOnCursorMonitor(w, width, height);
    if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) glfwRestoreWindow(w);
    showAndFocus(w);
    s.lastWidth = width;
    s.lastHeight = height;
}

// A size is written once the drag that changed it has ended, and never a maximized one.
void saveResize(Session& s, GLFWwindow* w) {
    int width = 0, height = 0;
    glfwGetWindowSize(w, &width, &height);
    if ((width == s.lastWidth && height == s.lastHeight) || ImGui::IsMouseDown(ImGuiMouseButton_Left) ||
        glfwGetWindowAttrib(w, GLFW_MAXIMIZED) || width <= 0 || height <= 0)
        return;
    s.lastWidth = width;
    s.lastHeight = height;
    auto& settings = Settings::SettingsManager::get();
    settings.setInt("ui.tour.width", width);
    settings.setInt("ui.tour.height", height);
    settings.save();
}

float buttonWidth(const char* label) {
    return ImGui::CalcTextSize(label, nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x;
}

enum class Request { None, Leave, StartOver, Acted, NextChapter };

// The chapter the tour goes on with after `id`; none after the last.
std::optional<ChapterId> chapterAfter(ChapterId id) {
    switch (id) {
    case ChapterId::Reading: return ChapterId::Card;
    case ChapterId::Card: return ChapterId::Watch;
    case ChapterId::Watch: return ChapterId::Everything;
    default: return std::nullopt;
    }
}

// The step counter, the caption and the buttons; what the learner asked for.
Request drawHeader(Session& s, const Step& step) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The counter shows the step whose caption it heads, also in the frame its button moves on.
    const int index = s.model->stepIndex();
    const int count = s.model->stepCount();
    const bool hasDemo = !step.demoId.empty();
    const bool hasNext = !step.awaitsEvent;
    // A chapter's last step leads into the next chapter; the last chapter's ends the tour.
    const bool lastStep = index + 1 == count;
    const std::optional<ChapterId> following = lastStep ? chapterAfter(s.model->currentChapter) : std::nullopt;
    const bool offerNextChapter = hasNext && following.has_value();
    const char* nextKey = lastStep ? "tour.window.finish" : "tour.window.next";
    std::vector<const char*> row;
    if (s.startOverOffered) row.push_back(Text::label("tour.window.start_over"));
    if (offerNextChapter) row.push_back(Text::label("tour.window.next_chapter"));
    if (hasNext) row.push_back(Text::label(nextKey));
    if (hasDemo) row.push_back(Text::label("tour.window.show_again"));
    row.push_back(Text::label("tour.window.skip"));
    row.push_back(Text::label("tour.window.leave"));
    float rowWidth = 0;
    for (const char* label : row) rowWidth += buttonWidth(label);
    rowWidth += style.ItemSpacing.x * static_cast<float>(row.size() - 1);

    // The counter and the caption across the window's width, the buttons under them at the
    // right: at the body size a caption beside the buttons had a narrow column left.
    const ImVec2 start = ImGui::GetCursorPos();
    const std::string caption = substituteKeys(Text::tr(step.captionKey), shownKey);
    const float contentRight = ImGui::GetWindowContentRegionMax().x;
    const float textHeight = ImGui::GetTextLineHeightWithSpacing() +
                             ImGui::CalcTextSize(caption.c_str(), nullptr, false, contentRight - start.x).y +
                             2 * style.ItemSpacing.y;
    const float rowX = std::max(contentRight - rowWidth, start.x);
    ImGui::SetCursorPos(ImVec2(rowX, start.y + textHeight));

    bool startOver = false, acted = false, leaveAsked = false, nextChapter = false;
    const ImVec2 kAutoSize(0, 0);
    // Each button after the first beside the one before, or at the start of the next line when
    // the window has no room left for it (Russian labels on a narrow window).
    bool firstButton = true;
    const auto flow = [&](const char* key) {
        if (firstButton) {
            firstButton = false;
            return;
        }
        ImGui::SameLine();
        if (ImGui::GetCursorPosX() + buttonWidth(Text::label(key)) > contentRight) {
            ImGui::NewLine();
            ImGui::SetCursorPosX(start.x);
        }
    };
    if (s.startOverOffered) {
        flow("tour.window.start_over");
        startOver = veltoButton(Text::label("tour.window.start_over"), kAutoSize);
        noteItem("start_over");
    }
    const TimePoint now = systemNow();
    if (offerNextChapter) {
        flow("tour.window.next_chapter");
        const bool clicked = veltoPrimaryButton(Text::label("tour.window.next_chapter"), kAutoSize);
        noteItem("next_chapter");
        if (clicked) {
            acted = s.model->next(now);
            nextChapter = acted;
            if (acted) s.chapterAfter = following;
        }
    }
    if (hasNext) {
        // Enter goes on one step; at a chapter's end it finishes, as the button says.
        flow(nextKey);
        const bool clicked = offerNextChapter ? veltoButton(Text::label(nextKey), kAutoSize)
                                              : veltoPrimaryButton(Text::label(nextKey), kAutoSize);
        noteItem("next");
        if ((clicked || ImGui::IsKeyPressed(ImGuiKey_Enter, false)) && !acted) acted = s.model->next(now);
    }
    if (hasDemo) {
        flow("tour.window.show_again");
        const bool clicked = veltoButton(Text::label("tour.window.show_again"), kAutoSize);
        noteItem("show_again");
        if (clicked) {
            s.model->replayed();
            showStep();
        }
    }
    flow("tour.window.skip");
    const bool skipClicked = veltoButton(Text::label("tour.window.skip"), kAutoSize);
    noteItem("skip");
    if (skipClicked && !acted) acted = s.model->skip(now);
    flow("tour.window.leave");
    const bool leaveClicked = veltoButton(Text::label("tour.window.leave"), kAutoSize);
    noteItem("leave");
    if (leaveClicked || ImGui::IsKeyPressed(ImGuiKey_Escape, false)) leaveAsked = true;
    const float rowBottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y;

    ImGui::SetCursorPos(start);
    ImGui::TextDisabled("%s",
                        Text::fill("tour.step_of", {{"index", Text::number(index + 1)}, {"count", Text::number(count)}}).c_str());
    noteText("step_of");
    ImGui::PushTextWrapPos(contentRight);
    ImGui::TextUnformatted(caption.c_str());
    ImGui::PopTextWrapPos();
    noteText("caption");
    if (ImGui::GetCursorPosY() < rowBottom + style.ItemSpacing.y) ImGui::SetCursorPosY(rowBottom + style.ItemSpacing.y);

    if (leaveAsked) return Request::Leave;
    if (startOver) return Request::StartOver;
    if (nextChapter) return Request::NextChapter;
    if (acted) return Request::Acted;
    return Request::None;
}

// The capture and Watch shortcuts pressed while the window has the keyboard.
void readChords() {
    const bool mac = ImGui::GetIO().ConfigMacOSXBehaviors;
    const int capture = chordOf(settingShortcut("hotkeys.capture"), mac);
    if (capture != 0 && ImGui::IsKeyChordPressed(static_cast<ImGuiKeyChord>(capture))) {
        learnerDid(Event::ShortcutPressed, "capture");
        return;
    }
    const int watch = chordOf(settingShortcut("hotkeys.watch"), mac);
    if (watch != 0 && ImGui::IsKeyChordPressed(static_cast<ImGuiKeyChord>(watch))) learnerDid(Event::ShortcutPressed, "watch");
}

// The pretend video's subtitles move on every few seconds while the video is up.
void runSubtitleClock(Session& s) {
    const float now = uiNow();
    if (s.screen.kind != PretendScreen::Video) {
        s.subtitleChangedAt = now;
        return;
    }
    if (now - s.subtitleChangedAt < kSubtitlePeriod) return;
    s.subtitleChangedAt = now;
    if (const MockSet* mock = mockSet()) s.screen.apply(Event::SubtitleAdvanced, "", *mock, now);
    if (s.screen.following &&
        s.model->event(Event::SubtitleAdvanced, std::to_string(s.screen.subtitleChanges), systemNow()))
        afterStepEnded();
}

void drawPretendScreen(const std::shared_ptr<Session>& s) {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    if (avail.x < 320 || avail.y < 200 || display.x < 640 || display.y < 400) {
        s->canvasShown = false;
        ImGui::TextWrapped("%s", Text::tr("tour.window.too_small"));
        return;
    }
    s->canvasShown = true;
    const float scale = std::min(avail.x / kCanvasWidth, avail.y / kCanvasHeight);
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const ImVec2 origin(cursor.x + (avail.x - kCanvasWidth * scale) / 2, cursor.y + (avail.y - kCanvasHeight * scale) / 2);

    const float now = uiNow();
    std::optional<Frame> frame;
    if (s->demo && !s->demoOver) frame = s->demo->at(now - s->demoStartedAt);
    ScreenContext context;
    context.mockSet = mockSet();
    context.language = std::string(Text::currentCode());
    context.now = now;
    context.demoFrame = frame ? &*frame : nullptr;
    context.shownKey = shownKey;
    context.trayPlace = s->trayShown ? trayPlaceOfDesktop() : TrayPlace::None;
    context.shortcuts = activeHotkeys();
    context.addresses = realAddresses();

    s->canvas.origin = origin;
    s->canvas.scale = scale;
    ImGui::SetWindowFontScale(1.0f);
    const std::vector<LearnerAct> acts = drawScreen(s->screen, s->canvas, context, s->geometry, s->drawState);
    ImGui::SetWindowFontScale(kHeaderScale);
    noteScene(*s);
    notePointer(origin, ImVec2(origin.x + kCanvasWidth * scale, origin.y + kCanvasHeight * scale));
    for (const LearnerAct& act : acts) {
        if (openSession() != s) break;
        learnerDid(act.event, act.detail);
    }
}

} // namespace

void draw() {
    VELTO_TIMED_SCOPE();
    // Held for the whole frame: an action below may end the tour, which takes the session out
    // of the window while this frame still reads it.
    const std::shared_ptr<Session> s = openSession();
    if (!s) {
        veltoCurrentMode = 0;
        return;
    }
    GLFWwindow* w = overlayWindow;
    if (w == nullptr) return;
    const auto stillOpen = [&] { return openSession() == s; };

    noteAgainForNewSteps(s);
    dressWindow(w);
    if (s->placePending) place(*s, w);
    setOverlayOpacity(w, 1.0f);
    saveResize(*s, w);
    if (s->raisePending) {
        s->raisePending = false;
        glfwRestoreWindow(w);
        showAndFocus(w);
    }
    int fbw = 0, fbh = 0, ww = 0, wh = 0;
    glfwGetFramebufferSize(w, &fbw, &fbh);
    glfwGetWindowSize(w, &ww, &wh);
    if (fbw <= 0 || fbh <= 0 || ww <= 0 || wh <= 0) return;
    const ImVec2 laidOut = ImGui::GetIO().DisplaySize;
    g_layoutCurrent = static_cast<int>(laidOut.x) == ww && static_cast<int>(laidOut.y) == wh;
    if (glfwWindowShouldClose(w)) {
        glfwSetWindowShouldClose(w, GLFW_FALSE);
        leave("closed");
        return;
    }

    veltoClearToGround();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos, ImGuiCond_Always);
    ImGui::SetNextWindowSize(viewport->WorkSize, ImGuiCond_Always);
    ImGui::Begin(Text::label("tour.window_title", "VeltoscopeTour"), nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);
    ImGui::SetWindowFontScale(kHeaderScale);

    const Step* step = s->model->current();
    if (step == nullptr) {
        ImGui::End();
        closeTour();
        return;
    }
    switch (drawHeader(*s, *step)) {
    case Request::Leave: leave(""); break;
    case Request::StartOver:
        s->startOverOffered = false;
        s->model->startOver(systemNow());
        saveStates(s->model->states);
        showStep();
        break;
    case Request::Acted:
        s->startOverOffered = false;
        afterStepEnded();
        break;
    case Request::NextChapter:
        // The chapter is done (recorded as such); the next one opens in the same window, where
        // the learner put it.
        afterStepEnded();
        if (s->chapterAfter) {
            start(*s->chapterAfter);
            if (const auto next = openSession()) next->placePending = false;
        }
        break;
    case Request::None: break;
    }
    if (!stillOpen() || s->model->current() == nullptr) {
        ImGui::End();
        return;
    }

    ImGui::Separator();
    readChords();
    if (stillOpen()) playDemo();
    if (stillOpen()) runSubtitleClock(*s);
    if (!stillOpen()) {
        ImGui::End();
        return;
    }
    drawPretendScreen(s);
    ImGui::End();

    if (!s->openLogged) {
        s->openLogged = true;
        s->openedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s->openedAt).count();
        BT_INFO("Tour: opened in {:.0f} ms\n", *s->openedMs);
    }
}

} // namespace Tour::Window
