// Platform events reach the right handler, and the Watch lock remembers lock and unlock.
#include <gtest/gtest.h>

#include "velto_app/app/app_state.h"
#include "velto_app/shell/menu_window.h"
#include "velto_app/shell/platform_events.h"
#include "velto_app/ui_text/log_capture.h"
#include "velto_app/app/watch_lock.h"

// The log capture of the interface-text tests, shared rather than copied.
#include "velto_app/ui_text/log_capture_helpers.cpp"

namespace {
using namespace Velto::Platform;

// The mode and the running flag are globals of the whole process, so they are put back for
// whichever test comes next. The Watch lock is not reset here; the lock test has to leave it
// unlocked itself.
class Events : public ::testing::Test {
protected:
    void TearDown() override {
        veltoCurrentMode = 0;
        isAppRunning = true;
    }
};

TEST_F(Events, InstanceCommandsAndQuitRequests) {
    struct Case {
        Event event;
        int mode;
        bool running;
    };
    // Command words match by exact case: "quit" ends the run, while "Quit" changes neither global.
    // Of the tray commands, 4 ends the run and 3 leaves both as they were.
    const Case cases[] = {
        {InstanceCommand{"menu", {}}, 12, true},
        {InstanceCommand{"quit", {}}, 0, false},
        {InstanceCommand{"Quit", {}}, 0, true},
        {InstanceCommand{"activate", {}}, 12, true},   // no tray icon: the menu stands in for it
        {QuitRequested{}, 0, false},
        {HotkeyPressed{4, 0}, 6, true},
        {TrayCommand{4}, 0, false},
        {TrayCommand{3}, 0, true},
    };
    for (const Case& c : cases) {
        // Reset for each row, since a row that quits would otherwise leave isAppRunning false for
        // the next.
        veltoCurrentMode = 0;
        isAppRunning = true;
        handlePlatformEvent(c.event);
        EXPECT_EQ(veltoCurrentMode.load(), c.mode) << c.event.index();
        EXPECT_EQ(isAppRunning.load(), c.running) << c.event.index();
    }
}

TEST_F(Events, AReadyServiceIsOnlyLogged) {
    LogCapture log;
    handlePlatformEvent(ServiceStateChanged{"Hotkeys", ServiceState::Ready, "all bound"});
    EXPECT_EQ(log.count("Platform: Hotkeys changed state: all bound"), 1);
    EXPECT_EQ(veltoCurrentMode.load(), 0);
}

TEST_F(Events, WatchLockLogsEachChangeOnceAndLeavesOneLook) {
    LogCapture log;
    handlePlatformEvent(SessionLocked{});
    // A repeated lock must add no second log line.
    handlePlatformEvent(SessionLocked{});
    EXPECT_EQ(log.count("Session: locked"), 1);
    EXPECT_TRUE(watchPausedForLock());
    // No look is handed out while the session is locked.
    EXPECT_FALSE(takeWatchLookNow());
    veltoCurrentMode = 9;
    handlePlatformEvent(SessionUnlocked{});
    EXPECT_EQ(log.count("Session: unlocked, Watch resumed"), 1);
    EXPECT_FALSE(watchPausedForLock());
    // Taking the look uses it up: the first call after the unlock gets it, the second gets
    // nothing.
    EXPECT_TRUE(takeWatchLookNow());
    EXPECT_FALSE(takeWatchLookNow());
}

} // namespace
