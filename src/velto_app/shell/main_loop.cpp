#include "velto_app/shell/main_loop.h"

#include <chrono>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/flashcards/anki_deck_window.h"
#include "velto_app/app/app_state.h"
#include "velto_app/setup/app_updater.h"
#include "velto_app/app/capture_status.h"
#include "velto_app/app/capture_toast.h"
#include "velto_app/app/frame_parts.h"
#include "velto_app/app/hidden_frame_buffers.h"
#include "velto_app/app/loop_wake.h"
#include "velto_app/app/redraw.h"
#include "velto_app/screens/dictionary_window.h"
#include "velto_app/setup/first_run_window.h"
#include "velto_app/screens/grammar_window.h"
#include "velto_app/shell/hotkeys.h"
#include "velto_app/shell/menu_window.h"
#include "velto_core/learner_notices.h"
#include "velto_app/ocr/ocr_manager.h"
#include "velto_app/capture/capture_wait.h"
#include "velto_app/capture/ocr_overlay_window.h"
#include "velto_app/capture/overlay_parts.h"
#include "velto_app/word_boxes/ocr_popups.h"
#include "velto_app/word_boxes/popup_host_window.h"
#include "velto_app/shell/platform_events.h"
#include "velto_app/setup/settings_window.h"
#include "velto_app/tour/tour_window.h"
#include "velto_app/shell/tray.h"
#include "velto_app/shell/tray_status.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/watch/watch_window.h"
#include "velto_app/shell/welcome_window.h"
#include "velto_app/app/window.h"
#include "velto_app/card/word_info_window.h"
#include "velto_platform/common/events.h"
#include "velto_platform/common/hotkeys.h"
#include "velto_platform/common/overlay.h"
#include "velto_platform/common/platform.h"
#include "velto_platform/common/product.h"

