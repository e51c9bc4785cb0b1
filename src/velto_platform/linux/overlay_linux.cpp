// Overlay windows on X11. GLFW makes and draws the windows; the extras live here: EWMH states for
// always-on-top and no task-bar entry, WM hints that keep the focus where it is, input shapes
// (XFixes regions) for click-through with holes, and bounding shapes that cut a window down to
// what it shows on a desktop without a compositing manager.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/overlay.h"
#include "velto_platform/common/platform.h"
#include "velto_platform/linux/key_holder_linux.h"
#include "velto_platform/linux/x11_errors.h"
#include "velto_platform/linux/x11_platform.h"

namespace Velto::Platform {
namespace {

struct NativeWindow {
    ::Display* display = nullptr;
    Window window = None;
    explicit operator bool() const { return display != nullptr && window != None; }
};

NativeWindow native(GLFWwindow* window) {
    if (window == nullptr) return {};
    return {glfwGetX11Display(), glfwGetX11Window(window)};
}

// The display for queries that name no window: ours, or GLFW's before ours exists.
::Display* queryDisplay() {
    if (::Display* display = X11::connection()) return display;
    return glfwGetX11Display();
}

struct RegionEntry {
    std::vector<Rect> rects;
    bool clickThrough = true;
};
// Keyed by native window; entries are never removed (their windows live until shutdown).
std::unordered_map<Window, RegionEntry> g_regions;

// The bounding shape last set per native window; a window without an entry has none.
std::unordered_map<Window, std::vector<Rect>> g_visibleShapes;

std::vector<XRectangle> xRectangles(const std::vector<Rect>& list) {
    std::vector<XRectangle> rects;
    for (const Rect& r : list) {
        if (r.width <= 0 || r.height <= 0) continue;
        rects.push_back(XRectangle{static_cast<short>(std::clamp(r.x, SHRT_MIN, SHRT_MAX)),
                                   static_cast<short>(std::clamp(r.y, SHRT_MIN, SHRT_MAX)),
                                   static_cast<unsigned short>(std::min(r.width, USHRT_MAX)),
                                   static_cast<unsigned short>(std::min(r.height, USHRT_MAX))});
    }
    return rects;
}

void applyInputShape(const NativeWindow& w, const RegionEntry& entry) {
    std::vector<XRectangle> rects;
    if (!entry.clickThrough) rects = xRectangles(entry.rects);
    const XserverRegion region =
        XFixesCreateRegion(w.display, rects.empty() ? nullptr : rects.data(), static_cast<int>(rects.size()));
    XFixesSetWindowShapeRegion(w.display, w.window, ShapeInput, 0, 0, region);
    XFixesDestroyRegion(w.display, region);
    XFlush(w.display);
}

void setInputHint(const NativeWindow& w, bool takesFocus) {
    XWMHints* hints = XGetWMHints(w.display, w.window);
    XWMHints fresh{};
    XWMHints* target = hints ? hints : &fresh;
    target->flags |= InputHint;
    target->input = takesFocus ? True : False;
    XSetWMHints(w.display, w.window, target);
    if (hints) XFree(hints);
    XFlush(w.display);
}

bool isMapped(const NativeWindow& w) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(w.display, w.window, &attributes) && attributes.map_state != IsUnmapped;
}

// Adds a _NET_WM_STATE entry: written into the property before the window is mapped, asked of
// the window manager afterwards, as the EWMH rules say.
void addNetWmState(const NativeWindow& w, const char* stateName) {
    const Atom netWmState = XInternAtom(w.display, "_NET_WM_STATE", False);
    const Atom state = XInternAtom(w.display, stateName, False);
    if (isMapped(w)) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w.window;
        event.xclient.message_type = netWmState;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;   // _NET_WM_STATE_ADD
        event.xclient.data.l[1] = static_cast<long>(state);
        event.xclient.data.l[3] = 1;   // from an application
        XSendEvent(w.display, DefaultRootWindow(w.display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool present = false;
    if (XGetWindowProperty(w.display, w.window, netWmState, 0, 1024, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) present = present || atoms[i] == state;
        XFree(data);
    }
    if (!present && !isMapped(w))
        XChangeProperty(w.display, w.window, netWmState, XA_ATOM, 32, PropModeAppend,
                        reinterpret_cast<const unsigned char*>(&state), 1);
    XFlush(w.display);
}

// False also when the window no longer exists (a frame the window manager destroyed).
bool viewable(::Display* display, Window window) {
    X11::ErrorTrap trap(display);
    XWindowAttributes attributes{};
    const bool ok = XGetWindowAttributes(display, window, &attributes) != 0;
    return trap.sync() == Success && ok && attributes.map_state == IsViewable;
}

// The child of the root that holds the window: a window manager's frame, or the window itself.
Window frameOf(const NativeWindow& w) {
    X11::ErrorTrap trap(w.display);
    Window current = w.window;
    for (int depth = 0; depth < 16; ++depth) {
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(w.display, current, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        if (parent == None || parent == root) break;
        current = parent;
    }
    return trap.sync() == Success ? current : w.window;
}

// Two frames at 60 Hz.
constexpr std::chrono::milliseconds kCompositorFrames{34};

bool shapeExtension(::Display* display) {
    int event = 0, error = 0;
    return XShapeQueryExtension(display, &event, &error) == True;
}

bool takesFocus(const NativeWindow& w) {
    XWMHints* hints = XGetWMHints(w.display, w.window);
    const bool takes = hints == nullptr || (hints->flags & InputHint) == 0 || hints->input == True;
    if (hints) XFree(hints);
    return takes;
}

// A Wayland compositor's XWayland window manager centres a floating window or tiles it, whatever
// position it asks for (sway, GNOME); an override-redirect window is left where the program puts
// it, above the managed ones, and the pointer over it is its own. The window manager looks only
// when the window is mapped: a mapped window is unmapped and mapped again around the change.
void setOverrideRedirect(const NativeWindow& w, bool on) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(w.display, w.window, &attributes) || (attributes.override_redirect == True) == on) return;
    const bool mapped = attributes.map_state != IsUnmapped;
    if (mapped) {
        XUnmapWindow(w.display, w.window);
        XSync(w.display, False);
    }
    XSetWindowAttributes change{};
    change.override_redirect = on ? True : False;
    XChangeWindowAttributes(w.display, w.window, CWOverrideRedirect, &change);
    if (mapped) XMapRaised(w.display, w.window);
    XFlush(w.display);
}

// What each window's type says, from what is asked of it (see sayType).
struct TypeAsked {
    bool passing = false;    // never takes the focus (sayPassing)
    bool floating = false;   // floats rather than tiles (Overlay::askToFloat)
    const char* said = nullptr;
    bool known = false;      // `said` is what the property holds
};
std::unordered_map<Window, TypeAsked> g_types;

// Writes the window's _NET_WM_WINDOW_TYPE from what was asked of it. A window manager reads it
// when it maps the window, and sway's reads only the type it finds at the map: a mapped window
// keeps what it had until it is mapped again.
void sayType(const NativeWindow& w) {
    TypeAsked& asked = g_types[w.window];
    const char* type = asked.passing    ? "_NET_WM_WINDOW_TYPE_UTILITY"
                       : asked.floating ? "_NET_WM_WINDOW_TYPE_DIALOG"
                                        : nullptr;
    if (asked.known && asked.said == type) return;
    asked.said = type;
    asked.known = true;
    const Atom windowType = XInternAtom(w.display, "_NET_WM_WINDOW_TYPE", False);
    if (type != nullptr) {
        const Atom value = XInternAtom(w.display, type, False);
        XChangeProperty(w.display, w.window, windowType, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
    } else {
        XDeleteProperty(w.display, w.window, windowType);
    }
}

// sway hands the keyboard to a newly mapped override-redirect window unless its type says it is
// a passing thing (a utility, a tooltip): a window that never takes the focus says so. Read at
// the next map.
void sayPassing(const NativeWindow& w, bool passing) {
    g_types[w.window].passing = passing;
    sayType(w);
}

// The windows that hold the keyboard by a grab (see placeItself and holdKeyboard).
std::unordered_map<Window, bool> g_keyboardHeld;

bool compositing(::Display* display) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    return XGetSelectionOwner(display, selection) != None;
}

bool pointerIn(const NativeWindow& w, int& x, int& y) {
    Window rootReturn = None, child = None;
    int rootX = 0, rootY = 0;
    unsigned int mask = 0;
    return XQueryPointer(w.display, w.window, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask) == True;
}

bool contains(const Rect& r, int px, int py) {
    return px >= r.x && py >= r.y && static_cast<long>(px) < static_cast<long>(r.x) + r.width &&
           static_cast<long>(py) < static_cast<long>(r.y) + r.height;
}

// On a Wayland desktop the window never has the focus, only the grab: a key still down when the
// grab ends (the Escape that ended it) is let go elsewhere, and GLFW (and ImGui) would take the
// key's next press for a repeat, which no screen answers. The focus the window never had is
// said to be gone: they let go of the keys they hold down.
void forgetKeysDown(const NativeWindow& w) {
    if (session().session != kSessionWayland) return;
    XEvent event{};
    event.xfocus.type = FocusOut;
    event.xfocus.display = w.display;
    event.xfocus.window = w.window;
    event.xfocus.mode = NotifyNormal;
    event.xfocus.detail = NotifyNonlinear;
    XSendEvent(w.display, w.window, False, FocusChangeMask, &event);
    XFlush(w.display);
}

// Holds the keyboard by a grab on the window while `on` and the window shows, else lets it go;
// a grab refused now is asked for again at the next call.
void keepKeyboardGrab(const NativeWindow& w, bool on) {
    bool& held = g_keyboardHeld[w.window];
    // The server gives a grab back by itself when its window is unmapped.
    const bool shown = viewable(w.display, w.window);
    if (!shown && held) {
        held = false;
        forgetKeysDown(w);
    }
    const bool wanted = on && shown;
    // Where the desktop hands XWayland the keys only for a window it manages and has focused.
    if (session().session == kSessionWayland) Linux::KeyHolder::want(wanted);
    if (wanted == held) return;
    if (wanted) {
        const int status = XGrabKeyboard(w.display, w.window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        held = status == GrabSuccess;
        BT_DEBUG("Overlay: keyboard grab for window 0x{:x}: status {}\n", w.window, status);
    } else {
        XUngrabKeyboard(w.display, CurrentTime);
        held = false;
        forgetKeysDown(w);
    }
    XFlush(w.display);
}

} // namespace

namespace Overlay {

void configure(GLFWwindow* window, const Style& style) {
    const NativeWindow w = native(window);
    if (!w) return;
    if (style.noActivate) setInputHint(w, false);
    if (style.topmost) {
        glfwSetWindowAttrib(window, GLFW_FLOATING, GLFW_TRUE);
        addNetWmState(w, "_NET_WM_STATE_ABOVE");
        // Set before the window is first mapped: the window manager decides when it sees it.
        if (session().session == kSessionWayland) {
            sayPassing(w, !takesFocus(w));
            setOverrideRedirect(w, true);
        }
    }
    if (style.toolWindow) {
        addNetWmState(w, "_NET_WM_STATE_SKIP_TASKBAR");
        addNetWmState(w, "_NET_WM_STATE_SKIP_PAGER");
    }
}

void setNoActivate(GLFWwindow* window, bool on) {
    const NativeWindow w = native(window);
    if (!w) return;
    setInputHint(w, !on);
    if (session().session == kSessionWayland) sayPassing(w, on);
}

void setInputRegion(GLFWwindow* window, const std::vector<Rect>& rects) {
    const NativeWindow w = native(window);
    if (!w) return;
    auto it = g_regions.find(w.window);
    if (it == g_regions.end()) {
        // First region: the window starts click-through and never takes the focus on a click.
        it = g_regions.emplace(w.window, RegionEntry{}).first;
        setInputHint(w, false);
        it->second.rects = rects;
        applyInputShape(w, it->second);
        return;
    }
    it->second.rects = rects;
    if (rects.empty() && !it->second.clickThrough) {
        it->second.clickThrough = true;
        applyInputShape(w, it->second);
    } else if (!it->second.clickThrough) {
        applyInputShape(w, it->second);   // the holes moved with the new list
    }
}

void updateInputRegion(GLFWwindow* window) {
    const NativeWindow w = native(window);
    if (!w) return;
    const auto it = g_regions.find(w.window);
    if (it == g_regions.end()) return;
    int px = 0, py = 0;
    if (!pointerIn(w, px, py)) px = py = 0;
    bool inside = false;
    for (const Rect& r : it->second.rects) {
        if (contains(r, px, py)) {
            inside = true;
            break;
        }
    }
    const bool wanted = !inside;
    if (wanted == it->second.clickThrough) return;
    it->second.clickThrough = wanted;
    applyInputShape(w, it->second);
}

void raise(GLFWwindow* window) {
    const NativeWindow w = native(window);
    if (!w) return;
    addNetWmState(w, "_NET_WM_STATE_ABOVE");
    XRaiseWindow(w.display, w.window);
    XFlush(w.display);
}

void show(GLFWwindow* window) {
    const NativeWindow w = native(window);
    if (!w) return;
    // A user time of 0 asks the window manager not to give the newly mapped window the focus.
    const Atom userTime = XInternAtom(w.display, "_NET_WM_USER_TIME", False);
    const long zero = 0;
    XChangeProperty(w.display, w.window, userTime, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&zero), 1);
    addNetWmState(w, "_NET_WM_STATE_ABOVE");
    XMapRaised(w.display, w.window);
    XFlush(w.display);
}

void hide(GLFWwindow* window) {
    if (native(window)) glfwHideWindow(window);
}

bool hideConfirmed(GLFWwindow* window, int limitMs) {
    const NativeWindow w = native(window);
    if (!w) return true;
    const Window frame = frameOf(w);
    glfwHideWindow(window);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(limitMs, 0));
    bool gone = false;
    for (;;) {
        // Each query is a round trip, so the server has handled the unmap before it answers.
        gone = !viewable(w.display, w.window) && (frame == w.window || !viewable(w.display, frame));
        if (gone || std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // A compositing manager paints the screen itself and shows the change only with its next
    // frame; without one the server repaints what lay beneath at once.
    if (gone && compositing(w.display)) {
        const auto frameDue = std::min(until, std::chrono::steady_clock::now() + kCompositorFrames);
        std::this_thread::sleep_until(frameDue);
    }
    return gone;
}

bool isForeground(GLFWwindow* window) {
    const NativeWindow w = native(window);
    if (!w) return false;
    const Atom active = XInternAtom(w.display, "_NET_ACTIVE_WINDOW", True);
    if (active != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(w.display, DefaultRootWindow(w.display), active, 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &after, &data) == Success &&
            data != nullptr) {
            const bool same = count == 1 && *reinterpret_cast<const Window*>(data) == w.window;
            XFree(data);
            return same;
        }
    }
    Window focus = None;
    int revert = 0;
    XGetInputFocus(w.display, &focus, &revert);
    return focus == w.window;
}

bool composited() {
    ::Display* display = queryDisplay();
    return display != nullptr && compositing(display);
}

void setVisibleRegion(GLFWwindow* window, const std::vector<Rect>& rects) {
    const NativeWindow w = native(window);
    if (!w || !shapeExtension(w.display)) return;
    const auto it = g_visibleShapes.find(w.window);
    if (compositing(w.display)) {
        // A compositing manager came up since the shape was set: the window's whole again.
        if (it != g_visibleShapes.end()) {
            XShapeCombineMask(w.display, w.window, ShapeBounding, 0, 0, None, ShapeSet);
            g_visibleShapes.erase(it);
            XFlush(w.display);
        }
        return;
    }
    if (it != g_visibleShapes.end() && it->second == rects) return;
    std::vector<XRectangle> list = xRectangles(rects);
    XShapeCombineRectangles(w.display, w.window, ShapeBounding, 0, 0, list.empty() ? nullptr : list.data(),
                            static_cast<int>(list.size()), ShapeSet, Unsorted);
    g_visibleShapes[w.window] = rects;
    XFlush(w.display);
}

void placeItself(GLFWwindow* window, bool on) {
    if (session().session != kSessionWayland) return;
    const NativeWindow w = native(window);
    if (!w) return;
    const bool focusing = takesFocus(w);
    if (on) sayPassing(w, !focusing);
    setOverrideRedirect(w, on);
    keepKeyboardGrab(w, on && focusing);
}

void askToFloat(GLFWwindow* window, bool on) {
    if (session().session != kSessionWayland) return;
    const NativeWindow w = native(window);
    if (!w) return;
    TypeAsked& asked = g_types[w.window];
    if (asked.known && asked.floating == on) return;
    asked.floating = on;
    sayType(w);
    XFlush(w.display);
}

void holdKeyboard(GLFWwindow* window, bool on) {
    if (session().session != kSessionX11) return;
    const NativeWindow w = native(window);
    if (!w) return;
    if (!on && !g_keyboardHeld[w.window]) return;
    keepKeyboardGrab(w, on);
}

void standAside(GLFWwindow* window) {
    if (session().session != kSessionWayland) return;
    const NativeWindow w = native(window);
    if (!w) return;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(w.display, w.window, &attributes)) return;
    XWindowAttributes rootAttributes{};
    XGetWindowAttributes(w.display, DefaultRootWindow(w.display), &rootAttributes);
    const bool mapped = attributes.map_state == IsViewable;
    bool onScreen = mapped && attributes.x + attributes.width > 0 && attributes.y + attributes.height > 0 &&
                    attributes.x < rootAttributes.width && attributes.y < rootAttributes.height;
    if (mapped && attributes.override_redirect != True) {
        // The desktop's window manager would take its time over the move; placed by the program
        // the window is mapped again below, where it is put.
        hideConfirmed(window, 250);
        onScreen = false;
    }
    placeItself(window, true);
    // Above and left of every screen: the screens lie within the root window, which starts at 0,0.
    XMoveWindow(w.display, w.window, -attributes.width - 16, -attributes.height - 16);
    if (!viewable(w.display, w.window)) XMapRaised(w.display, w.window);
    XSync(w.display, False);
    placeItself(window, true);
    // The compositor shows the move with its next frame.
    if (onScreen && compositing(w.display)) std::this_thread::sleep_for(kCompositorFrames);
}

bool framed(GLFWwindow* window) {
    if (!native(window)) return false;
    return glfwGetWindowAttrib(window, GLFW_DECORATED) == GLFW_TRUE &&
           glfwGetWindowAttrib(window, GLFW_RESIZABLE) == GLFW_TRUE;
}

} // namespace Overlay

