// Taking the program's windows off a desktop without a compositing manager: the server clears
// what they uncover at once, and the wait ends only when the program that owns the window below
// has drawn there itself, never at the server's clear.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include <poll.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "velto_platform/common/overlay.h"
#include "x11_test_helpers.h"

using namespace Velto::Platform;
using VeltoTest::Client;

namespace {

constexpr int kLeft = 200, kTop = 150, kWidth = 320, kHeight = 120;

// A strip of the other window that its program draws again and again, as a clock ticks: across
// the lower part of what our window covers.
constexpr int kTickTop = 76, kTickHeight = 8;

// Another program's window, white where the server clears it; its program answers an exposure
// by drawing it black a little later, or never; with `ticks`, it also draws a strip of it black
// every 20 ms, whatever is shown.
class OtherProgramWindow {
public:
    explicit OtherProgramWindow(bool draws, bool ticks = false)
        : m_draws(draws), m_ticks(ticks), m_display(XOpenDisplay(nullptr)) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = WhitePixel(m_display, DefaultScreen(m_display));
        attributes.event_mask = ExposureMask;
        m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), kLeft, kTop, kWidth, kHeight, 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
        m_thread = std::thread([this] { serve(); });
    }
    ~OtherProgramWindow() {
        m_stop = true;
        m_thread.join();
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }

private:
    void serve() {
        GC gc = XCreateGC(m_display, m_window, 0, nullptr);
        XSetForeground(m_display, gc, BlackPixel(m_display, DefaultScreen(m_display)));
        while (!m_stop.load()) {
            bool exposed = false;
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                exposed = exposed || event.type == Expose;
            }
            if (exposed && m_draws) {
                // A program that takes its time (a web browser does).
                const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
                while (std::chrono::steady_clock::now() < due) tick(gc);
                XFillRectangle(m_display, m_window, gc, 0, 0, kWidth, kHeight);
                XSync(m_display, False);
            }
            tick(gc);
        }
        XFreeGC(m_display, gc);
    }
    // The strip drawn when ticking, then a wait of 20 ms (or 10 ms for events when not ticking).
    void tick(GC gc) {
        if (m_ticks) {
            XFillRectangle(m_display, m_window, gc, 0, kTickTop, kWidth, kTickHeight);
            XSync(m_display, False);
        }
        pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
        poll(&connection, 1, m_ticks ? 20 : 10);
    }

    bool m_draws;
    bool m_ticks;
    ::Display* m_display;
    Window m_window = None;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A window of this process (its _NET_WM_PID says so) standing over the other one.
Window ownWindowOver(Client& client) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x3080C0;
    const Window window = XCreateWindow(client.display, client.root(), kLeft + 40, kTop + 20, kWidth - 80,
                                        kHeight - 40, 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWOverrideRedirect | CWBackPixel, &attributes);
    const long pid = static_cast<long>(getpid());
    XChangeProperty(client.display, window, XInternAtom(client.display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapRaised(client.display, window);
    XSync(client.display, False);
    return window;
}

unsigned long pixelAt(Client& client, int x, int y) {
    XImage* image = XGetImage(client.display, client.root(), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return ~0UL;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

struct Case {
    const char* name;
    bool belowDraws;
    int limitMs;
    bool drawnInTime;
    unsigned long shown;   // in the middle of the uncovered area once the call returns
    bool belowTicks = false;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class OwnWindowsDown : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        VELTO_REQUIRE_X();
        ASSERT_TRUE(VeltoTest::ensurePlatform());
    }
};

TEST_P(OwnWindowsDown, TheWaitEndsAtTheOwnersDrawingNotAtTheServersClear) {
    const Case& c = GetParam();
    Client client;
    ASSERT_NE(client.display, nullptr);
    OtherProgramWindow other(c.belowDraws, c.belowTicks);
    // Its first exposure answered (or not), before ours covers it.
    const int midX = kLeft + kWidth / 2, midY = kTop + kHeight / 2;
    ASSERT_TRUE(VeltoTest::waitUntil([&] { return pixelAt(client, midX, midY) == (c.belowDraws ? 0UL : 0xFFFFFFUL); }));
    const Window own = ownWindowOver(client);
    ASSERT_NE(pixelAt(client, midX, midY), c.shown) << "our window does not cover the other one";

    EXPECT_EQ(Overlay::takeOwnWindowsDown(c.limitMs), c.drawnInTime);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(client.display, own, &attributes));
    EXPECT_NE(attributes.map_state, IsViewable) << "our window is still on the screen";
    EXPECT_EQ(pixelAt(client, midX, midY), c.shown);
    XDestroyWindow(client.display, own);
    XSync(client.display, False);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnWindowsDown,
    ::testing::Values(
        // The server's white clear alone is no drawing: the wait runs to its limit.
        Case{"TheWindowBelowNeverDraws", false, 400, false, 0xFFFFFF},
        // Its program's black, however late, is.
        Case{"TheWindowBelowDrawsLate", true, 20000, true, 0x000000},
        // A strip it keeps drawing meanwhile is not the rest of what ours covered.
        Case{"TheWindowBelowTicksInAStripAndDrawsTheRestLate", true, 20000, true, 0x000000, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
