// The program as a new user meets it: a fresh home, no tray on the desktop.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include "program_helpers.h"
#include "support/private_x_server.h"

namespace {
using namespace ShellTest;

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why)) GTEST_SKIP() << why;
    }
};

// Waits until the program's main window shows and has the keyboard.
Window menuWindow(Desktop& desktop) {
    Window w = 0;
    waitUntil([&] {
        w = desktop.findWindow("Veltoscope");
        return w != 0 && desktop.focus() == w;
    });
    return w;
}

TEST_F(Startup, WithoutTrayTheMenuShowsAndF10Exits) {
    Sandbox box;
    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    EXPECT_TRUE(box.waitForLog("Menu window opened (no tray on this desktop)"));
    const Window w = menuWindow(desktop);
    ASSERT_NE(w, 0u) << "the in-window menu did not show";
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(desktop.geometry(w, x, y, width, height));
    // Wide enough for its longest entry ("New versions are on the Veltoscope website"), which
    // the usual 420 pixels cut off.
    EXPECT_GT(width, 420);
    EXPECT_LT(width, 1000);
    desktop.keys({"F10"});
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
    const std::string log = box.log();
    // Every worker that reads the core library's data has stopped before the core shuts down.
    const auto lookupStopped = log.find("Snippet processor thread stopped");
    const auto exiting = log.find("Exiting...");
    const auto coreDown = log.find("Core: shut down");
    ASSERT_NE(exiting, std::string::npos) << log;
    ASSERT_NE(lookupStopped, std::string::npos) << log;
    EXPECT_LT(lookupStopped, exiting);
    if (coreDown != std::string::npos) {
        EXPECT_LT(exiting, coreDown);
    }
    // A Linux copy is updated through its package: the updater neither judges, prunes nor checks.
    EXPECT_NE(log.find("Update: not checked; a Linux copy is updated by installing its new package"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Update check"), std::string::npos) << log;
}

// The menu shows at its own size and place and stays there: it is laid out before it shows,
// not shown at an estimate of its height and then shrunk and centred anew in front of the
// learner. The X server's own events tell every size and place the window had once mapped.
TEST_F(Startup, TheMenuShowsAtItsOwnSizeAndDoesNotMoveAfterwards) {
    Desktop desktop;
    ShownPlaces places(desktop);
    Sandbox box;
    box.writeConfig("log_level: debug\n");
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Menu window opened (no tray on this desktop)")) << box.log();
    const Window w = menuWindow(desktop);
    ASSERT_NE(w, 0u) << "the in-window menu did not show";
    ASSERT_TRUE(box.waitForLog("Redraw: still")) << box.log();
    const std::vector<std::string> before = places.otherThanNow(w);
    EXPECT_TRUE(before.empty()) << "the menu showed first at: " << ::testing::PrintToString(before);
    desktop.keys({"F10"});
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// Started where there is no display (a launcher run after the session ended, a terminal over
// ssh): the program says why on the error stream and in its log, and ends with a failure, not
// with success.
TEST_F(Startup, WithoutADisplayTheStartFailsAndSaysWhy) {
    // A display number no server answers on: no socket of that number exists.
    int number = 599;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
    Sandbox box;
    box.addEnvironment({"DISPLAY=:" + std::to_string(number)});
    std::string err;
    EXPECT_EQ(box.run({}, std::chrono::seconds(90), &err), 1) << err;
    EXPECT_NE(err.find("Veltoscope could not create its window"), std::string::npos) << err;
    EXPECT_NE(box.log().find("Platform start refused"), std::string::npos) << box.log();
}

// The X server ends under the running program (the desktop session ended, or the server
// crashed): the program says so in its log and ends once with a failure, with every thread that
// held a connection (the windows, the hotkeys, the clipboard) noticing at about the same time,
// never with a crash on the way out.
TEST_F(Startup, TheXServerEndingUnderItEndsTheProgramOnceAndSaysWhy) {
    // A server of this test's own, so that the test program's display stays up for the others.
    const std::string display = TestSupport::detail::launchPrivateX("1280x800x24");
    ASSERT_FALSE(display.empty()) << "the test's own Xvfb did not come up";
    Sandbox box;
    box.addEnvironment({"DISPLAY=" + display});
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
    TestSupport::detail::stopPrivateX();
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 1) << box.log();
    EXPECT_TRUE(box.waitForLog("X11: the connection to the X server was lost")) << box.log();
    // (A sanitized build reports a crash on the way out, heap memory freed twice, with the same
    // exit code.)
    EXPECT_EQ(box.errorOutput(app).find("Sanitizer"), std::string::npos) << box.errorOutput(app);
}

std::string fileText(const std::string& path);

// Without a tray host and without a notification server (the program gets no session bus), a
// shortcut another program holds is told in the window the program shows at start.
TEST_F(Startup, WithoutTrayOrNotificationsATakenShortcutShowsInTheWindow) {
    Desktop desktop;
    ::Display* d = desktop.display();
    const KeyCode x = XKeysymToKeycode(d, XK_x);
    for (unsigned int lock : {0u, static_cast<unsigned int>(LockMask), static_cast<unsigned int>(Mod2Mask)})
        XGrabKey(d, x, ControlMask | Mod1Mask | lock, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    Sandbox box;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("Tray: no notification service; the notice was: Veltoscope: a keyboard shortcut is unavailable"))
        << box.log();
    ASSERT_TRUE(box.waitForLog(" notice(s) shown")) << box.log();
    const Window w = menuWindow(desktop);
    ASSERT_NE(w, 0u) << "the in-window menu did not show";
    // The notice stands in the window: its title in the theme's warning colour, above the entries.
    auto warmPixels = [&] {
        int wx = 0, wy = 0, width = 0, height = 0;
        if (!desktop.geometry(w, wx, wy, width, height)) return 0;
        const Desktop::Shot shot = desktop.screenshot(wx, wy, width, height);
        if (const char* keep = std::getenv("VELTO_SHOT_DIR")) shot.savePpm(std::string(keep) + "/no_tray_notice.ppm");
        int warm = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x0 = 0; x0 < shot.width; ++x0) {
                int r = 0, g = 0, b = 0;
                shot.pixel(x0, y, r, g, b);
                if (r > 150 && r > b + 60 && g > b + 20) ++warm;
            }
        return warm;
    };
    // Looked at once the menu is laid out for its own size: its last entry placed inside it.
    EXPECT_TRUE(waitUntil([&] {
        int wx = 0, wy = 0, width = 0, height = 0;
        if (!desktop.geometry(w, wx, wy, width, height)) return false;
        const std::string log = box.log();
        const size_t at = log.rfind("Menu window: item ");
        if (at == std::string::npos) return false;
        int id = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (std::sscanf(log.c_str() + at, "Menu window: item %d at %d,%d to %d,%d", &id, &x0, &y0, &x1, &y1) != 5) return false;
        return x1 <= width && y1 <= height && warmPixels() > 20;
    })) << "no warning-coloured title in the settled window\n" << box.log();
    // The desktop entry the program wrote names its icon, installed in the icon theme.
    const std::string share = box.root() + "/home/.local/share";
    const std::string entry = fileText(share + "/applications/io.veltoscope.Veltoscope.desktop");
    EXPECT_NE(entry.find("\nIcon=io.veltoscope.Veltoscope\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nStartupWMClass=io.veltoscope.Veltoscope\n"), std::string::npos) << entry;
    for (const char* size : {"16x16", "32x32", "48x48", "256x256"})
        EXPECT_FALSE(fileText(share + "/icons/hicolor/" + size + "/apps/io.veltoscope.Veltoscope.png").empty()) << size;
    desktop.keys({"F10"});
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A start that changes no setting leaves the settings file as the user wrote it.
TEST_F(Startup, AStartThatChangesNothingKeepsTheSettingsFile) {
    Sandbox box;
    Desktop desktop;
    auto runOnce = [&] {
        const pid_t app = box.start();
        ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
        ASSERT_NE(menuWindow(desktop), 0u);
        desktop.keys({"F10"});
        EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
    };
    runOnce();   // the first start records the version it showed
    const std::string mine = fileText(box.configPath()) + "# kept by hand\n";
    box.writeConfig(mine);
    runOnce();
    EXPECT_EQ(fileText(box.configPath()), mine);
}

TEST_F(Startup, WhatTheProgramCreatesOnlyItsUserCanRead) {
    namespace fs = std::filesystem;
    Sandbox box;
    const fs::path home = fs::path(box.root()) / "home";
    std::set<fs::path> before;
    for (const auto& entry : fs::recursive_directory_iterator(home)) before.insert(entry.path());
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
    bool logSeen = false;
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        if (before.count(entry.path())) continue; // made by the test, left as it was
        // The desktop entry and the icon are for the desktop to read, not the program's data.
        if (entry.path().parent_path().filename() == "applications") continue;
        if (entry.path().string().find("/icons/hicolor/") != std::string::npos && entry.path().extension() == ".png") continue;
        struct stat st {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u) << entry.path() << " has mode " << std::oct << (st.st_mode & 07777);
        logSeen = logSeen || entry.path() == fs::path(box.logPath());
    }
    EXPECT_TRUE(logSeen);
}

TEST_F(Startup, ADamagedSettingsFileIsReportedInTheLogAndOnScreen) {
    Sandbox box;
    Desktop desktop;
    box.writeConfig("ocr: [this list is never closed\n");
    const pid_t app = box.start();
    // The screen: the program's window opens with the notice above its entries. (The damaged
    // file's debug log level is not read: only information and above reach the log.)
    ASSERT_TRUE(box.waitForLog("Menu window: notice shown: The settings file could not be read")) << box.log();
    // The log file: written before the program had its log open, the damage is logged again.
    EXPECT_TRUE(box.waitForLog("Settings: " + box.configPath() + " is damaged")) << box.log();
    EXPECT_NE(menuWindow(desktop), 0u);
    desktop.keys({"F10"});
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// A downloaded corpus that arrives damaged is refused at the start; the learner, who waited for
// it, is told on screen, and the dictionaries installed before stay in use.
TEST_F(Startup, ARefusedDownloadedCorpusIsShownOnScreen) {
    Sandbox box;
    Desktop desktop;
    const std::uintmax_t goodSize = std::filesystem::file_size(box.databasePath());
    std::ofstream(box.databasePath() + ".staged") << "not a database, cut off in the download";
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Menu window: notice shown: The downloaded dictionaries could not be installed")) << box.log();
    EXPECT_TRUE(box.waitForLog("the staged corpus was damaged and is deleted")) << box.log();
    EXPECT_NE(menuWindow(desktop), 0u);
    EXPECT_FALSE(std::filesystem::exists(box.databasePath() + ".staged"));
    EXPECT_EQ(std::filesystem::file_size(box.databasePath()), goodSize);
    desktop.keys({"F10"});
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

} // namespace
