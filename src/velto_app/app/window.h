#pragma once
// The one main window, created as the capture overlay, and the monitor and window helpers the
// screens use to size and place it. UI thread only.
#include <optional>

struct GLFWwindow;
struct GLFWmonitor;

extern GLFWwindow* overlayWindow;

struct OverlayRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The hints every window of the program shares: an OpenGL 3.3 core context and the application id.
void setProgramWindowHints();
GLFWwindow* captureOverlayInit();
OverlayRect overlayBounds();
void centerWindowOnCursorMonitor(GLFWwindow* window, int width, int height);
GLFWmonitor* getMonitorAtCursor();
void getGlobalMousePosX(GLFWwindow* window, double* x, double* y);

void captureOverlayCursorPositionCb(GLFWwindow* window, double x, double y);
void captureOverlayMouseButtonCb(GLFWwindow* window, int button, int action, int mods);
void overlayWindowFocusCb(GLFWwindow* window, int value);
void captureOverlayKeystrokeCb(GLFWwindow* window, int key, int scancode, int action, int mods);

// A released drag in desktop pixels.
struct SelectionRect {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
};
// The drag from (x0, y0) to (x1, y1) in window coordinates, for a window at (windowX, windowY)
// with content scale (sx, sy); empty when it is smaller than 10 x scale either way.
std::optional<SelectionRect> selectionFromDrag(double x0, double y0, double x1, double y1, float sx, float sy,
                                               int windowX, int windowY);

// The drag being drawn, for the selection overlay.
struct DragState {
    bool started = false;
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};
DragState currentDrag();

// The main window's opacity as last set. GLFW reports 1 on X11 desktops without compositing,
// so the screens read the value they set rather than asking the window. Setting the value it
// already has sends nothing.
void setOverlayOpacity(GLFWwindow* window, float opacity);
float overlayOpacity(GLFWwindow* window);

// Window dressing that the screens restate on every pass. GLFW hands every set to the window
// system, which answers a changed property with an event, and an event wakes the main loop for
// another pass: a screen restating its dressing kept the loop from ever resting. These send only
// a change.
void keepWindowAttrib(GLFWwindow* window, int attrib, int value);
void keepWindowTitle(GLFWwindow* window, const char* title);
// The smallest size the main window may take (GLFW_DONT_CARE for none).
void keepSizeLimits(GLFWwindow* window, int minWidth, int minHeight);
