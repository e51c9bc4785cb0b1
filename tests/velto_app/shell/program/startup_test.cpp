// The program as a new user meets it: a fresh home, no tray on the desktop.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "program_helpers.h"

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
    EXPECT_NE(box.log().find("Menu window opened (no tray on this desktop)"), std::string::npos);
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
    if (coreDown != std::string::npos) EXPECT_LT(exiting, coreDown);
    // A Linux copy is updated through its package: the updater neither judges, prunes nor checks.
    EXPECT_NE(log.find("Update: not checked; a Linux copy is updated by installing its new package"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Update check"), std::string::npos) << log;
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
        // The desktop entry is for the desktop to read, not the program's data.
        if (entry.path().parent_path().filename() == "applications") continue;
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
    EXPECT_NE(box.log().find("Settings: " + box.configPath() + " is damaged"), std::string::npos) << box.log();
    EXPECT_NE(menuWindow(desktop), 0u);
    desktop.keys({"F10"});
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

} // namespace
