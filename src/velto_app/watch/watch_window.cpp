// Watch mode (mode 9): the armed zone is grabbed again and again; a grab that differs enough
// from the last recognised frame goes to the OCR manager, and each new line that comes back is
// shown in the reading strip (or as word boxes when the strip is off). Resting the pointer on
// a strip word opens its card. The strip is the main window, dressed as a small borderless
// window that never takes the focus. UI thread only.
#include "velto_app/watch/watch_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/flashcards/anki_deck_window.h"
#include "velto_app/app/app_state.h"
#include "velto_app/app/capture_status.h"
#include "velto_app/app/card_anchor.h"
#include "velto_app/app/loop_wake.h"
#include "velto_app/app/redraw.h"
#include "velto_app/ocr/engine/image_utils.h"
#include "velto_app/ocr/ocr_manager.h"
#include "velto_app/word_boxes/ocr_popups.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/watch/frame_difference.h"
#include "velto_app/watch/reading_strip.h"
#include "velto_app/watch/translation_worker.h"
#include "velto_app/watch/watch_line_text.h"
#include "velto_app/watch/watch_pace.h"
#include "velto_app/app/watch_lock.h"
#include "velto_app/app/window.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/capture.h"
#include "velto_platform/common/overlay.h"
#include "velto_platform/common/platform.h"

namespace {

constexpr double kHoverSeconds = 0.35;
constexpr float kStripOpacity = 0.96f;

struct WatchZone {
    double x = 0, y = 0, width = 0, height = 0;
    double intervalSeconds = 0.4;        // the setting: how often the zone is looked at
    double screenshotSeconds = 1.5;      // ... and where each look is a screenshot
    double diffThreshold = 2.0;
    double lastGrab = 0;
    cv::Mat previous;
    double changedAt = 0; // glfwGetTime() of the grab that was handed to recognition last
};

struct StripState {
    bool enabled = true;
    VeltoUI::FamiliarityRule rule{2, 5};
    bool dressed = false;
    int restoreMinWidth = 640, restoreMinHeight = 480;
    std::string lastText;
    bool logPending = false;
    std::string loggedWords; // the word places last logged, so that a move is logged once
    int hoverIndex = -1;
    double hoverSince = 0;
    bool hoverFired = false;
    bool cardOpen = false;
    // Back from a card the strip opened: the pointer still on that word (or not yet reported
    // while the strip comes back under it) is the same hover, so the card does not open again
    // until the pointer goes to another word or leaves the strip.
    bool backFromCard = false;
    // What of the strip the pointer rested on in the last pass, for the note it asks for.
    enum class PointerOn { Other, Legend, Translation } pointerOn = PointerOn::Other;
};

WatchZone g_watch;
StripState g_strip;
// The zone's picture asked for and not in yet: a desktop portal answers on a thread of its own,
// and the main loop looks again in the pass its answer wakes.
std::shared_ptr<Velto::Platform::ScreenCapture::Picture> g_pending;
// When Watch last asked for a screenshot (glfwGetTime(); negative: never): the next one waits
// for the pace whatever asks for it.
double g_lastScreenshotAt = -1;

// Where the desktop streams its screen (a Wayland desktop's screen cast), Watch cuts its zone
// from the stream's newest frame instead of asking for a screenshot per look.
struct StreamRoute {
    std::unique_ptr<Velto::Platform::ScreenCapture::ScreenStream> stream;
    bool givenUp = false;     // refused or ended in this Watch: screenshots until Watch ends
    bool waiting = false;     // a frame (or the stream's answer) is waited for; it wakes the loop
    enum class Way { None, Stream, Screenshots } logged = Way::None;
};
StreamRoute g_route;

Settings::SettingsManager& settings() { return Settings::SettingsManager::get(); }

VeltoUI::FamiliarityRule ruleFromSettings() {
    return {settings().getInt("strip.familiarity.learning_days", 2), settings().getInt("strip.familiarity.known_days", 5)};
}

bool onLinux() { return Velto::Platform::session().os == Velto::Platform::kOsLinux; }

// Nothing of the main window is to be seen. Without compositing an X11 window cannot be made
// see-through, so there it is hidden instead.
void makeInvisible(GLFWwindow* w) {
    if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) return;
    setOverlayOpacity(w, 0.0f);
    if (onLinux()) Velto::Platform::Overlay::hide(w);
}

