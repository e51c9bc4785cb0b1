/*
 * Works out which part of the desktop the main window should cover, creates that window hidden,
 * borderless and fully transparent, and offers helpers to place and restyle it later.
 * captureOverlayInit measures the area first, since glfwCreateWindow needs a size, then sets
 * hints, creates the window, makes its context current and attaches the callbacks. Centring leaves
 * the arithmetic to WindowPlace and applies the result through GLFW. The opacity and size-limit
 * setters compare against values remembered in file globals, so a change made directly through
 * GLFW would go unnoticed by them.
 */
#include "velto_app/app/window.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/window_place.h"
#include "velto_core/metrics/metrics.h"
#include "velto_platform/common/overlay.h"
#include "velto_platform/common/platform.h"
#include "velto_platform/common/product.h"

GLFWwindow* overlayWindow = nullptr;

// GLFW keeps hints until they are changed or reset and reads them when a window is created, so
// call this before glfwCreateWindow; it has no effect on a window that already exists.
void setProgramWindowHints() {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_COCOA_RETINA_FRAMEBUFFER, GLFW_TRUE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, Velto::kApplicationId);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, Velto::kApplicationId);
    glfwWindowHintString(GLFW_WAYLAND_APP_ID, Velto::kApplicationId);
}

// On Wayland the result is the box around every monitor that reports a video mode; elsewhere it is
// the monitor under the pointer. For example 1920x1080 at (0, 0) and 1280x1024 at (1920, 0) give
// {0, 0, 3200, 1080}.
OverlayRect overlayBounds() {
    VELTO_TIMED_SCOPE();
    if (Velto::Platform::session().session == Velto::Platform::kSessionWayland) {
        int count = 0;
        GLFWmonitor** monitors = glfwGetMonitors(&count);
        int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
        for (int i = 0; i < count; ++i) {
            const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
            if (mode == nullptr) continue;
            int x = 0, y = 0;
            glfwGetMonitorPos(monitors[i], &x, &y);
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x + mode->width);
            bottom = std::max(bottom, y + mode->height);
        }
        // left still at INT_MAX means no monitor reported a mode; the single-monitor path below
        // then has its turn.
        if (left != INT_MAX) return {left, top, right - left, bottom - top};
    }
    if (GLFWmonitor* monitor = Velto::Platform::Display::monitorAtPointer()) {
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) {
            int x = 0, y = 0;
            glfwGetMonitorPos(monitor, &x, &y);
            return {x, y, mode->width, mode->height};
        }
    }
    BT_WARN("Overlay: no monitor to size the overlay by; starting at 1280x720\n");
    return {0, 0, 1280, 720};
}

GLFWwindow* captureOverlayInit() {
    VELTO_TIMED_SCOPE();
    const OverlayRect r = overlayBounds();
    // Created hidden, so that nothing appears before the opacity, limits and position below are
    // set.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    glfwWindowHint(GLFW_FLOATING, GLFW_TRUE);
    setProgramWindowHints();
    GLFWwindow* window = glfwCreateWindow(r.width, r.height, "Veltoscope", nullptr, nullptr);
    // The hints belong to GLFW, not to this window: without the reset the next window created
    // would also be hidden, borderless and floating.
    glfwDefaultWindowHints();
    if (window == nullptr) {
        // This ends GLFW as a whole, not just this window: after a null result the caller must
        // make no further window calls without initialising GLFW again.
        glfwTerminate();
        return nullptr;
    }
    const bool mac = Velto::Platform::session().os == Velto::Platform::kOsMac;
    if (mac) Velto::Platform::Overlay::configure(window, {true, false, true});
    // A Wayland desktop may tile the overlay beside other windows unless it stays above them.
    else if (Velto::Platform::session().session == Velto::Platform::kSessionWayland)
        Velto::Platform::Overlay::configure(window, {true, false, false});
    glfwMakeContextCurrent(window);
    // Comes before glfwShowWindow, so where the window is shown here it starts out invisible.
    setOverlayOpacity(window, 0.0f);
    glfwSetWindowAttrib(window, GLFW_FLOATING, GLFW_TRUE);
    glfwSetWindowAttrib(window, GLFW_RESIZABLE, GLFW_TRUE);
    keepSizeLimits(window, 640, 480);
    glfwSetWindowAttrib(window, GLFW_DECORATED, GLFW_FALSE);
    glfwSetCursorPosCallback(window, &captureOverlayCursorPositionCb);
    glfwSetMouseButtonCallback(window, &captureOverlayMouseButtonCb);
    glfwSetWindowFocusCallback(window, &overlayWindowFocusCb);
    // The focus and cursor-enter callbacks have the same signature, so one function serves both.
    glfwSetCursorEnterCallback(window, &overlayWindowFocusCb);
    glfwSetKeyCallback(window, &captureOverlayKeystrokeCb);
    glfwSetWindowPos(window, r.x, r.y);
    // On Linux the window stays unmapped until a screen shows it: an X11 desktop without a
    // compositor cannot make it see-through, so mapped here it stood a moment over the whole
    // screen and took the keyboard from the learner's window, only to be hidden by the first
    // idle pass.
    if (!mac && Velto::Platform::session().os != Velto::Platform::kOsLinux) {
        glfwShowWindow(window);
        glfwFocusWindow(window);
    }
    return window;
}

