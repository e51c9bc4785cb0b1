/*
 * Shows text in a window that a background thread redraws a fixed delay after the X server reports
 * it exposed. The constructor prepares the canvas once, maps the window and starts the thread;
 * serve() turns Expose events into a deadline and calls paint() when it passes. One thread at a
 * time uses the X connection: the constructor's until the thread starts, then that thread until
 * the destructor has joined it.
 */
#include "late_window_helpers.h"

#include <chrono>

#include <poll.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "program_helpers.h"

namespace ShellTest {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRepaintDelay = std::chrono::milliseconds(200);

} // namespace

LateTextWindow::LateTextWindow(const std::string& text, int x, int y, int width, int height, int pixelSize)
    : m_canvas(textCanvas(text, width, height, pixelSize)), m_width(width), m_height(height),
      m_display(XOpenDisplay(nullptr)) {
    // On either failure m_window stays 0, so ok() is false and no thread starts; the destructor
    // still closes a display that did open.
    if (m_display == nullptr || m_canvas.empty()) return;
    const int screen = DefaultScreen(m_display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // The server clears what is uncovered to white at once; the text comes later.
    attributes.background_pixel = WhitePixel(m_display, screen);
    attributes.event_mask = ExposureMask;
    m_window = XCreateWindow(m_display, RootWindow(m_display, screen), x, y, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), 0, 24, InputOutput, DefaultVisual(m_display, screen),
                             CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XStoreName(m_display, m_window, "Japanese text, drawn late");
    XMapRaised(m_display, m_window);
    XSync(m_display, False);
    m_thread = std::thread([this] { serve(); });
}

LateTextWindow::~LateTextWindow() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_display == nullptr) return;
    if (m_window) XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

void LateTextWindow::paint() {
    const int screen = DefaultScreen(m_display);
    XImage* image = XCreateImage(m_display, DefaultVisual(m_display, screen), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(m_canvas.data()), static_cast<unsigned>(m_width),
                                 static_cast<unsigned>(m_height), 32, 0);
    GC gc = XCreateGC(m_display, m_window, 0, nullptr);
    XPutImage(m_display, m_window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(m_width),
              static_cast<unsigned>(m_height));
    // XDestroyImage frees whatever data still points to, which must not be the vector's storage.
    image->data = nullptr;   // the canvas is ours
    XDestroyImage(image);
    XFreeGC(m_display, gc);
    // Xlib sends a picture this size in strips, one request each: the paint is counted once the
    // server has drawn them all, so that a screenshot taken after the count shows the whole text.
    XSync(m_display, False);
    ++m_paints;
}

void LateTextWindow::serve() {
    bool due = false;
    Clock::time_point paintAt = Clock::now();
    pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
    while (!m_stop.load()) {
        // Drained before poll(): events Xlib has already read into its queue no longer make the
        // socket readable.
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            // Further exposures do not move the deadline: with events at 0 and 150 ms, one paint
            // comes at about 200 ms.
            if (event.type == Expose && !due) {
                due = true;
                paintAt = Clock::now() + kRepaintDelay;
            }
        }
        if (due && Clock::now() >= paintAt) {
            due = false;
            paint();
        }
        // The 10 ms limit lets the loop notice m_stop and a due paint without any X event.
        poll(&connection, 1, 10);
    }
}

} // namespace ShellTest