void undress(GLFWwindow* w) {
    Velto::Platform::Overlay::setNoActivate(w, false);
    keepSizeLimits(w, g_strip.restoreMinWidth, g_strip.restoreMinHeight);
    g_strip.dressed = false;
}

void givePictureUp() {
    if (!g_pending) return;
    // A picture still on its way is deleted where it arrives.
    g_pending->cancel();
    g_pending.reset();
}

Velto::Platform::Rect zoneRect() {
    return {static_cast<int>(g_watch.x), static_cast<int>(g_watch.y), static_cast<int>(g_watch.width),
            static_cast<int>(g_watch.height)};
}

bool onWayland() { return Velto::Platform::session().session == Velto::Platform::kSessionWayland; }

void logWay(StreamRoute::Way way) {
    if (g_route.logged == way) return;
    g_route.logged = way;
    if (way == StreamRoute::Way::Stream)
        BT_INFO("Watch: the zone is read from the desktop's screen cast, every {:.0f}ms\n", g_watch.intervalSeconds * 1000.0);
    else if (onWayland())
        BT_INFO("Watch: the zone is read through screenshots, every {:.0f}ms\n", g_watch.screenshotSeconds * 1000.0);
}

// How often the zone is looked at on the way it is read now.
double lookInterval() { return g_route.stream ? g_watch.intervalSeconds : g_watch.screenshotSeconds; }

void giveUpStream(const std::string& why) {
    BT_INFO("Watch: no screen cast for the zone ({}); screenshots instead\n", why);
    g_route.stream.reset();
    g_route.givenUp = true;
    g_route.waiting = false;
}

// Starts the desktop's screen stream for Watch where it has one and none runs yet.
void startStream() {
    if (g_route.stream || g_route.givenUp || !Velto::Platform::ScreenCapture::streams()) return;
    g_route.stream = Velto::Platform::ScreenCapture::streamScreen(&LoopWake::post);
    g_route.waiting = g_route.stream != nullptr;
}

// The zone from the stream's newest frame: empty while it is on its way (its arrival wakes the
// loop). False when the stream cannot serve, and the zone is to be read through screenshots.
bool streamedZone(Velto::Platform::Image& image) {
    using State = Velto::Platform::ScreenCapture::ScreenStream::State;
    switch (g_route.stream->state()) {
    case State::Starting: return true;
    case State::Failed: giveUpStream(g_route.stream->reason()); return false;
    case State::Running: break;
    }
    if (!g_route.stream->covers(zoneRect())) {
        giveUpStream("the zone is not on the shared monitor");
        return false;
    }
    logWay(StreamRoute::Way::Stream);
    image = g_route.stream->takeNewer(zoneRect());
    g_route.waiting = image.empty();
    return true;
}

// Asks for the zone's picture (the X server gives it at once, a Wayland desktop's portal later),
// never faster than the desktop's screenshots bear.
void askForPicture(double now) {
    g_watch.lastGrab = now;
    if (onWayland()) {
        const double at = VeltoUI::WatchPace::nextScreenshotAt(now, g_lastScreenshotAt, g_watch.screenshotSeconds);
        if (at > now) {
            g_watch.lastGrab = at - g_watch.screenshotSeconds;
            return;
        }
        g_lastScreenshotAt = now;
        logWay(StreamRoute::Way::Screenshots);
    }
    // The X server answers within the asking, and the answer is read in this pass (grab()).
    const LoopWake::SamePass readNow;
    g_pending = Velto::Platform::ScreenCapture::takePicture(zoneRect(), &LoopWake::post,
                                                            Velto::Platform::ScreenCapture::Looks::Again);
}

// The zone's picture once it is in; empty while it is on its way, and when it failed.
Velto::Platform::Image pictureIfIn() {
    using Progress = Velto::Platform::ScreenCapture::Picture::Progress;
    static bool toldRefused = false;
    switch (g_pending->progress()) {
    case Progress::Pending:
    case Progress::Asking: return {};
    case Progress::Failed:
        if (g_pending->refused() && !toldRefused) {
            toldRefused = true;
            showCaptureFailed(g_watch.x, g_watch.y, true, g_pending->reason());
        }
        g_pending.reset();
        return {};
    case Progress::Ready: break;
    }
    toldRefused = false;
    Velto::Platform::Image image = g_pending->take();
    g_pending.reset();
    return image;
}

