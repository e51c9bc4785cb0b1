#include "velto_app/capture/ocr_overlay_window.h"

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "velto_app/app/app_state.h"
#include "velto_app/app/capture_status.h"
#include "velto_app/capture/capture_wait.h"
#include "velto_app/capture/frozen_screen.h"
#include "velto_app/capture/overlay_parts.h"
#include "velto_app/ocr/ocr_manager.h"
#include "velto_app/word_boxes/ocr_popups.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/app/window.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/capture.h"
#include "velto_platform/common/overlay.h"
#include "velto_platform/common/platform.h"

namespace {
// The frame the overlay was last drawn in: a gap means a new capture began.
int g_lastFrame = -2;
// Frames drawn with the frozen picture in since the capture began.
int g_readyFrames = 0;
// How long a capture waits at most for the windows ours uncovered to be drawn again (a web
// browser takes a few hundred milliseconds).
constexpr int kRepaintLimitMs = 500;

// The shade over the screen outside the selection.
float selectionShade() {
    return Settings::SettingsManager::get().getFloat("ocr.overlay.opacity_selection", 0.3f);
}

// Without a compositing manager the grab reads the screen as it shows: the windows of ours on it
// (word boxes, card, status) go first, and the grab waits until the windows below have drawn
// themselves again, so that the frozen screen shows the desktop under them, not a blank.
void uncoverDesktop() {
    if (!Velto::Platform::ScreenCapture::freezesFirst() ||
        Velto::Platform::session().session == Velto::Platform::kSessionWayland)
        return;
    Velto::Platform::Overlay::takeOwnWindowsDown(kRepaintLimitMs);
}

// The screen as the hotkey found it, asked for before the overlay covers it: nothing of ours
// may stand in the picture, the main window (a screen of ours) included. On a Wayland desktop the
// main window keeps the keyboard meanwhile, off the screens: a key pressed while the desktop
// takes its picture (Escape) is the capture's.
void beginCapture() {
    if (Velto::Platform::ScreenCapture::freezesFirst()) {
        hideCaptureStatus();
        if (Velto::Platform::session().session == Velto::Platform::kSessionWayland)
            Velto::Platform::Overlay::standAside(overlayWindow);
        else if (glfwGetWindowAttrib(overlayWindow, GLFW_VISIBLE))
            Velto::Platform::Overlay::hideConfirmed(overlayWindow, 250);
        // The X server may show the overlay at once, long before its first frame: from then on
        // the pointer and the keys are the overlay's (an Escape, a drag made early), not the
        // window's below it.
        glfwSetWindowAttrib(overlayWindow, GLFW_MOUSE_PASSTHROUGH, GLFW_FALSE);
    }
    FrozenScreen::take(overlayBounds(), selectionShade());
}

// Until the picture is in, the overlay stays off the screen (it would stand in the picture);
// while the desktop asks the learner, the toast says so and Escape gives the capture up.
// False while the overlay must wait.
bool pictureReady() {
    switch (FrozenScreen::update()) {
    case FrozenScreen::State::Waiting: return false;
    case FrozenScreen::State::Asking: {
        if (!CaptureWait::shown()) {
            const OverlayRect area = overlayBounds();
            CaptureWait::show(area.x, area.y);
        }
        return false;
    }
    case FrozenScreen::State::Failed: {
        bool refused = false;
        const std::string reason = FrozenScreen::failure(refused);
        CaptureWait::end();
        const OverlayRect area = overlayBounds();
        showCaptureFailed(area.x + 16, area.y + 16, refused, reason);
        FrozenScreen::release();
        veltoCurrentMode = 0;
        return false;
    }
    case FrozenScreen::State::Held:
        // The desktop took the picture once the learner answered its question, with the waiting
        // notice on the screen: that picture is never shown nor read.
        if (CaptureWait::pictureHoldsTheToast()) {
            FrozenScreen::take(overlayBounds(), selectionShade());
            return false;
        }
        break;
    case FrozenScreen::State::None: break;
    }
    CaptureWait::end();
    return true;
}

} // namespace

void drawOCR_UI() {
    VELTO_TIMED_SCOPE();
    GLFWwindow* w = overlayWindow;
    const int frame = ImGui::GetFrameCount();
    const bool starting = frame != g_lastFrame + 1;
    if (starting) uncoverDesktop();
    destroyOcrPopups();
    if (starting) {
        CaptureWait::reset();
        beginCapture();
        g_readyFrames = 0;
    }
    g_lastFrame = frame;
    if (!pictureReady()) return;
    // Once the overlay's first frame is up (it goes first), the recognition worker gets ready
    // for the text while the learner drags.
    if (g_readyFrames++ == 1) Velto::OCR::OCRManager::get().expectCapture();
    glfwSetWindowAttrib(w, GLFW_MOUSE_PASSTHROUGH, GLFW_FALSE);
    if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
        glfwRestoreWindow(w);
        if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
            glfwShowWindow(w);
            if (glfwGetWindowAttrib(w, GLFW_MAXIMIZED)) glfwRestoreWindow(w);
        }
    }
    const OverlayRect r = overlayBounds();
    glViewport(0, 0, r.width, r.height);
    glfwSetWindowAttrib(w, GLFW_DECORATED, GLFW_FALSE);
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    glfwSetWindowPos(w, r.x, r.y);
    glfwSetWindowSize(w, r.width - 1, r.height - 1);
    const float dim = selectionShade();
    const DragState drag = currentDrag();
    if (FrozenScreen::held()) {
        setOverlayOpacity(w, 1.0f);
        FrozenScreen::draw(ImGui::GetBackgroundDrawList(), drag, dim);
        OverlayParts::noteFrame(drag, dim);
    } else {
        setOverlayOpacity(w, dim);
    }

    ImDrawList* list = ImGui::GetForegroundDrawList();
    if (drag.started) {
        list->AddRect(ImVec2(static_cast<float>(drag.x0), static_cast<float>(drag.y0)),
                      ImVec2(static_cast<float>(drag.x1), static_cast<float>(drag.y1)), IM_COL32(0, 255, 0, 255), 0.0f,
                      0, 2.0f);
    }
    auto& manager = Velto::OCR::OCRManager::get();
    if (manager.busy.load()) {
        list->AddText(ImVec2(10, 10), IM_COL32(255, 255, 100, 220), VeltoUI::Text::tr("capture.status.recognizing"));
    } else if (!manager.isReady()) {
        list->AddText(ImVec2(10, 10), IM_COL32(255, 100, 100, 220), VeltoUI::Text::tr("capture.status.unavailable"));
    }
    glClearColor(0, 0, 0, 0);
}
