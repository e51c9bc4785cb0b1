/*
 * Drives the global hotkey service against a live X server: a test binds combinations under
 * numeric ids, a second X connection taps keys, and the ids are read back from the platform's
 * event queue. A press that must do nothing is followed by one that must work, so the next id read
 * shows whether the first slipped through. Whether a combination is really held or released is
 * asked of the server, by trying to grab it from the second connection. A stopped service does not
 * start again, and the fixture stops it after each test, so the fixture's tests need a process
 * each.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <X11/keysym.h>

#include "velto_platform/common/hotkeys.h"
#include "velto_platform/common/refusal.h"
#include "velto_platform/linux/x11_errors.h"
#include "x11_test_helpers.h"

using namespace Velto::Platform;
using VeltoTest::Client;

namespace {

// The result is dereferenced unchecked, so the text must be a combination that parseCombo()
// accepts.
Combo parsed(const char* text) { return *parseCombo(text); }

// The id of the next hotkey press that reaches the queue, or -1 when none comes.
int nextHotkeyId() {
    // Both fields start at -1, so the check of reserved below proves that the event itself carried
    // 0.
    HotkeyPressed pressed{-1, -1};
    if (!VeltoTest::nextEventOf(pressed)) return -1;
    EXPECT_EQ(pressed.reserved, 0);
    return pressed.id;
}

// Whether another client can grab the combination now (every lock state included).
bool freeForOthers(Client& client, unsigned long keysym, unsigned int mods) {
    // A refused XGrabKey is reported as an asynchronous X error, and Xlib's default handler would
    // end the process. The trap collects it instead.
    X11::ErrorTrap trap(client.display);
    // X matches a grab on the exact modifier state, so Ctrl+Alt with Caps Lock on is a different
    // grab from plain Ctrl+Alt. One conflict among the three is enough to make the combination
    // count as taken.
    for (unsigned int lock : {0u, static_cast<unsigned int>(LockMask), static_cast<unsigned int>(Mod2Mask)})
        XGrabKey(client.display, client.keycode(keysym), mods | lock, client.root(), False, GrabModeAsync,
                 GrabModeAsync);
    // The grabs are still buffered or in flight here. The result must be read after this round
    // trip and before the ungrabs.
    const bool free = trap.sync() == Success;
    // The probe gives back what it took, or it would itself block a later bind of the same
    // combination.
    for (unsigned int lock : {0u, static_cast<unsigned int>(LockMask), static_cast<unsigned int>(Mod2Mask)})
        XUngrabKey(client.display, client.keycode(keysym), mods | lock, client.root());
    XSync(client.display, False);
    return free;
}

struct HotkeysTest : ::testing::Test {
    void SetUp() override {
        // This comes before anything that opens a display, since the rest of the fixture needs a
        // server.
        VELTO_REQUIRE_X();
        clearEvents();
        Hotkeys::start();
        // The state is read right after start() with no waiting, so start() must have settled it
        // by the time it returns.
        ASSERT_EQ(Hotkeys::state(), ServiceState::Ready);
        ASSERT_NE(client.emplace().display, nullptr);
    }
    // The listener reads its connection on its own thread: end it before the X server goes.
    void TearDown() override { Hotkeys::stop(); }
    // Empty until SetUp has started the service, so constructing the fixture opens no connection.
    std::optional<Client> client;
};

} // namespace

// Needs a process in which the service was never started. The failed bind leaves lastRefusal()
// empty, because it is no refusal of the combination itself.
TEST(HotkeysBeforeStart, BindFailsAndKeepsTheLastRefusal) {
    VELTO_REQUIRE_X();
    EXPECT_EQ(Hotkeys::state(), ServiceState::Unavailable);
    EXPECT_FALSE(Hotkeys::bind(1, parsed("Ctrl+Alt+X")));
    EXPECT_EQ(Hotkeys::lastRefusal(), "");
    Hotkeys::stop();   // never started: returns at once
    EXPECT_EQ(Hotkeys::state(), ServiceState::Unavailable);
}

TEST_F(HotkeysTest, APressArrivesOnceWithItsId) {
    ASSERT_TRUE(Hotkeys::bind(1, parsed("Ctrl+Alt+X")));
    ASSERT_TRUE(Hotkeys::bind(3, parsed("Ctrl+Alt+S")));
    ASSERT_TRUE(Hotkeys::bind(4, parsed("Win+F1")));
    ASSERT_TRUE(Hotkeys::bind(5, parsed("Shift+7")));
    client->tap({XK_Control_L, XK_Alt_L, XK_x});
    client->tap({XK_Control_L, XK_Alt_L, XK_s});
    client->tap({XK_x});                       // without its modifiers: not a hotkey
    client->tap({XK_Super_L, XK_F1});
    client->tap({XK_Shift_L, XK_7});
    // Reading starts after the last tap, so the queue must also have kept the order of the
    // presses.
    EXPECT_EQ(nextHotkeyId(), 1);
    // Each next combination's event comes next: every press gave exactly one event.
    EXPECT_EQ(nextHotkeyId(), 3);
    EXPECT_EQ(nextHotkeyId(), 4);
    EXPECT_EQ(nextHotkeyId(), 5);
}

// The first press comes with both locks on, the second with Num Lock alone, because Caps Lock is
// tapped again in between. The last tap of Num Lock puts the server's lock state back for whoever
// uses it next.
TEST_F(HotkeysTest, CapsLockAndNumLockDoNotStopAHotkey) {
    ASSERT_TRUE(Hotkeys::bind(5, parsed("Ctrl+Alt+W")));
    ASSERT_TRUE(Hotkeys::bind(4, parsed("Ctrl+Alt+G")));
    client->tap({XK_Caps_Lock});
    client->tap({XK_Num_Lock});
    client->tap({XK_Control_L, XK_Alt_L, XK_w});
    client->tap({XK_Caps_Lock});
    client->tap({XK_Control_L, XK_Alt_L, XK_g});
    client->tap({XK_Num_Lock});
    EXPECT_EQ(nextHotkeyId(), 5);
    EXPECT_EQ(nextHotkeyId(), 4);
}

TEST_F(HotkeysTest, ACombinationHeldByAnotherClientIsShortcutTaken) {
    const unsigned int mods = ControlMask | Mod1Mask;
    XGrabKey(client->display, client->keycode(XK_g), mods, client->root(), False, GrabModeAsync, GrabModeAsync);
    // The grab must have reached the server before the service asks for the same keys on its own
    // connection. Without the round trip the two requests could arrive in either order.
    XSync(client->display, False);

    EXPECT_FALSE(Hotkeys::bind(4, parsed("Ctrl+Alt+G")));
    // Kept as a copy for the last check, which compares it with lastRefusal() after a bind that
    // succeeded.
    const std::string refusal = Hotkeys::lastRefusal();
    const auto [code, reason] = Refusal::splitReason(refusal);
    EXPECT_EQ(code, "shortcut-taken");
    EXPECT_NE(reason.find("Ctrl+Alt+G"), std::string_view::npos) << refusal;

    // A refused bind holds nothing: once the other client lets go, the same combination works.
    XUngrabKey(client->display, client->keycode(XK_g), mods, client->root());
    XSync(client->display, False);
    ASSERT_TRUE(Hotkeys::bind(4, parsed("Ctrl+Alt+G")));
    client->tap({XK_Control_L, XK_Alt_L, XK_g});
    EXPECT_EQ(nextHotkeyId(), 4);
    EXPECT_EQ(Hotkeys::lastRefusal(), refusal) << "a success keeps the last refusal";
}

TEST_F(HotkeysTest, RebindingAnIdReplacesItsCombination) {
    ASSERT_TRUE(Hotkeys::bind(1, parsed("Ctrl+Alt+1")));
    ASSERT_TRUE(Hotkeys::bind(1, parsed("Ctrl+Alt+2")));
    // Both combinations carry id 1, so the event alone cannot tell which of them fired. The two
    // grab probes below decide it: 1 must be free again and 2 still held.
    client->tap({XK_Control_L, XK_Alt_L, XK_1});
    client->tap({XK_Control_L, XK_Alt_L, XK_2});
    EXPECT_EQ(nextHotkeyId(), 1);
    EXPECT_TRUE(freeForOthers(*client, XK_1, ControlMask | Mod1Mask)) << "the old combination was let go";
    EXPECT_FALSE(freeForOthers(*client, XK_2, ControlMask | Mod1Mask));
}

TEST_F(HotkeysTest, OneCombinationCannotServeTwoIds) {
    ASSERT_TRUE(Hotkeys::bind(1, parsed("Ctrl+Shift+F12")));
    // The same combination in another spelling: case does not matter and "control" means Ctrl. The
    // holder is the service itself this time, yet the refusal has the same code as for a foreign
    // client.
    EXPECT_FALSE(Hotkeys::bind(3, parsed("control+shift+f12")));
    EXPECT_EQ(Refusal::splitReason(Hotkeys::lastRefusal()).first, "shortcut-taken");
    client->tap({XK_Control_L, XK_Shift_L, XK_F12});
    EXPECT_EQ(nextHotkeyId(), 1);
}

TEST_F(HotkeysTest, RefusalsThatNeverReachTheServer) {
    // Built by hand to carry a key value with no X11 counterpart. The refusal quotes the
    // combination's own text, "Ctrl+Odd", unchanged.
    EXPECT_FALSE(Hotkeys::bind(2, Combo{kModCtrl, static_cast<Key>(600), "Ctrl+Odd"}));
    EXPECT_EQ(Hotkeys::lastRefusal(), "shortcut-refused: no X11 key for 'Ctrl+Odd'");
    Hotkeys::unbind(42);   // never bound: nothing happens
    EXPECT_EQ(Hotkeys::state(), ServiceState::Ready);
}

TEST_F(HotkeysTest, DismissHotkeyIsPlainEscapeWhileActive) {
    Hotkeys::setDismissActive(true, 6);
    ASSERT_TRUE(Hotkeys::bind(1, parsed("Ctrl+Alt+X")));
    client->tap({XK_Escape});
    EXPECT_EQ(nextHotkeyId(), 6);
    Hotkeys::setDismissActive(false, 6);
    // If this Escape were still grabbed, id 6 would come out of the queue ahead of the 1 expected
    // below.
    client->tap({XK_Escape});
    client->tap({XK_Control_L, XK_Alt_L, XK_x});
    EXPECT_EQ(nextHotkeyId(), 1) << "Escape no longer reaches the program";
    EXPECT_TRUE(freeForOthers(*client, XK_Escape, 0));
}

TEST_F(HotkeysTest, StopEndsTheListenerForGood) {
    ASSERT_TRUE(Hotkeys::bind(1, parsed("Ctrl+Alt+X")));
    Hotkeys::stop();
    EXPECT_EQ(Hotkeys::state(), ServiceState::Unavailable);
    // A start after a stop is accepted silently but changes nothing, and binding keeps failing.
    Hotkeys::start();
    EXPECT_EQ(Hotkeys::state(), ServiceState::Unavailable);
    EXPECT_FALSE(Hotkeys::bind(1, parsed("Ctrl+Alt+X")));
    EXPECT_TRUE(freeForOthers(*client, XK_x, ControlMask | Mod1Mask)) << "the listener let go on its way out";
}

TEST(HotkeysWithoutX, StartReturnsAndTheServiceIsUnavailable) {
    // Must be set before start(), which connects to the display named here. The change lasts for
    // the rest of the process.
    setenv("DISPLAY", ":1999", 1);
    Hotkeys::start();   // returns although the listener could not reach the desktop
    EXPECT_EQ(Hotkeys::state(), ServiceState::Unavailable);
    EXPECT_FALSE(Hotkeys::bind(1, parsed("Ctrl+Alt+X")));
    Hotkeys::stop();
}