void grab(double now) {
    const bool enabled = settings().getBool("strip.enabled", true);
    if (enabled != g_strip.enabled) {
        g_strip.enabled = enabled;
        BT_INFO("Watch presentation switched to {}\n", enabled ? "the reading strip" : "popups");
        if (enabled) {
            destroyOcrPopups();
            g_strip.lastText.clear();
        } else {
            releaseWatchStrip();
        }
    }
    Velto::Platform::Image image;
    if (g_route.stream && streamedZone(image)) {
        g_watch.lastGrab = now;
    } else {
        if (!g_pending) askForPicture(now);
        if (g_pending) image = pictureIfIn();
    }
    if (image.width < 1 || image.height < 1 || image.pixels.empty()) return;
    cv::Mat frame = Velto::OCR::imageToMat(image);
    if (frame.empty()) return;
    if (!WatchFrames::changed(g_watch.previous, frame, g_watch.diffThreshold)) return;
    g_watch.previous = frame.clone();
    g_watch.changedAt = now;
    hideCaptureStatus();
    Velto::OCR::OCRManager::get().submitCapture(std::move(frame), g_watch.x, g_watch.y, g_watch.width, g_watch.height,
                                                true);
}

void buildStripLine(const std::string& text, std::optional<VeltoUI::TranslationLine> kept) {
    g_strip.lastText = text;
    VeltoUI::TranslationLine translation;
    if (kept) {
        translation = std::move(*kept);
    } else if (!text.empty()) {
        translation.pending = true;
        VeltoUI::Translation::request(text);
    }
    g_strip.rule = ruleFromSettings();
    std::vector<VeltoUI::Strip::Token> tokens;
    if (!text.empty()) tokens = WatchText::tokenizeForStrip(text);
    VeltoUI::Strip::setLine(VeltoUI::Strip::buildLine(text, std::move(tokens), g_strip.rule, WatchText::distinctDaysOf,
                                                      VeltoUI::Flashcards::isSaved, translation));
    g_strip.logPending = true;
}

void takeResults() {
    std::optional<std::string> keepText;
    std::optional<VeltoUI::TranslationLine> keepTranslation;
    if (g_strip.cardOpen && VeltoUI::Strip::hasLine()) {
        keepText = g_strip.lastText;
        keepTranslation = VeltoUI::Strip::currentLine().translation;
        g_strip.backFromCard = true;
    }
    g_strip.cardOpen = false;
    auto& manager = Velto::OCR::OCRManager::get();
    if (manager.hasResult.load()) {
        const Velto::OCR::OCREngineResult result = manager.popResult();
        if (result.failed) {
            // Recognition did not finish (deadline, engine error): the line stays, and the
            // zone is looked at again on the next grab.
            g_watch.previous.release();
        } else {
            std::string joined = WatchText::joinRecognised(result);
            if (joined != g_strip.lastText) {
                keepText = std::move(joined);
                keepTranslation.reset();
            }
        }
    }
    if (keepText) buildStripLine(*keepText, std::move(keepTranslation));
    if (auto r = VeltoUI::Translation::takeResult()) {
        if (VeltoUI::Strip::hasLine() && r->text == g_strip.lastText) {
            BT_INFO("Strip: translation {}\n", VeltoUI::describeTranslation(r->translation));
            BT_DEBUG("Strip: translation row: {}\n", VeltoUI::translationRowText(r->translation));
            VeltoUI::Strip::setTranslation(std::move(r->translation));
        }
    }
}

// Where the strip may stand: the work area of the monitor that shows the zone's centre (the
// screen less the desktop's panels).
VeltoUI::Strip::Rect workAreaAt(double cx, double cy) {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    GLFWmonitor* at = glfwGetPrimaryMonitor();
    for (int i = 0; i < count; ++i) {
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        if (mode == nullptr) continue;
        int mx = 0, my = 0;
        glfwGetMonitorPos(monitors[i], &mx, &my);
        if (cx >= mx && cx < mx + mode->width && cy >= my && cy < my + mode->height) at = monitors[i];
    }
    const Velto::Platform::Rect r = Velto::Platform::Display::workArea(at);
    if (r.width <= 0 || r.height <= 0) return {0, 0, 1920, 1080};
    return {float(r.x), float(r.y), float(r.width), float(r.height)};
}

