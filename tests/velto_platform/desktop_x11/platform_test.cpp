/*
 * Checks how the platform layer starts, reports its session, turns outside requests into quit
 * events, and shuts down. Signals and window messages become events in a shared queue, and the
 * tests drain it to count exactly how many arrived. The fixture works on a platform that has
 * started, while the PlatformStart tests need a process where no start has succeeded yet. Those
 * two also change environment variables for the rest of their process.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "velto_platform/common/platform.h"
#include "velto_platform/linux/x11_platform.h"
#include "x11_test_helpers.h"

using namespace Velto::Platform;

namespace {

// Empties the queue and discards events of other kinds, so a second call in a row gives 0 unless
// something new was posted.
int countQuits() {
    int quits = 0;
    Event event;
    while (nextEvent(event)) quits += std::holds_alternative<QuitRequested>(event) ? 1 : 0;
    return quits;
}

struct StartedPlatform : ::testing::Test {
    void SetUp() override {
        VELTO_REQUIRE_X();
        ASSERT_TRUE(VeltoTest::ensurePlatform());
        // Leftovers from starting up must not be counted by a test.
        clearEvents();
    }
};

} // namespace

TEST_F(StartedPlatform, ProfileIsALinuxX11SessionWithAHiddenWindow) {
    const SessionProfile& profile = session();
    EXPECT_EQ(profile.os, 1);
    // An X11 session is 1 here; the refused Wayland start further down reports 2.
    EXPECT_EQ(profile.session, 1);
    EXPECT_FALSE(profile.xwayland);
    EXPECT_TRUE(profile.monitors.empty());
    EXPECT_EQ(profile.japaneseVoices, 0);
    EXPECT_NE(X11::connection(), nullptr);
    EXPECT_NE(X11::messageWindow(), static_cast<Window>(None));

    // Never shown.
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(X11::connection(), X11::messageWindow(), &attributes));
    EXPECT_EQ(attributes.map_state, IsUnmapped);

    // A second init() fails without a code and must leave the running platform as it is.
    const InitResult again = init(Options{"Veltoscope", true});
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.code, "");
    EXPECT_EQ(again.detail, "the message window already exists");
}

TEST_F(StartedPlatform, SignalsBetweenTwoPumpsGiveOneQuitRequest) {
    pump();
    EXPECT_EQ(countQuits(), 0);
    // raise() returns after the handler has run, so both signals are recorded before the next
    // line. The queue must still be empty then, as the event is posted by pump() later, and the
    // two signals merge into one.
    std::raise(SIGINT);
    std::raise(SIGTERM);
    EXPECT_EQ(pendingEvents(), 0u) << "the handler itself posts nothing";
    pump();
    EXPECT_EQ(countQuits(), 1);
    pump();
    EXPECT_EQ(countQuits(), 0);
    // A later signal counts again, which shows that the pump cleared the record of the earlier
    // ones.
    std::raise(SIGTERM);
    pump();
    EXPECT_EQ(countQuits(), 1);
}

TEST_F(StartedPlatform, ACloseRequestToTheHiddenWindowAsksToQuit) {
    VeltoTest::Client other;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = X11::messageWindow();
    // Atoms belong to the server, so the numbers interned on this connection mean the same to the
    // platform's own.
    event.xclient.message_type = XInternAtom(other.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(other.display, "WM_DELETE_WINDOW", False));
    // With an empty event mask X delivers the event to the client that created the window,
    // whatever events it selected.
    XSendEvent(other.display, X11::messageWindow(), False, NoEventMask, &event);
    XSync(other.display, False);
    QuitRequested quit;
    EXPECT_TRUE(VeltoTest::nextEventOf(quit));
    EXPECT_EQ(countQuits(), 0) << "exactly one";
}

TEST_F(StartedPlatform, ShutdownRunsTheHooksOfTheServicesAndKeepsTheQueue) {
    int ran = 0;
    X11::addShutdownHook([&] { ++ran; });
    // Posted before shutdown() and never read, so the count of 1 below shows that the queue was
    // not cleared.
    post(TrayCommand{2});
    shutdown();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(pendingEvents(), 1u);
    EXPECT_NE(X11::connection(), nullptr) << "the window lives to process exit";
}

TEST(PlatformStart, WaylandWithoutXWaylandIsRefused) {
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    unsetenv("DISPLAY");
    // With the session type unset, WAYLAND_DISPLAY is what remains to mark this as Wayland, and
    // the missing DISPLAY means no XWayland.
    unsetenv("XDG_SESSION_TYPE");
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    const InitResult result = init(Options{"Veltoscope", true});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.code, "no-xwayland");
    EXPECT_EQ(result.detail,
              "this Wayland session has no XWayland (DISPLAY is not set). Veltoscope places its windows over other "
              "applications through XWayland; turn it on in the desktop's settings or install the xwayland package, "
              "then log in again.");
    // The session profile is filled in even though the start was refused, so a caller can still
    // report what was found.
    EXPECT_EQ(session().os, 1);
    EXPECT_EQ(session().session, 2);
    EXPECT_EQ(session().desktop, "GNOME");
    EXPECT_EQ(X11::connection(), nullptr);
}

TEST(PlatformStart, NoXServerFailsWithoutACode) {
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_SESSION_TYPE");
    setenv("DISPLAY", ":1999", 1);
    const InitResult result = init(Options{"Veltoscope", true});
    EXPECT_FALSE(result.ok);
    // An empty code sets this plain failure apart from the refusal above, which has one.
    EXPECT_EQ(result.code, "");
    EXPECT_EQ(result.detail, "the X display \":1999\" could not be opened");
    EXPECT_EQ(session().os, 1);
    EXPECT_EQ(X11::messageWindow(), static_cast<Window>(None));
    shutdown();   // before a successful start: nothing to undo
    pump();
}
