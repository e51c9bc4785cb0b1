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

// Windows come and go while the tree is walked (the host docks and reparents): a lost window is
// no error here.
int ignoreXErrors(::Display*, XErrorEvent*) { return 0; }

bool trayHostReady(Desktop& desktop) {
    const Atom selection = XInternAtom(desktop.display(), "_NET_SYSTEM_TRAY_S0", False);
    return XGetSelectionOwner(desktop.display(), selection) != None;
}

// A window below the top level (docked) whose name starts with `prefix`.
bool dockedWindowNamed(Desktop& desktop, const std::string& prefix) {
    ::Display* d = desktop.display();
    std::vector<Window> pending = {DefaultRootWindow(d)};
    while (!pending.empty()) {
        const Window w = pending.back();
        pending.pop_back();
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count)) continue;
        for (unsigned i = 0; i < count; ++i) {
            pending.push_back(children[i]);
            char* name = nullptr;
            if (w != root && XFetchName(d, children[i], &name) != 0 && name != nullptr) {
                const bool hit = std::string(name).rfind(prefix, 0) == 0;
                XFree(name);
                if (hit) {
                    XFree(children);
                    return true;
                }
            }
        }
        if (children) XFree(children);
    }
    return false;
}

TEST_F(Tray, TheIconDocksAndNoMenuWindowOpens) {
    XSetErrorHandler(&ignoreXErrors);
    Desktop desktop;
    ASSERT_NE(desktop.display(), nullptr);
    Background trayer({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "200",
                       "--height", "32"});
    ASSERT_TRUE(waitUntil([&] { return trayHostReady(desktop); })) << "trayer did not take the tray selection";
    Sandbox box;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    EXPECT_TRUE(waitUntil([&] { return dockedWindowNamed(desktop, "Veltoscope 0.70.47"); }))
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