// The note the strip shows under its line: what the pointer rested on in the last pass asks for
// one, and a line without a translation always has one. Known before the strip is measured, so
// that the strip takes its size with it from its first frame.
std::string stripNote() {
    const VeltoUI::TranslationLine& translation = VeltoUI::Strip::currentLine().translation;
    if (g_strip.pointerOn == StripState::PointerOn::Legend) return VeltoUI::familiarityLegend(g_strip.rule);
    if (g_strip.pointerOn == StripState::PointerOn::Translation || VeltoUI::translationNoteAlwaysShown(translation))
        return VeltoUI::translationNote(translation);
    return {};
}

void openCardFor(const VeltoUI::Strip::Token& token, GLFWwindow* w) {
    // The strip's own entry and reading for the word, so the card shows what the strip shows.
    const WordChoice choice{static_cast<std::uint32_t>(std::max(token.entryId, 0)), token.reading, token.sense};
    if (!SnippetProcessor::get()->addSnippet(token.surface, VeltoUI::Strip::currentLine().text, choice)) return;
    // The card opens beside the strip and the zone it reads, not over them.
    const Velto::Platform::Rect strip = Velto::Platform::Display::windowRect(w);
    const WindowPlace::Box line{strip.x, strip.y, strip.width, strip.height};
    WindowPlace::Box words{static_cast<int>(g_watch.x), static_cast<int>(g_watch.y), static_cast<int>(g_watch.width),
                           static_cast<int>(g_watch.height)};
    if (line.empty()) words = WindowPlace::Box{};
    else if (!words.empty()) {
        const int right = std::max(words.right(), line.right()), bottom = std::max(words.bottom(), line.bottom());
        words.x = std::min(words.x, line.x);
        words.y = std::min(words.y, line.y);
        words.width = right - words.x;
        words.height = bottom - words.y;
    }
    CardAnchor::set(line, words);
    if (g_strip.dressed) undress(w);
    // The card finds the window as a fresh one to place, not as the strip it was.
    setOverlayOpacity(w, 0.0f);
    g_strip.cardOpen = true;
    veltoLookupReturnMode = 9;
    veltoCurrentMode = 3;
    BT_DEBUG("Strip: card for '{}'\n", token.surface);
}

// Where the strip's words stand on the desktop (debug level: the words are what the screen
// showed), logged when they move, so that a pointer can be brought onto one.
void logWordPlaces(const std::vector<VeltoUI::Strip::WordPlace>& words, int windowX, int windowY) {
    const auto& tokens = VeltoUI::Strip::currentLine().tokens;
    std::vector<std::string> lines;
    std::string all;
    for (const auto& w : words) {
        if (w.token < 0 || static_cast<std::size_t>(w.token) >= tokens.size()) continue;
        lines.push_back(fmt::format("Strip: word '{}' at {:.0f},{:.0f} to {:.0f},{:.0f}",
                                    tokens[static_cast<std::size_t>(w.token)].surface, windowX + w.x0, windowY + w.y0,
                                    windowX + w.x1, windowY + w.y1));
        all += lines.back() + "\n";
    }
    if (all == g_strip.loggedWords) return;
    g_strip.loggedWords = all;
    for (const auto& line : lines) BT_DEBUG("{}\n", line);
}