namespace Display {

std::optional<Point> pointer() {
    ::Display* display = queryDisplay();
    if (display == nullptr) return std::nullopt;
    Window rootReturn = None, child = None;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &rootReturn, &child, &rootX, &rootY, &x, &y, &mask))
        return std::nullopt;
    return Point{rootX, rootY};
}

GLFWmonitor* monitorAtPointer() {
    const Point at = pointer().value_or(Point{});
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    GLFWmonitor* nearest = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < count; ++i) {
        int mx = 0, my = 0;
        glfwGetMonitorPos(monitors[i], &mx, &my);
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        const int mw = mode ? mode->width : 0, mh = mode ? mode->height : 0;
        const double dx = at.x < mx ? mx - at.x : (at.x >= mx + mw ? at.x - (mx + mw - 1) : 0);
        const double dy = at.y < my ? my - at.y : (at.y >= my + mh ? at.y - (my + mh - 1) : 0);
        const double distance = std::hypot(dx, dy);
        if (distance < best) {
            best = distance;
            nearest = monitors[i];
        }
    }
    return nearest ? nearest : glfwGetPrimaryMonitor();
}

float scale(GLFWmonitor* monitor) {
    if (monitor == nullptr) return 1.0f;
    float x = 0.0f;
    glfwGetMonitorContentScale(monitor, &x, nullptr);
    return x > 0.0f ? x : 1.0f;
}

