#include "velto_platform/linux/key_holder_linux.h"

#include <chrono>
#include <string>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/platform.h"
#include "velto_platform/linux/x11_platform.h"

namespace Velto::Platform::Linux::KeyHolder {
namespace {

Window g_holder = None;
bool g_wanted = false;
// A new holder is asked for once the window manager manages it and XWayland has had a frame or
// two to give it a surface (the window manager hands the keyboard to that surface), and once more
// a moment later, should the first ask have come before the surface all the same.
enum class Stage { Mapped, Asked, AskedAgain };
Stage g_stage = Stage::Mapped;
std::chrono::steady_clock::time_point g_since;
constexpr std::chrono::milliseconds kSurfaceTime{60};
constexpr std::chrono::milliseconds kAskAgainAfter{120};

Atom atom(::Display* display, const char* name) { return XInternAtom(display, name, False); }

// Fully transparent where the desktop composites a window's alpha (GNOME and KDE do): the holder
// is never seen, nor in a picture of the screen.
Window create(::Display* display) {
    XVisualInfo info{};
    const bool argb = XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &info) != 0;
    const Window root = DefaultRootWindow(display);
    XSetWindowAttributes attributes{};
    unsigned long mask = CWEventMask | CWBorderPixel | CWBackPixel;
    attributes.event_mask = PropertyChangeMask;
    attributes.border_pixel = 0;
    attributes.background_pixel = 0;
    if (argb) {
        attributes.colormap = XCreateColormap(display, root, info.visual, AllocNone);
        mask |= CWColormap;
    }
    const Window window = XCreateWindow(display, root, 0, 0, 1, 1, 0, argb ? 32 : CopyFromParent, InputOutput,
                                        argb ? info.visual : CopyFromParent, mask, &attributes);
    XStoreName(display, window, "Veltoscope keys");
    XClassHint classHint{const_cast<char*>("veltoscope-keys"), const_cast<char*>("Veltoscope")};
    XSetClassHint(display, window, &classHint);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(display, window, &hints);
    // Where it asks to stand, one pixel, no frame, in no task bar or window switcher.
    XSizeHints size{};
    size.flags = USPosition | PPosition | PMinSize | PMaxSize;
    size.min_width = size.max_width = size.min_height = size.max_height = 1;
    XSetWMNormalHints(display, window, &size);
    const long motif[5] = {2, 0, 0, 0, 0};   // MWM_HINTS_DECORATIONS: none
    const Atom motifHints = atom(display, "_MOTIF_WM_HINTS");
    XChangeProperty(display, window, motifHints, motifHints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
    const Atom states[2] = {atom(display, "_NET_WM_STATE_SKIP_TASKBAR"), atom(display, "_NET_WM_STATE_SKIP_PAGER")};
    XChangeProperty(display, window, atom(display, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states), 2);
    return window;
}

// The server's time now: a property change reports it.
Time serverTime(::Display* display, Window window) {
    const Atom stamp = atom(display, "_VELTO_TIME");
    const unsigned char none = 0;
    XChangeProperty(display, window, stamp, XA_CARDINAL, 8, PropModeReplace, &none, 0);
    XSync(display, False);
    XEvent event{};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until) {
        if (XCheckTypedWindowEvent(display, window, PropertyNotify, &event) && event.xproperty.atom == stamp)
            return event.xproperty.time;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        XSync(display, False);
    }
    return CurrentTime;
}

void activate(::Display* display, Window window, Time at) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, "_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;   // from an application
    event.xclient.data.l[1] = static_cast<long>(at);
    event.xclient.data.l[2] = 0;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// The window manager sets WM_STATE on a window it manages.
bool managed(::Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool has = XGetWindowProperty(display, window, atom(display, "WM_STATE"), 0, 2, False, AnyPropertyType, &type,
                                        &format, &count, &after, &data) == Success &&
                     type != None;
    if (data != nullptr) XFree(data);
    return has;
}

void ask(::Display* display) {
    // Newer than the learner's last key or click: the window manager lets it take the focus.
    const Time now = serverTime(display, g_holder);
    activate(display, g_holder, now);
    XFlush(display);
    BT_DEBUG("Key holder: the window manager is asked to focus it (server time {})\n", now);
}

} // namespace

bool needed() {
    if (session().session != kSessionWayland) return false;
    const std::string& desktop = session().desktop;
    return desktop.find("GNOME") != std::string::npos || desktop.find("KDE") != std::string::npos;
}

void want(bool on) {
    if (!needed()) return;
    ::Display* display = X11::connection();
    if (display == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    if (on && g_wanted) {
        if (g_stage == Stage::Mapped && now - g_since >= kSurfaceTime && managed(display, g_holder)) {
            ask(display);
            g_stage = Stage::Asked;
            g_since = now;
        } else if (g_stage == Stage::Asked && now - g_since >= kAskAgainAfter) {
            ask(display);
            g_stage = Stage::AskedAgain;
        }
        return;
    }
    if (on == g_wanted) return;
    g_wanted = on;
    if (!on) {
        // Gone, not only withdrawn: the window manager gives the focus back to the window the
        // learner was in. A new one is made for the next time.
        if (g_holder != None) XDestroyWindow(display, g_holder);
        g_holder = None;
        XFlush(display);
        return;
    }
    g_holder = create(display);
    const long noFocusYet = 0;   // focused when asked for, not when mapped
    XChangeProperty(display, g_holder, atom(display, "_NET_WM_USER_TIME"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&noFocusYet), 1);
    XMapRaised(display, g_holder);
    XFlush(display);
    g_stage = Stage::Mapped;
    g_since = now;
}

} // namespace Velto::Platform::Linux::KeyHolder