void showStrip(GLFWwindow* w, double now) {
    if (!g_strip.dressed) {
        g_strip.restoreMinWidth = 640;
        g_strip.restoreMinHeight = 480;
        keepSizeLimits(w, 1, 1);
        glfwSetWindowAttrib(w, GLFW_DECORATED, GLFW_FALSE);
        glfwSetWindowAttrib(w, GLFW_RESIZABLE, GLFW_FALSE);
        Velto::Platform::Overlay::setNoActivate(w, true);
        g_strip.dressed = true;
    }
    const VeltoUI::Strip::Rect zone{float(g_watch.x), float(g_watch.y), float(g_watch.width), float(g_watch.height)};
    const VeltoUI::Strip::Rect area = workAreaAt(g_watch.x + 0.5 * g_watch.width, g_watch.y + 0.5 * g_watch.height);
    VeltoUI::Strip::setNote(stripNote());
    VeltoUI::Strip::Rect desired = VeltoUI::Strip::desiredSize(0.9f * area.width);
    desired.width = std::max(desired.width, 320.0f);
    const VeltoUI::Strip::Placement placement = VeltoUI::Strip::placeStrip(zone, area, desired, 0.2f);
    const bool wasForeground = Velto::Platform::Overlay::isForeground(w);

    glfwSetWindowAttrib(w, GLFW_MOUSE_PASSTHROUGH, GLFW_FALSE);
    const int px = static_cast<int>(placement.x), py = static_cast<int>(placement.y);
    const int pw = std::max(1, static_cast<int>(placement.width)), ph = std::max(1, static_cast<int>(placement.height));
    int cx = 0, cy = 0, cw = 0, ch = 0;
    glfwGetWindowPos(w, &cx, &cy);
    glfwGetWindowSize(w, &cw, &ch);
    if (cx != px || cy != py) glfwSetWindowPos(w, px, py);
    if (cw != pw || ch != ph) glfwSetWindowSize(w, pw, ph);
    if (overlayOpacity(w) != kStripOpacity) setOverlayOpacity(w, kStripOpacity);
    if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) Velto::Platform::Overlay::show(w);

    if (g_strip.logPending) {
        const VeltoUI::Strip::Line& line = VeltoUI::Strip::currentLine();
        // The line is what the screen showed, which can be private: its words reach the log
        // only at debug level.
        BT_INFO("{}\n", VeltoUI::Strip::renderLogSummary(line, placement));
        BT_DEBUG("{}\n", VeltoUI::Strip::renderLogLine(line, placement));
        BT_DEBUG("Strip: window {}x{} at {},{}, {:.0f} ms after the zone changed\n", pw, ph, px, py,
                 1000.0 * (now - g_watch.changedAt));
        g_strip.logPending = false;
    }

    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    // The size the strip takes in this pass: the frame began with the window's last size, and a
    // strip laid out for that would put its words elsewhere for a frame.
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(pw), static_cast<float>(ph)), ImGuiCond_Always);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, veltoTheme().ground);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    int hovered = -1;
    StripState::PointerOn pointerOn = StripState::PointerOn::Other;
    if (ImGui::Begin("##VeltoReadingStrip", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                         ImGuiWindowFlags_NoNavFocus)) {
        const VeltoUI::Strip::Hover hover = VeltoUI::Strip::draw(placement.side == 1);
        hovered = hover.token;
        logWordPlaces(hover.words, px, py);
        if (hover.legend) pointerOn = StripState::PointerOn::Legend;
        else if (hover.translation) pointerOn = StripState::PointerOn::Translation;
    }
    ImGui::End();
    // A note that comes or goes changes the strip's size: the next pass places it anew.
    if (pointerOn != g_strip.pointerOn) {
        g_strip.pointerOn = pointerOn;
        if (stripNote() != VeltoUI::Strip::currentNote()) Redraw::passBy(now);
    }

    if (g_strip.backFromCard) {
        const auto pointer = Velto::Platform::Display::pointer();
        const bool onStrip = pointer && pointer->x >= px && pointer->x < px + pw && pointer->y >= py && pointer->y < py + ph;
        if (onStrip && (hovered == g_strip.hoverIndex || hovered < 0)) {
            hovered = g_strip.hoverIndex;
        } else {
            g_strip.backFromCard = false;
        }
    }
    if (hovered != g_strip.hoverIndex) {
        if (hovered >= 0 && hovered < static_cast<int>(VeltoUI::Strip::currentLine().tokens.size()))
            BT_DEBUG("Strip: hover '{}'\n", VeltoUI::Strip::currentLine().tokens[static_cast<std::size_t>(hovered)].surface);
        g_strip.hoverFired = false;
        g_strip.hoverIndex = hovered;
        g_strip.hoverSince = now;
    }
    const auto& tokens = VeltoUI::Strip::currentLine().tokens;
    if (hovered >= 0 && hovered < static_cast<int>(tokens.size()) && !g_strip.hoverFired) {
        if (now - g_strip.hoverSince >= kHoverSeconds) {
            g_strip.hoverFired = true;
            openCardFor(tokens[static_cast<std::size_t>(hovered)], w);
        } else {
            Redraw::passBy(g_strip.hoverSince + kHoverSeconds);
        }
    }
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    if (!wasForeground && Velto::Platform::Overlay::isForeground(w))
        BT_WARN("Watch strip took focus from the video — the no-activate hint is not holding\n");
}

} // namespace

