// With a tray host on the desktop the program lives in the tray: no menu window at start, the
// icon docked in the host, and the tooltip saying what the text recognition is doing.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "program_helpers.h"

namespace {
using namespace ShellTest;

class Tray : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why)) GTEST_SKIP() << why;
        if (system("command -v trayer >/dev/null 2>&1") != 0) GTEST_SKIP() << "trayer is not installed";
    }
};

bool trayHostReady(Desktop& desktop) {
    const Atom selection = XInternAtom(desktop.display(), "_NET_SYSTEM_TRAY_S0", False);
    return XGetSelectionOwner(desktop.display(), selection) != None;
}

TEST_F(Tray, TheIconDocksAndNoMenuWindowOpens) {
    ignoreXErrors();
    Desktop desktop;
    ASSERT_NE(desktop.display(), nullptr);
    Background trayer({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "200",
                       "--height", "32"});
    ASSERT_TRUE(waitUntil([&] { return trayHostReady(desktop); })) << "trayer did not take the tray selection";
    Sandbox box;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    EXPECT_TRUE(waitUntil([&] { return dockedWindow(desktop, "Veltoscope 0.70.47") != 0; }))
        << "the tray icon did not dock";
    EXPECT_EQ(box.log().find("Menu window opened"), std::string::npos) << box.log();
    EXPECT_EQ(desktop.findWindow("Veltoscope"), 0u);

    // "--menu" to the running copy opens the in-window menu, without the no-tray notice.
    std::string err;
    EXPECT_EQ(box.run({"--menu"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_TRUE(box.waitForLog("Menu window opened [")) << box.log();
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

} // namespace