namespace {

using Clock = std::chrono::steady_clock;

// After an event, a posted result or a drawn change the loop keeps its full pace for this many
// passes: ImGui takes a frame or two to settle (hover, sizes, focus), and what moves keeps moving.
constexpr int kSettlePasses = 6;
// With nothing happening a pass still runs this often: the frame is built and compared, so a
// worker's result that posts no wake shows without the window being drawn blind. Building a
// screen's frame costs a few milliseconds of CPU, so this is not often.
constexpr auto kStillPass = std::chrono::milliseconds(250);
// While word boxes are up the pointer over them (a click-through window: it sends no events) is
// only seen by looking, so the passes come more often.
constexpr auto kStillPassOverBoxes = std::chrono::milliseconds(100);

// The word boxes are up and the pointer may be on them. With the card open and the pointer on
// the card or anywhere else, the card's window (which does send events) is what the pointer
// works in: the quicker passes would only build the card's frame again and again.
bool watchingBoxes() {
    if (!hasOcrPopups()) return false;
    if (veltoCurrentMode.load() != 3) return true;
    const auto at = Velto::Platform::Display::pointer();
    if (!at) return true;
    constexpr int kMargin = 8;
    for (const VeltoUI::Popups::Model& m : VeltoUI::Popups::models())
        if (at->x >= m.rect.left - kMargin && at->x < m.rect.right + kMargin && at->y >= m.rect.top - kMargin &&
            at->y < m.rect.bottom + kMargin)
            return true;
    return false;
}

void reportHotkeyFailures() {
    std::vector<std::pair<std::string, std::string>> failures;
    if (!takeHotkeyFailures(failures)) return;
    std::string body = VeltoUI::Text::tr("tray.hotkey_unavailable.body");
    for (const auto& [shortcut, key] : failures) {
        body += "\n";
        body += VeltoUI::Text::fill("tray.hotkey_unavailable.item", {{"shortcut", shortcut}, {"action", VeltoUI::Text::tr(key)}});
    }
    body += "\n";
    body += VeltoUI::Text::tr("tray.hotkey_unavailable.do");
    showTrayBalloon(VeltoUI::Text::tr("tray.hotkey_unavailable.title"), body);
}

void oneTimeNotice(LoopState& s) {
    using VeltoUI::Text::tr;
    if (s.migrationAnnounced) {
        s.migrationAnnounced = false;
        showTrayBalloon(tr("tray.migration.done.title"), tr("tray.migration.done.body"));
    } else if (s.migrationPending) {
        s.migrationPending = false;
        showTrayBalloon(tr("tray.migration.pending.title"),
                        VeltoUI::Text::fill("tray.migration.pending.body", {{"count", std::to_string(s.migrationFilesLeft)}}));
    } else if (s.oldCopy) {
        s.oldCopy = false;
        showTrayBalloon(tr("tray.migration.old_copy.title"), tr("tray.migration.old_copy.body"));
    } else if (takeFailedInstallNote()) {
        showTrayBalloon(tr("tray.update_failed.title"),
                        VeltoUI::Text::fill("tray.update_failed.body", {{"version", Velto::kVersion}}));
    }
}

// What the core found wrong and the learner has to hear (a settings file set aside, a word
// list rebuilt): in the menu window's notices and, with a tray, as a balloon.
void showLearnerNotices() {
    for (const LearnerNotices::Notice& n : LearnerNotices::take()) {
        const std::string text = VeltoUI::Text::fill("common." + n.kind, {{"detail", n.detail}});
        VeltoMenu::addNotice("", text);
        // Without a tray the balloon would only repeat the notice in the same window.
        if (Velto::Platform::Tray::state() == Velto::Platform::ServiceState::Ready)
            showTrayBalloon(VeltoUI::Text::tr("common.app_name"), text);
    }
}

// What an idle program opens by itself, in this order: the setup screen (or the news that the
// downloaded dictionaries are installed), the release notes, the menu when notices wait in it
// (damaged settings, a taken shortcut), the tour for a newcomer, then the menu asked for at
// start. Never while a capture is on its way or its status is up: between the drag and the word
// boxes the program is idle too, and a screen opened then would take the capture's place.
void idleUpkeep() {
    if (veltoCurrentMode.load() != 0 || captureInProgress()) return;
    if (firstRunSetupNeeded()) {
        veltoCurrentMode = 10;
    } else if (VeltoUI::Welcome::active()) {
        veltoCurrentMode = 11;
    } else if (VeltoMenu::noticesWaiting()) {
        VeltoMenu::openIfWanted();
    } else {
        if (!Tour::Window::open()) Tour::Window::maybeAutoStart();
        if (veltoCurrentMode.load() == 0) VeltoMenu::openIfWanted();
    }
}

// The word card and the tour name the main window after themselves; once another screen shows in
// it, the window goes by the program's name again.
void retitleAfterOwnTitles(int mode) {
    if (mode == 3 || mode == 13 || overlayWindow == nullptr) return;
    keepWindowTitle(overlayWindow, VeltoUI::Text::tr("common.app_name"));
}

// On a Wayland desktop the capture overlay, the card beside the capture and the Watch zone and
// strip stand where the program puts them (the desktop would centre or tile them); the other
// screens are ordinary windows the desktop places. The menu floats at its own size there: a
// tiling desktop gave it half the screen beside the learner's window. A hidden window keeps what
// it had.
void placeMainWindow(int mode) {
    static bool placed = true;
    if (mode == 1 || mode == 3 || mode == 8 || mode == 9) placed = true;
    else if (mode != 0 && mode != 2) placed = false;
    Velto::Platform::Overlay::placeItself(overlayWindow, placed);
    if (mode != 0 && mode != 2) Velto::Platform::Overlay::askToFloat(overlayWindow, mode == 12);
}

// On X11 the capture overlay takes the keys while it shows (Escape gives the capture up): typed
// before a window manager focuses it, they would go to the window the learner was in.
void holdCaptureKeys(int mode) {
    static bool holding = false;
    const bool wanted = (mode == 1 || mode == 8) && glfwGetWindowAttrib(overlayWindow, GLFW_VISIBLE);
    // The shortcut's listener holds the keys from the shortcut's press until the overlay shows.
    if (wanted) Velto::Platform::Hotkeys::letGoOfKeys();
    if (!wanted && !holding) return;
    Velto::Platform::Overlay::holdKeyboard(overlayWindow, wanted);
    holding = wanted;
}

void drawScreens() {
    const auto mode = [] { return veltoCurrentMode.load(); };
    placeMainWindow(mode());
    retitleAfterOwnTitles(mode());
    if (mode() == 1 || mode() == 8) drawOCR_UI();
    if (mode() == 2) drawOCR_Results();
    if (mode() == 9) drawVelto_watchWindow();
    if (mode() == 3) drawVelto_wordInfoWindow();
    if (mode() == 4) drawVelto_dictionaryWindow();
    if (mode() == 5) drawVelto_settingsWindow();
    if (mode() == 10) drawVelto_firstRunWindow();
    if (mode() == 11) VeltoUI::Welcome::draw();
    if (mode() == 6) drawVelto_grammarWindow();
    if (mode() == 7) drawVelto_ankiDeckWindow();
    if (mode() == 12) VeltoMenu::draw();
    if (Tour::Window::open() && mode() != 13) Tour::Window::leave("other_screen");
    if (mode() == 13) Tour::Window::draw();
    holdCaptureKeys(mode());
}

void newFrame() {
    glClearColor(0, 0, 0, 0);
    ImGui_ImplOpenGL3_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    const bool takesCursor = glfwGetWindowAttrib(overlayWindow, GLFW_VISIBLE) &&
                             !glfwGetWindowAttrib(overlayWindow, GLFW_MOUSE_PASSTHROUGH) &&
                             overlayOpacity(overlayWindow) > 0.0f;
    if (takesCursor) {
        io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
    } else {
        io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    }
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
}

// Glyphs added to the font atlas during a frame that is not drawn still reach the renderer.
void keepTexturesCurrent(ImDrawData* data) {
    if (data == nullptr || data->Textures == nullptr) return;
    for (ImTextureData* texture : *data->Textures)
        if (texture->Status != ImTextureStatus_OK) ImGui_ImplOpenGL3_UpdateTexture(texture);
}

// What the main window shows beyond its draw data: the screen, opacity and clear colour. Its
// size is in the draw data (display size and framebuffer scale, read by the backend this pass);
// a size that changes later comes as an event, and the next pass sees it.
std::uint64_t mainWindowState() {
    float clear[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    std::uint64_t state = Redraw::mix(static_cast<std::uint64_t>(veltoCurrentMode.load()), overlayOpacity(overlayWindow) * 1000);
    for (float c : clear) state = Redraw::mix(state, static_cast<std::uint64_t>(c * 65535.0f));
    return state;
}

// Draws the main window when what it shows changed; true when it was drawn.
bool presentMainWindow(Redraw::Gate& gate) {
    ImDrawData* data = ImGui::GetDrawData();
    // A hidden window shows nothing: drawing it would only cost time (software GL draws and
    // copies the whole screen-sized frame), on the way to the word boxes too.
    if (!glfwGetWindowAttrib(overlayWindow, GLFW_VISIBLE)) {
        gate.invalidate();
        FrameParts::forget();
        keepTexturesCurrent(data);
        return false;
    }
    const std::uint64_t state = mainWindowState();
    if (!gate.shouldDraw(Redraw::fingerprint(data, state))) {
        keepTexturesCurrent(data);
        return false;
    }
    // The capture overlay's frozen screen: only what the drag changed is drawn.
    if (OverlayParts::present(overlayWindow, data)) {
        FrameParts::forget();
        return true;
    }
    // The other screens: only what changed since the frame last shown (a caret's blink). The
    // capture overlay's frames are its own to draw in parts, or whole below.
    const int mode = veltoCurrentMode.load();
    if (mode == 1 || mode == 8) FrameParts::forget();
    else if (FrameParts::present(overlayWindow, data, state)) return true;
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(data);
    glfwSwapBuffers(overlayWindow);
    int width = 0, height = 0;
    glfwGetFramebufferSize(overlayWindow, &width, &height);
    gate.swappedAt(width, height);
    return true;
}

// The hidden overlay's frame buffers, once: a window already down to a pixel keeps nothing.
void letGoOfOverlayBuffers() {
    int width = 0, height = 0;
    glfwGetFramebufferSize(overlayWindow, &width, &height);
    if (width <= 1 && height <= 1) return;
    HiddenFrameBuffers::letGo(overlayWindow);
    BT_DEBUG("Capture overlay: left without a capture; its {}x{} buffers let go\n", width, height);
}

// Tells in the log when the main window stops being drawn and when it is drawn again.
class StillLog {
public:
    void passed(bool drew, bool settling, const Redraw::Gate& gate) {
        if (drew && m_still) {
            if (const auto part = FrameParts::lastPart())
                BT_DEBUG("Redraw: main window drawn again ({} frame(s) so far), a part of {}x{} at {},{}\n",
                         gate.framesDrawn(), part->width, part->height, part->x, part->y);
            else
                BT_DEBUG("Redraw: main window drawn again ({} frame(s) so far)\n", gate.framesDrawn());
            m_still = false;
        } else if (!drew && !settling && !m_still) {
            BT_DEBUG("Redraw: still after {} frame(s) of the main window\n", gate.framesDrawn());
            m_still = true;
        }
    }

private:
    bool m_still = false;
};

} // namespace

std::int64_t frameBudgetNs(int refreshHz) {
    const int hz = refreshHz > 0 ? refreshHz : 60;
    return static_cast<std::int64_t>(900000 / hz) * 1000;
}

int primaryRefreshRate() {
    GLFWmonitor* primary = glfwGetPrimaryMonitor();
    if (primary == nullptr) return 0;
    const GLFWvidmode* mode = glfwGetVideoMode(primary);
    return mode ? mode->refreshRate : 0;
}

void runMainLoop(LoopState& s) {
    bool engineReadyNoticed = false;
    auto generation = VeltoUI::Text::generation();
    auto frameStart = Clock::now();
    Velto::Platform::Event event;
    Redraw::Gate gate;
    StillLog stillLog;
    int settlePasses = kSettlePasses;
    int lastMode = -1;
    bool timerPass = false; // the pass was brought by a timer alone, not by an event or a wake
    Redraw::watchDamage(overlayWindow);
    LoopWake::open();
    while (isAppRunning.load()) {
        if (s.capturePending && veltoCurrentMode.load() == 0) {
            BT_INFO("Capture asked for on the command line\n");
            onHotkeyPressed(kHotkeyCapture);
            s.capturePending = false;
        }
        if (s.watchPending && veltoCurrentMode.load() == 0) {
            BT_INFO("Watch asked for on the command line\n");
            onHotkeyPressed(kHotkeyWatch);
            s.watchPending = false;
        }
        auto& ocr = Velto::OCR::OCRManager::get();
        if (!engineReadyNoticed && ocr.isReady()) {
            setTrayStatus("tray.tip.ready", ocr.engineName());
            engineReadyNoticed = true;
            // The word-box window and the capture's status strip are made and drawn once now,
            // while the models are primed on their own thread: the first capture's boxes need
            // not wait for them, nor its recognition share the cores with their first drawing.
            VeltoUI::PopupHost::prepare();
            CaptureToast::rehearse(VeltoUI::Text::tr("capture.status.recognizing"));
        } else if (engineReadyNoticed && veltoCurrentMode.load() == 0) {
            // Let go after boxes over a huge screen, the window is made again while idle.
            VeltoUI::PopupHost::prepareAgain();
        }
        if (ocr.takeFallbackNotice())
            showTrayBalloon(VeltoUI::Text::tr("capture.models.fallback.title"), VeltoUI::Text::tr("capture.models.fallback.body"));
        reportHotkeyFailures();
        oneTimeNotice(s);
        showLearnerNotices();
        if (VeltoUI::Text::generation() != generation)
            Velto::Platform::Tray::setTooltip(VeltoTray::tooltip(trayStatusLine()));

        // The windows' own keys first: the desktop-wide shortcuts come through a listener of their
        // own, later than the keys typed before them (an Escape, then the capture shortcut).
        glfwPollEvents();
        Velto::Platform::pump();
        std::vector<Velto::Platform::Event> platformEvents;
        while (Velto::Platform::nextEvent(event)) platformEvents.push_back(event);
        // A key typed before a shortcut the listener has already passed on is waiting for our
        // windows by now, but may have come after the poll above: it is read before the shortcut
        // acts, or an Escape typed first would give up the capture the shortcut starts.
        if (!platformEvents.empty()) glfwPollEvents();
        int events = 0;
        for (; events < static_cast<int>(platformEvents.size()); ++events) handlePlatformEvent(platformEvents[events]);
        if (!isAppRunning.load()) break;
        idleUpkeep();

        // The tour answers its window's close button itself (it leaves the tour, with a record).
        if (veltoCurrentMode.load() != 13 && glfwWindowShouldClose(overlayWindow)) {
            glfwSetWindowShouldClose(overlayWindow, GLFW_FALSE);
            glfwSetWindowAttrib(overlayWindow, GLFW_MOUSE_PASSTHROUGH, GLFW_TRUE);
            glfwSetWindowAttrib(overlayWindow, GLFW_DECORATED, GLFW_FALSE);
            veltoCurrentMode = 0;
        }

        newFrame();
        drawScreens();
        if (veltoCurrentMode.load() != 1 && veltoCurrentMode.load() != 8) CaptureWait::leftSelection();
        drawVelto_appUpdatePrompt();
        updateCaptureStatus();
        if (veltoCurrentMode.load() == 0) {
            destroyOcrPopups();
            releaseWatchStrip();
            endWatchGrab();
            if (!appUpdateUiActive() && glfwGetWindowAttrib(overlayWindow, GLFW_VISIBLE)) {
                setOverlayOpacity(overlayWindow, 0.0f);
                // Without compositing an X11 window cannot be made see-through, and a see-through
                // window would still catch clicks: idle hides it; the screens show it again.
                if (Velto::Platform::session().os == Velto::Platform::kOsLinux)
                    Velto::Platform::Overlay::hide(overlayWindow);
            }
            // A capture overlay left without a capture (Escape) lets its screen-sized buffers
            // go as a capture does.
            if (lastMode == 1 || lastMode == 8) letGoOfOverlayBuffers();
        }

        ImGui::Render();
        Redraw::passForCaret();
        const bool drew = presentMainWindow(gate);
        // The windows of their own, in the same pass: boxes handed over above are drawn now.
        VeltoUI::Popups::frame();
        CaptureToast::frame();
        generation = VeltoUI::Text::generation();

        const int mode = veltoCurrentMode.load();
        if (events > 0 || mode != lastMode || Redraw::takeActivity()) {
            settlePasses = kSettlePasses;
        } else if (drew) {
            // A change seen by a pass that only a timer brought (a caret's blink, a result that
            // posted no wake) gets one more pass for ImGui to settle, not the full pace.
            settlePasses = std::max(settlePasses, timerPass ? 1 : kSettlePasses);
        }
        lastMode = mode;
        const std::optional<double> asked = Redraw::takeDeadline();
        stillLog.passed(drew, settlePasses > 0, gate);
        timerPass = false;
        if (settlePasses > 0) {
            --settlePasses;
            // Events are handled while waiting; a recognition result ends the wait at once.
            LoopWake::waitUntil(frameStart + std::chrono::nanoseconds(s.frameBudgetNs));
        } else {
            auto deadline = Clock::now() + (watchingBoxes() ? kStillPassOverBoxes : kStillPass);
            if (asked) {
                const auto at = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(*asked - glfwGetTime()));
                deadline = std::min(deadline, at);
            }
            if (LoopWake::waitForAny(deadline) != LoopWake::Woken::kTimeout) settlePasses = kSettlePasses;
            else timerPass = true;
        }
        frameStart = Clock::now();
    }
    LoopWake::close();
}
