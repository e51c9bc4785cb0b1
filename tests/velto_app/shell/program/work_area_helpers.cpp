/*
 * Reads what an X11 window manager publishes in window properties and turns it into boxes that can
 * be compared. The numbers come through cardinal, whose -1 for a missing item is handled by each
 * caller in its own way: windowManagerUp takes it as no, outerBox as no frame, and workArea passes
 * it on. A window id from findByTitle can go straight to outerBox, which refuses the 0 of a failed
 * search. FootPanel is the writing side: it opens a display connection of its own and sets the
 * properties that make a window manager shrink the work area.
 */
#include "work_area_helpers.h"

#include <algorithm>

// Last: X11's macros clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ShellTest {

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << b.width << "x" << b.height << " at " << b.x << "," << b.y;
}

// Shared edges count as inside, so a box equal to the area passes.
bool inside(const Box& area, const Box& b) {
    return b.x >= area.x && b.y >= area.y && b.right() <= area.right() && b.bottom() <= area.bottom();
}

// right() and bottom() lie one past the last pixel, hence the strict comparisons: a box at x 0 of
// width 10 and one at x 10 touch without overlapping, since 10 < 10 is false.
bool overlaps(const Box& a, const Box& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

long cardinal(::Display* d, Window w, const char* property, std::size_t index) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    // The length is in 32-bit units, so at most 16 items arrive and a higher index gives -1. The
    // type is left open because the window manager check holds a window id, not a cardinal.
    if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 16, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && format == 32 && count > index)
        value = reinterpret_cast<long*>(data)[index];
    // Freed outside the test above, since data can be set even when the format or the count is
    // refused.
    if (data) XFree(data);
    return value;
}

bool windowManagerUp(::Display* d) { return cardinal(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", 0) > 0; }

Box workArea(::Display* d) {
    const Window root = DefaultRootWindow(d);
    // The property holds x, y, width and height for each virtual desktop in turn, so items 0 to 3
    // are the first desktop's. If it is missing, all four fields are -1.
    return Box{static_cast<int>(cardinal(d, root, "_NET_WORKAREA", 0)), static_cast<int>(cardinal(d, root, "_NET_WORKAREA", 1)),
               static_cast<int>(cardinal(d, root, "_NET_WORKAREA", 2)), static_cast<int>(cardinal(d, root, "_NET_WORKAREA", 3))};
}

namespace {

// Searches depth first and stops at the first match; depth is how many further levels below the
// children of `under` may be entered.
Window findByTitleUnder(::Display* d, const std::string& name, Window under, int depth) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, under, &root, &parent, &children, &count)) return 0;
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes a{};
        // A window that is not viewable is skipped with all its children, as is one that vanished
        // after the tree was read.
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        Atom type = 0;
        int format = 0;
        unsigned long length = 0, after = 0;
        unsigned char* data = nullptr;
        // 256 units of 32 bits are 1024 bytes; a longer title is read cut short.
        if (XGetWindowProperty(d, children[i], netName, 0, 256, False, AnyPropertyType, &type, &format, &length, &after,
                               &data) == Success &&
            data != nullptr) {
            if (std::string(reinterpret_cast<const char*>(data), length) == name) found = children[i];
            XFree(data);
        }
        // An override-redirect window can match by its own title, but its children are not
        // searched.
        if (found == 0 && depth > 0 && !a.override_redirect) found = findByTitleUnder(d, name, children[i], depth - 1);
    }
    if (children) XFree(children);
    return found;
}

} // namespace

// Depth 1 covers the root's children and their children: a bare window, or one placed directly in
// its frame.
Window findByTitle(::Display* d, const std::string& name) { return findByTitleUnder(d, name, DefaultRootWindow(d), 1); }

// On false, `outer` is left as it was.
bool outerBox(const Desktop& desktop, Window w, Box& outer) {
    Box client;
    if (w == 0 || !desktop.geometry(w, client.x, client.y, client.width, client.height)) return false;
    ::Display* d = desktop.display();
    // An unframed window has no extents, and the -1 for that must become 0 or the box would
    // shrink.
    const long left = std::max(0L, cardinal(d, w, "_NET_FRAME_EXTENTS", 0));
    const long right = std::max(0L, cardinal(d, w, "_NET_FRAME_EXTENTS", 1));
    const long top = std::max(0L, cardinal(d, w, "_NET_FRAME_EXTENTS", 2));
    const long bottom = std::max(0L, cardinal(d, w, "_NET_FRAME_EXTENTS", 3));
    // A client of 400x300 at 100,100 with extents 1, 1, 24, 1 gives 402x325 at 99,76.
    outer = Box{client.x - static_cast<int>(left), client.y - static_cast<int>(top),
                client.width + static_cast<int>(left + right), client.height + static_cast<int>(top + bottom)};
    return true;
}

FootPanel::FootPanel(int height) : m_display(XOpenDisplay(nullptr)) {
    // Without a display m_window stays 0, so ok() reports false.
    if (m_display == nullptr) return;
    const int screen = DefaultScreen(m_display);
    const int width = DisplayWidth(m_display, screen), screenHeight = DisplayHeight(m_display, screen);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x404850;
    m_window = XCreateWindow(m_display, RootWindow(m_display, screen), 0, screenHeight - height,
                             static_cast<unsigned>(width), static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWBackPixel, &attributes);
    XStoreName(m_display, m_window, "Panel");
    // A window manager honours a strut only from a window it manages as a dock.
    const Atom dock = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
    // left, right, top, bottom, then each side's start and end along it.
    const long partial[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1};
    // With height 40 on a screen 1920 wide, the bottom strut is 40 and runs from 0 to 1919; the
    // end is inclusive, hence width - 1.
    XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(partial), 12);
    // The older property is just the first four numbers, for window managers that do not read the
    // partial one.
    XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(partial), 4);
    XSizeHints hints{};
    // Marks position and size as the user's choice, which window managers respect more readily
    // than a program's wish.
    hints.flags = USPosition | USSize;
    hints.x = 0;
    hints.y = screenHeight - height;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(m_display, m_window, &hints);
    // Mapped only after the type, struts and hints are set, because a window manager reads them
    // when it takes the window on.
    XMapWindow(m_display, m_window);
    // Waits until the server has handled the requests, not until the window manager has updated
    // its work area.
    XSync(m_display, False);
}

FootPanel::~FootPanel() {
    if (m_display == nullptr) return;
    // The window goes first, as destroying it needs the open connection.
    if (m_window) XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

} // namespace ShellTest
