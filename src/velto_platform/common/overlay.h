#pragma once
// What GLFW does not offer for windows drawn over other applications: always-on-top without
// taking the focus, no task-bar entry, click-through outside a list of rectangles, and the
// pointer, monitor and window-geometry queries of the screens. UI thread only.
#include <optional>
#include <vector>

#include "velto_platform/common/rect.h"

struct GLFWwindow;
struct GLFWmonitor;

namespace Velto::Platform::Overlay {

struct Style {
    bool topmost = false;      // stays above ordinary windows
    bool noActivate = false;   // showing or clicking it never activates it
    bool toolWindow = false;   // no task-bar or pager entry
};

// Adds the styles whose fields are true; never removes one.
void configure(GLFWwindow* window, const Style& style);
void setNoActivate(GLFWwindow* window, bool on);
// Rectangles in client pixels where the window takes the mouse; everywhere else clicks pass to
// the window below. The first call makes the window click-through; an empty list makes it so again.
void setInputRegion(GLFWwindow* window, const std::vector<Rect>& rects);
// Once per frame: takes the mouse while the pointer is inside a rectangle, passes it otherwise.
void updateInputRegion(GLFWwindow* window);
void raise(GLFWwindow* window);
void show(GLFWwindow* window);
void hide(GLFWwindow* window);
// Hides the window and returns once the display server has taken it (and any frame a window
// manager put around it) off the screen, so that a grab made next cannot see it. False when
// `limitMs` passed first.
bool hideConfirmed(GLFWwindow* window, int limitMs);
// Without a compositing manager: takes every window of the program off the screen and returns
// once the windows they uncovered have been drawn again by their programs (at most `limitMs`),
// so that a grab made next shows the desktop as it was under them, not the blank the server
// paints first. False when the time ran out first.
bool takeOwnWindowsDown(int limitMs);
bool isForeground(GLFWwindow* window);
// True when a compositing manager paints the desktop: only then can a window be see-through.
bool composited();
// Rectangles in client pixels where the window is drawn at all; the desktop shows everywhere else.
// Only without a compositing manager, where a transparent window would show black: with one, the
// window's own transparency does it and the call does nothing. An empty list shows nothing.
void setVisibleRegion(GLFWwindow* window, const std::vector<Rect>& rects);
bool framed(GLFWwindow* window);
// Whether the program places the window itself (true) or leaves it to the window manager. Only a
// Wayland session changes anything: its XWayland window manager centres or tiles every window it
// manages whatever position the window asks for, and stacks floating native windows above it.
// A window placed by the program stands at its coordinates above every managed window; one that
// takes the focus holds the keyboard while it shows (that window manager gives the X focus only
// to the windows it manages). Cheap when nothing changes: once per main-loop pass.
void placeItself(GLFWwindow* window, bool on);
// A Wayland session only: the desktop's XWayland window manager is asked to float the window at
// the size it asks for rather than tile it (its type says dialog, which tiling window managers
// float), from the window's next map on; `on` false takes the request back. A window the program
// places itself is floating anyway. Cheap when nothing changes: once per main-loop pass.
void askToFloat(GLFWwindow* window, bool on);
// An X11 session only (on Wayland placeItself does it): while `on` and the window shows, it holds
// the keyboard by a grab, so that a key typed before a window manager hands it the focus (one may
// never do, or no window may hold the focus at all) is still the window's. Asked again at each
// call until the server grants it (another program's grab, a shortcut's keys still down); the
// server gives it back by itself when the window goes. Cheap when nothing changes.
void holdKeyboard(GLFWwindow* window, bool on);
// A Wayland session only: the window, placed by the program, stays mapped off every screen and
// holds the keyboard (a window that takes the focus), and the call returns once the compositor
// shows the screens without it. A picture of the desktop taken next cannot see it, and a key
// pressed before the window comes back (Escape) is still the window's: an unmapped window holds no
// grab, and the desktop gives the keys to none of the program's other windows. A window the
// desktop placed (a screen of its own) is taken down first.
void standAside(GLFWwindow* window);

} // namespace Velto::Platform::Overlay

namespace Velto::Platform::Display {

std::optional<Point> pointer();
// The monitor under the pointer (the nearest one), else the primary monitor.
GLFWmonitor* monitorAtPointer();
float scale(GLFWmonitor* monitor);
Point clientToDesktop(GLFWwindow* window, int x, int y);
// The outer rectangle in desktop pixels; all zero when it cannot be had.
Rect windowRect(GLFWwindow* window);
// The frame the window manager puts around the window as it last said (_NET_FRAME_EXTENTS);
// zero without a window manager, and for a window it has not framed yet.
Edges frame(GLFWwindow* window);
// Where the monitor's windows may go: its screen less the desktop's panels (the window
// manager's _NET_WORKAREA within the monitor), else the whole screen; empty without a monitor.
Rect workArea(GLFWmonitor* monitor);
bool isVisible(GLFWwindow* window);
bool primaryButtonDown();

} // namespace Velto::Platform::Display
