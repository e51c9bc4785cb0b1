// Taking the program's windows off a desktop without a compositing manager before the screen is
// grabbed: there the server paints an uncovered area with its window's background at once, and
// the program that owns the window draws it again only when it gets to it (a web browser takes
// a few hundred milliseconds). The grab waits for that drawing, which the DAMAGE extension
// reports, as long as someone is there to draw.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <unistd.h>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/overlay.h"
#include "velto_platform/linux/x11_errors.h"

namespace Velto::Platform::OwnWindowsDown {
namespace {

using Clock = std::chrono::steady_clock;

// How long after the last uncovered area is drawn in at all its points the grab still waits: a
// program may draw its area in a few strokes. Counted from then, so that a window that keeps
// drawing (a video) holds the grab no longer.
constexpr std::chrono::milliseconds kStrokes{40};

struct Taken {
    Window window = None;   // the program's window
    Window top = None;      // the root's child that holds it: the window itself or a frame around it
    Rect area;
};

bool ours(::Display* display, Atom pidAtom, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool same = false;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        same = count == 1 && format == 32 && *reinterpret_cast<const unsigned long*>(data) ==
                                                 static_cast<unsigned long>(::getpid());
        XFree(data);
    }
    return same;
}

bool viewable(::Display* display, Window window, XWindowAttributes& attributes) {
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

std::vector<Window> children(::Display* display, Window window) {
    Window root = None, parent = None;
    Window* list = nullptr;
    unsigned int count = 0;
    std::vector<Window> out;
    if (XQueryTree(display, window, &root, &parent, &list, &count) && list != nullptr) {
        out.assign(list, list + count);
        XFree(list);
    }
    return out;
}

// The program's windows on the screen: children of the root, or the windows a window manager's
// frame holds (a tray icon lies deeper, inside a panel, and stays).
std::vector<Taken> ownWindowsShown(::Display* display, Window root) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    std::vector<Taken> taken;
    for (const Window top : children(display, root)) {
        XWindowAttributes attributes{};
        if (!viewable(display, top, attributes)) continue;
        const Rect area{attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                        attributes.height + 2 * attributes.border_width};
        if (ours(display, pidAtom, top)) {
            taken.push_back({top, top, area});
            continue;
        }
        for (const Window inner : children(display, top)) {
            XWindowAttributes innerAttributes{};
            if (viewable(display, inner, innerAttributes) && ours(display, pidAtom, inner)) taken.push_back({inner, top, area});
        }
    }
    return taken;
}

// Whether some program will draw at (x, y) once it is uncovered: a window there, below the root,
// whose owner asked to hear of exposures. The root's own picture the server paints itself.
bool drawnAgainAt(::Display* display, Window root, int x, int y) {
    Window parent = root;
    for (int depth = 0; depth < 32; ++depth) {
        Window child = None;
        int cx = 0, cy = 0;
        if (!XTranslateCoordinates(display, root, parent, x, y, &cx, &cy, &child) || child == None) return false;
        XWindowAttributes attributes{};
        if (!viewable(display, child, attributes)) return false;
        if (attributes.c_class == InputOutput && (attributes.all_event_masks & ExposureMask) != 0) return true;
        parent = child;
    }
    return false;
}

// An uncovered area as the grab waits for it: the points of a 3 x 3 grid inside it where some
// program will draw again, and whether each has been drawn in since.
struct Awaited {
    std::vector<XPoint> points;
    std::vector<bool> drawn;
    bool whole() const { return std::all_of(drawn.begin(), drawn.end(), [](bool d) { return d; }); }
};

Awaited awaitedIn(::Display* display, Window root, const Rect& area) {
    Awaited awaited;
    for (int row = 1; row <= 3; ++row)
        for (int column = 1; column <= 3; ++column) {
            const int x = area.x + area.width * column / 4, y = area.y + area.height * row / 4;
            if (drawnAgainAt(display, root, x, y))
                awaited.points.push_back({static_cast<short>(x), static_cast<short>(y)});
        }
    awaited.drawn.assign(awaited.points.size(), false);
    return awaited;
}

bool holds(const XRectangle& r, const XPoint& p) {
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

struct Connection {
    ::Display* display = XOpenDisplay(nullptr);
    ~Connection() {
        if (display != nullptr) XCloseDisplay(display);
    }
};

// Waits until every area has been drawn in at each of its points (and kStrokes more), or until
// `until`. Drawing at some of its points is not enough: a window below may be in the middle of
// drawing when ours goes (the last strips of a picture it sends, a clock ticking in a corner),
// and what ours covered of it is drawn only once its program hears of the exposure.
bool awaitDrawing(::Display* display, int damageEvent, std::vector<Awaited>& areas, Clock::time_point until) {
    Clock::time_point last = Clock::now();   // when the last area was drawn in whole
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event{};
            XNextEvent(display, &event);
            if (event.type != damageEvent + XDamageNotify) continue;
            const XRectangle& r = reinterpret_cast<const XDamageNotifyEvent&>(event).area;
            for (std::size_t i = 0; i < areas.size(); ++i) {
                Awaited& area = areas[i];
                if (area.whole()) continue;
                for (std::size_t k = 0; k < area.points.size(); ++k)
                    if (holds(r, area.points[k])) area.drawn[k] = true;
                if (!area.whole()) continue;
                last = Clock::now();
                BT_DEBUG("Capture: the area our window {} left is drawn in, last at {},{} {}x{}\n", i + 1, r.x, r.y,
                         r.width, r.height);
            }
        }
        const bool all = std::all_of(areas.begin(), areas.end(), [](const Awaited& a) { return a.whole(); });
        const Clock::time_point now = Clock::now();
        if ((all && now - last >= kStrokes) || now >= until) return all;
        const Clock::time_point wake = all ? std::min(until, last + kStrokes) : until;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(wait));
    }
}

} // namespace
} // namespace Velto::Platform::OwnWindowsDown

