// The drag on the capture overlay: where it starts and ends, the size it must reach, and what a
// release does - grab and recognise (capture) or arm Watch (Watch zone).
#include <algorithm>
#include <chrono>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/app_state.h"
#include "velto_app/app/capture_road.h"
#include "velto_app/app/capture_status.h"
#include "velto_app/app/hidden_frame_buffers.h"
#include "velto_app/app/loop_wake.h"
#include "velto_app/ocr/engine/image_utils.h"
#include "velto_app/ocr/ocr_manager.h"
#include "velto_app/watch/watch_window.h"
#include "velto_app/app/window.h"
#include "velto_app/capture/frozen_screen.h"
#include "velto_core/metrics/metrics.h"
#include "velto_platform/common/capture.h"
#include "velto_platform/common/overlay.h"
#include "velto_platform/common/platform.h"

namespace {

bool selection_started = false;
double initial_x = 0.0, initial_y = 0.0;
double current_x = 0.0, current_y = 0.0;
double g_pointerX = 0.0, g_pointerY = 0.0;
bool g_pointerKnown = false;

bool selecting(int mode) { return mode == 1 || mode == 8; }

void pointerNow(GLFWwindow* window, double& x, double& y) {
    if (g_pointerKnown) {
        x = g_pointerX;
        y = g_pointerY;
    } else {
        glfwGetCursorPos(window, &x, &y);
    }
}

// The longest wait for the display server to take the overlay off the screen; a server that
// has not done it by then is stuck, and the grab goes ahead rather than hang the capture.
constexpr int kUnmapLimitMs = 250;

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The selection's pixels as the recogniser reads them: cut from the picture taken when the
// capture began where the desktop freezes first (cut and converted in one pass), else grabbed
// live once the overlay is off the screen. Empty when there are none.
cv::Mat selectionPixels(GLFWwindow* window, const Velto::Platform::Rect& rect) {
    using Clock = std::chrono::steady_clock;
    if (FrozenScreen::held()) {
        const auto start = Clock::now();
        cv::Mat mat = FrozenScreen::cut(rect);
        CaptureRoad::add(CaptureRoad::Stage::Grab, msSince(start));
        BT_DEBUG("Capture: the selection cut from the picture taken when the capture began\n");
        return mat;
    }
    // The overlay must be gone from the screen before its pixels are read.
    auto start = Clock::now();
    if (Velto::Platform::session().os == Velto::Platform::kOsLinux &&
        !Velto::Platform::Overlay::hideConfirmed(window, kUnmapLimitMs))
        BT_WARN("Capture: the overlay was still on the screen after {} ms; grabbing anyway\n", kUnmapLimitMs);
    CaptureRoad::add(CaptureRoad::Stage::Unmap, msSince(start));
    start = Clock::now();
    Velto::Platform::Image image = Velto::Platform::ScreenCapture::grab(rect);
    CaptureRoad::add(CaptureRoad::Stage::Grab, msSince(start));
    if (image.empty()) return {};
    start = Clock::now();
    cv::Mat mat = Velto::OCR::imageToMat(image);
    CaptureRoad::add(CaptureRoad::Stage::Conversion, msSince(start));
    return mat;
}

void grabAndRecognise(GLFWwindow* window, const SelectionRect& r) {
    CaptureRoad::begin();
    const Velto::Platform::Rect rect{static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.width),
                                     static_cast<int>(r.height)};
    cv::Mat mat = selectionPixels(window, rect);
    if (mat.empty()) {
        const bool refused = Velto::Platform::ScreenCapture::state() == Velto::Platform::ServiceState::Refused;
        showCaptureFailed(r.left, r.top, refused, Velto::Platform::ScreenCapture::lastError());
        return;
    }
    auto& manager = Velto::OCR::OCRManager::get();
    noteCaptureSubmitted(r.left, r.top, manager.isReady());
    // Idle before the hand-over: a result that is ready at once switches to the word boxes, and
    // must not be overwritten by this thread afterwards.
    veltoCurrentMode = 0;
    // The converted image is this capture's own: handed over, not copied.
    manager.submitCapture(std::move(mat), r.left, r.top, r.width, r.height);
    // The status that says so is drawn in the next pass, which starts at once.
    LoopWake::post();
}

} // namespace

std::optional<SelectionRect> selectionFromDrag(double x0, double y0, double x1, double y1, float sx, float sy,
                                               int windowX, int windowY) {
    const double left = std::min(x0, x1), right = std::max(x0, x1);
    const double top = std::min(y0, y1), bottom = std::max(y0, y1);
    if (10.0 * sx > right - left || 10.0 * sy > bottom - top) return std::nullopt;
    SelectionRect r;
    r.left = left + windowX;
    r.top = top + windowY;
    r.width = (right + windowX) - r.left;
    r.height = (bottom + windowY) - r.top;
    return r;
}

DragState currentDrag() { return {selection_started, initial_x, initial_y, current_x, current_y}; }

void captureOverlayCursorPositionCb(GLFWwindow*, double x, double y) {
    g_pointerX = x;
    g_pointerY = y;
    g_pointerKnown = selecting(veltoCurrentMode.load());
    if (selection_started) {
        current_x = x;
        current_y = y;
    }
}

void captureOverlayMouseButtonCb(GLFWwindow* window, int button, int action, int /*mods*/) {
    VELTO_TIMED_SCOPE();
    const int mode = veltoCurrentMode.load();
    if (!selecting(mode) || button != GLFW_MOUSE_BUTTON_LEFT) return;
    if (action == GLFW_PRESS) {
        double x = 0.0, y = 0.0;
        pointerNow(window, x, y);
        initial_x = current_x = x;
        initial_y = current_y = y;
        selection_started = true;
        return;
    }
    if (action != GLFW_RELEASE) return;
    selection_started = false;
    double x = 0.0, y = 0.0;
    pointerNow(window, x, y);
    g_pointerKnown = false;

    float sx = 1.0f, sy = 1.0f;
    glfwGetWindowContentScale(window, &sx, &sy);
    if (!(sx > 0.0f)) sx = 1.0f;
    if (!(sy > 0.0f)) sy = 1.0f;
    int wx = 0, wy = 0;
    glfwGetWindowPos(window, &wx, &wy);
    const auto rect = selectionFromDrag(initial_x, initial_y, x, y, sx, sy, wx, wy);
    if (!rect) {
        BT_DEBUG("Capture: a drag of {}x{} is too small; ignored\n", static_cast<int>(std::abs(x - initial_x)),
                 static_cast<int>(std::abs(y - initial_y)));
        return;
    }
    if (mode == 8) {
        setWatchRegion(rect->left, rect->top, rect->width, rect->height);
        veltoCurrentMode = 9;
        Velto::Platform::Overlay::hide(window);
        FrozenScreen::release();
        return;
    }
    grabAndRecognise(window, *rect);
    int expected = 1;
    veltoCurrentMode.compare_exchange_strong(expected, 0);
    Velto::Platform::Overlay::hide(window);
    FrozenScreen::release();
    // Recognition runs meanwhile on its own threads; the boxes come in a window of their own.
    HiddenFrameBuffers::letGo(window);
}