void setWatchRegion(double x, double y, double width, double height) {
    givePictureUp();
    g_watch.lastGrab = 0;
    g_watch.x = x;
    g_watch.y = y;
    g_watch.width = width;
    g_watch.height = height;
    g_watch.previous.release();
    g_watch.intervalSeconds = settings().getInt("ocr.watch.interval_ms", 400) / 1000.0;
    const Velto::Platform::SessionProfile& profile = Velto::Platform::session();
    g_watch.screenshotSeconds = VeltoUI::WatchPace::intervalSeconds(
        g_watch.intervalSeconds, profile.session == Velto::Platform::kSessionWayland, profile.desktop);
    // The stream is kept from zone to zone while Watch runs.
    startStream();
    g_watch.diffThreshold = settings().getFloat("ocr.watch.diff_threshold", 2.0f);
    g_strip.enabled = settings().getBool("strip.enabled", true);
    g_strip.rule = ruleFromSettings();
    g_strip.lastText.clear();
    g_strip.pointerOn = StripState::PointerOn::Other;
    VeltoUI::Strip::clearLine();
    // The last look of an earlier zone, back after that Watch ended, is not this zone's line.
    auto& manager = Velto::OCR::OCRManager::get();
    if (manager.hasResult.load() && manager.lastCaptureRegion().forWatch) (void)manager.popResult();
    BT_INFO("Watch presentation: {}\n", g_strip.enabled ? "reading strip" : "popups (strip.enabled=false)");
    BT_INFO("Watch zone armed: ({:.0f},{:.0f}) {:.0f}x{:.0f}, interval {:.0f}ms, threshold {:.1f}\n", x, y, width, height,
            lookInterval() * 1000.0, g_watch.diffThreshold);
}

void drawVelto_watchWindow() {
    Velto::OCR::OCRManager::get();
    GLFWwindow* w = overlayWindow;
    if (!g_strip.enabled && w != nullptr) {
        glfwSetWindowAttrib(w, GLFW_MOUSE_PASSTHROUGH, GLFW_TRUE);
        makeInvisible(w);
    }
    const double now = glfwGetTime();
    if (takeWatchLookNow()) g_watch.lastGrab = 0;
    // A picture on its way (or a frame waited for) is taken as soon as it is in; the next is asked
    // for at the interval.
    if (!watchPausedForLock() && (g_pending || g_route.waiting || now - g_watch.lastGrab >= lookInterval()) &&
        g_watch.width >= 1 && g_watch.height >= 1)
        grab(now);
    // The zone is looked at again at its interval, whether or not anything is drawn meanwhile.
    Redraw::passBy(g_watch.lastGrab + lookInterval());
    if (!g_strip.enabled) {
        presentOcrResult(false);
        return;
    }
    takeResults();
    if (w == nullptr) return;
    if (!VeltoUI::Strip::hasLine()) {
        makeInvisible(w);
        return;
    }
    showStrip(w, now);
}

void endWatchGrab() {
    givePictureUp();
    Velto::Platform::ScreenCapture::letGoOfLooks();
    if (g_route.stream) BT_INFO("Watch: the screen cast is ended\n");
    g_route = {};
}

void releaseWatchStrip() {
    if (!g_strip.dressed) return;
    GLFWwindow* w = overlayWindow;
    if (w != nullptr) {
        undress(w);
        const OverlayRect b = overlayBounds();
        if (b.width > 0 && b.height > 0) {
            glfwSetWindowPos(w, b.x, b.y);
            glfwSetWindowSize(w, b.width - 1, b.height - 1);
        }
        setOverlayOpacity(w, 0.0f);
    }
    VeltoUI::Strip::clearLine();
    g_strip.lastText.clear();
    g_strip.dressed = false;
    BT_DEBUG("Watch strip released; overlay restored to monitor size\n");
}