// A 800x600 client with a frame of 1 left, 30 top, 1 right and 1 bottom on a 1920x1040 work area
// at (0, 0) lands at x = (1920 - 800 - 2) / 2 + 1 = 560 and y = (1040 - 600 - 31) / 2 + 30 = 234.
void centerWindowOnCursorMonitor(GLFWwindow* window, int width, int height) {
    VELTO_TIMED_SCOPE();
    GLFWmonitor* monitor = Velto::Platform::Display::monitorAtPointer();
    const Velto::Platform::Rect r = Velto::Platform::Display::workArea(monitor);
    if (r.width < 1 || r.height < 1) {
        BT_WARN("Window: no monitor to centre on; sized only\n");
        glfwSetWindowSize(window, width, height);
        return;
    }
    // Centred with the window manager's frame, all of it inside the work area.
    const Velto::Platform::Edges e = Velto::Platform::Display::frame(window);
    const WindowPlace::Box work{r.x, r.y, r.width, r.height};
    const WindowPlace::Frame frame{e.left, e.top, e.right, e.bottom};
    const WindowPlace::Box size = WindowPlace::fitSize(work, frame, width, height, 1, 1);
    const WindowPlace::Box centred{r.x + (r.width - size.width - e.left - e.right) / 2 + e.left,
                                   r.y + (r.height - size.height - e.top - e.bottom) / 2 + e.top, size.width, size.height};
    // Changes the box only when the frame leaves less than one pixel for the client; centring
    // would then push the top-left corner out of the area.
    const WindowPlace::Box at = WindowPlace::keepInside(work, frame, centred);
    glfwSetWindowPos(window, at.x, at.y);
    glfwSetWindowSize(window, at.width, at.height);
}

GLFWmonitor* getMonitorAtCursor() {
    VELTO_TIMED_SCOPE();
    return Velto::Platform::Display::monitorAtPointer();
}

// Adds the window's position to the cursor's position within it. Flooring comes first so that a
// cursor just left of the window, at -0.5, counts as -1 and not 0.
void getGlobalMousePosX(GLFWwindow* window, double* x, double* y) {
    double cx = 0.0, cy = 0.0;
    glfwGetCursorPos(window, &cx, &cy);
    int wx = 0, wy = 0;
    glfwGetWindowPos(window, &wx, &wy);
    *x = std::floor(cx) + wx;
    *y = std::floor(cy) + wy;
}

void overlayWindowFocusCb(GLFWwindow*, int) { VELTO_TIMED_SCOPE(); }

namespace {
float g_overlayOpacity = 1.0f;
// Lets the first set through even if it asks for 1.0, the value g_overlayOpacity starts with.
bool g_opacitySet = false;
GLFWwindow* g_limitedWindow = nullptr;
int g_minWidth = GLFW_DONT_CARE;
int g_minHeight = GLFW_DONT_CARE;
} // namespace

// The remembered value is not kept per window, so this suits one window only: a second window
// given the same opacity would be skipped.
void setOverlayOpacity(GLFWwindow* window, float opacity) {
    if (window == nullptr) return;
    if (g_opacitySet && opacity == g_overlayOpacity) return;
    glfwSetWindowOpacity(window, opacity);
    g_overlayOpacity = opacity;
    g_opacitySet = true;
}

float overlayOpacity(GLFWwindow* window) { return window == nullptr ? 0.0f : g_overlayOpacity; }

// Both sides are compared as on or off, so any nonzero value equals GLFW_TRUE; this fits the
// yes-or-no attributes, not ones with several values.
void keepWindowAttrib(GLFWwindow* window, int attrib, int value) {
    // GLFW keeps these attributes itself, so reading them asks the window system nothing.
    if (window != nullptr && (glfwGetWindowAttrib(window, attrib) != 0) != (value != 0)) glfwSetWindowAttrib(window, attrib, value);
}

void keepWindowTitle(GLFWwindow* window, const char* title) {
    if (window == nullptr || title == nullptr) return;
    const char* now = glfwGetWindowTitle(window);
    if (now == nullptr || std::strcmp(now, title) != 0) glfwSetWindowTitle(window, title);
}

// The window is part of the comparison, so a newly created one gets its limits even when the
// numbers are unchanged. The maximum is left open.
void keepSizeLimits(GLFWwindow* window, int minWidth, int minHeight) {
    if (window == nullptr) return;
    if (window == g_limitedWindow && minWidth == g_minWidth && minHeight == g_minHeight) return;
    glfwSetWindowSizeLimits(window, minWidth, minHeight, GLFW_DONT_CARE, GLFW_DONT_CARE);
    g_limitedWindow = window;
    g_minWidth = minWidth;
    g_minHeight = minHeight;
}