namespace Velto::Platform::Overlay {

bool takeOwnWindowsDown(int limitMs) {
    using namespace OwnWindowsDown;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(std::max(limitMs, 0));
    // A connection of its own: the damage reports are read here, not from the toolkit's queue.
    Connection connection;
    ::Display* display = connection.display;
    if (display == nullptr) return true;
    X11::installErrorHandler();
    X11::ErrorTrap trap(display);
    int damageEvent = 0, damageError = 0;
    int major = 1, minor = 1;
    const bool damage = XDamageQueryExtension(display, &damageEvent, &damageError) == True &&
                        XDamageQueryVersion(display, &major, &minor) != 0;
    const Window root = DefaultRootWindow(display);
    // Held while the windows go: what the server paints of the uncovered areas is reported before
    // any program could draw there, and told apart from their drawing.
    XGrabServer(display);
    const std::vector<Taken> taken = ownWindowsShown(display, root);
    if (taken.empty()) {
        XUngrabServer(display);
        trap.sync();
        return true;
    }
    const Damage tracked = damage ? XDamageCreate(display, root, XDamageReportRawRectangles) : None;
    for (const Taken& t : taken) {
        XUnmapWindow(display, t.window);
        // A frame would otherwise go only when its window manager is heard again.
        if (t.top != t.window) XUnmapWindow(display, t.top);
    }
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
    }
    std::vector<Awaited> awaited;
    for (const Taken& t : taken) {
        Awaited area = awaitedIn(display, root, t.area);
        if (!area.points.empty()) awaited.push_back(std::move(area));
    }
    XUngrabServer(display);
    XFlush(display);
    bool done = true;
    if (tracked != None && !awaited.empty()) {
        const Clock::time_point began = Clock::now();
        done = awaitDrawing(display, damageEvent, awaited, until);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
        BT_INFO("Capture: {} window(s) of ours taken down; the windows below drew again {} ({:.0f} ms)\n",
                taken.size(), done ? "in time" : "too late", ms);
    }
    if (tracked != None) XDamageDestroy(display, tracked);
    trap.sync();
    return done;
}

} // namespace Velto::Platform::Overlay
