/*
 * Takes the window manager's role on the X display, announces itself on the root window and then
 * answers map and configure requests until the object ends. The constructor does the claim and the
 * marks on the caller's thread and only then starts serve(). From there the connection belongs to
 * that thread until the destructor has joined it, so the two never use it at once. m_check is set
 * only after a successful claim and decides whether there are marks to take down.
 */
#include "bare_window_manager_helpers.h"

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ShellTest {
namespace {

// Global because Xlib's error handler is a plain function, set for the whole process, with no
// object passed to it.
bool g_refused = false;

// Returning lets the program go on; Xlib's default handler would end it.
int noteRefusal(::Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess) g_refused = true;
    return 0;
}

} // namespace

BareWindowManager::BareWindowManager() : m_display(XOpenDisplay(nullptr)) {
    if (m_display == nullptr) return;
    const Window root = DefaultRootWindow(m_display);
    // Only one client may redirect the root's children: a refusal means another manager runs.
    // The handler stays: a window gone before its request is served is no error here.
    g_refused = false;
    XSetErrorHandler(&noteRefusal);
    XSelectInput(m_display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    // Errors arrive asynchronously: without this round trip a refusal could come after g_refused
    // is read.
    XSync(m_display, False);
    // m_check is still 0 here, so ok() is false, no thread starts and the destructor only closes
    // the connection.
    if (g_refused) return;
    // The marks by which a program knows that a manager following the desktop conventions runs.
    const Atom check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom supported = XInternAtom(m_display, "_NET_SUPPORTED", False);
    const Atom active = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    const Window marker = XCreateSimpleWindow(m_display, root, -10, -10, 1, 1, 0, 0, 0);
    // The convention wants the mark on the marker as well as on the root, both naming the marker,
    // so that a leftover of a dead manager can be told from a live one.
    XChangeProperty(m_display, marker, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&marker), 1);
    XChangeProperty(m_display, root, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&marker), 1);
    const Atom list[] = {check, active};
    XChangeProperty(m_display, root, supported, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list), 2);
    // The marks have reached the server before the constructor returns, so a program started next
    // finds them.
    XSync(m_display, False);
    m_check = marker;
    m_thread = std::thread([this] { serve(); });
}

BareWindowManager::~BareWindowManager() {
    m_stop = true;
    // Joined before the display is touched again; the thread sees m_stop after at most one short
    // poll.
    if (m_thread.joinable()) m_thread.join();
    if (m_display == nullptr) return;
    if (m_check != 0) {
        const Window root = DefaultRootWindow(m_display);
        XDeleteProperty(m_display, root, XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False));
        XDeleteProperty(m_display, root, XInternAtom(m_display, "_NET_SUPPORTED", False));
        XDestroyWindow(m_display, m_check);
    }
    XCloseDisplay(m_display);
}

void BareWindowManager::serve() {
    const Atom active = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
    while (!m_stop.load()) {
        // Emptied before polling: events Xlib has already read into its queue would not wake the
        // poll.
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == MapRequest) {
                XMapWindow(m_display, event.xmaprequest.window);
            } else if (event.type == ConfigureRequest) {
                const XConfigureRequestEvent& asked = event.xconfigurerequest;
                XWindowChanges changes{};
                changes.x = asked.x;
                changes.y = asked.y;
                changes.width = asked.width;
                changes.height = asked.height;
                changes.border_width = asked.border_width;
                changes.sibling = asked.above;
                changes.stack_mode = asked.detail;
                // The mask tells which of the copied fields the client really asked for; the
                // server ignores the rest.
                XConfigureWindow(m_display, asked.window, static_cast<unsigned>(asked.value_mask), &changes);
            } else if (event.type == ClientMessage && event.xclient.message_type == active) {
                ++m_focusRequests;
            }
        }
        XFlush(m_display);
        poll(&connection, 1, 10);
    }
}

} // namespace ShellTest