Point clientToDesktop(GLFWwindow* window, int x, int y) {
    const NativeWindow w = native(window);
    if (!w) return Point{x, y};
    int outX = x, outY = y;
    Window child = None;
    XTranslateCoordinates(w.display, w.window, DefaultRootWindow(w.display), x, y, &outX, &outY, &child);
    return Point{outX, outY};
}

Rect windowRect(GLFWwindow* window) {
    const NativeWindow w = native(window);
    if (!w) return Rect{};
    int x = 0, y = 0, width = 0, height = 0, left = 0, top = 0, right = 0, bottom = 0;
    glfwGetWindowPos(window, &x, &y);
    glfwGetWindowSize(window, &width, &height);
    glfwGetWindowFrameSize(window, &left, &top, &right, &bottom);
    return Rect{x - left, y - top, width + left + right, height + top + bottom};
}

Edges frame(GLFWwindow* window) {
    Edges e;
    if (!native(window)) return e;
    glfwGetWindowFrameSize(window, &e.left, &e.top, &e.right, &e.bottom);
    return e;
}

Rect workArea(GLFWmonitor* monitor) {
    Rect r;
    if (monitor == nullptr) return r;
    glfwGetMonitorWorkarea(monitor, &r.x, &r.y, &r.width, &r.height);
    if (r.width > 0 && r.height > 0) return r;
    glfwGetMonitorPos(monitor, &r.x, &r.y);
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    r.width = mode ? mode->width : 0;
    r.height = mode ? mode->height : 0;
    return r;
}

bool isVisible(GLFWwindow* window) {
    return native(window) && glfwGetWindowAttrib(window, GLFW_VISIBLE) == GLFW_TRUE;
}

bool primaryButtonDown() {
    ::Display* display = queryDisplay();
    if (display == nullptr) return false;
    Window rootReturn = None, child = None;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &rootReturn, &child, &rootX, &rootY, &x, &y, &mask))
        return false;
    return (mask & Button1Mask) != 0;
}

} // namespace Display
} // namespace Velto::Platform
