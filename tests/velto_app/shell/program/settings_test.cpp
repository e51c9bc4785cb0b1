// The settings screen as a new user meets it: opened from the in-window menu, the interface
// switched to Russian (the texts change at once), the theme to light and the detection threshold
// dragged down; after a restart every change is still in config.yml.
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "program_helpers.h"

namespace {
using namespace ShellTest;

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool found() const { return x1 > x0; }
    int cx() const { return (x0 + x1) / 2; }
    int cy() const { return (y0 + y1) / 2; }
};

// The last place the log gives for an item ("<prefix> at x0,y0 to x1,y1").
Box lastBox(const std::string& log, const std::string& prefix) {
    const std::regex line(prefix + " at (-?\\d+),(-?\\d+) to (-?\\d+),(-?\\d+)");
    Box box;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        box = {std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4])};
    return box;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One wheel notch over (x, y); returns once the program has drawn the item `watched` elsewhere.
void wheel(Desktop& desktop, Sandbox& box, const std::string& watched, int x, int y, bool down) {
    const Box before = lastBox(box.log(), watched);
    desktop.move(x, y);
    const unsigned button = down ? 5 : 4;
    XTestFakeButtonEvent(desktop.display(), button, True, CurrentTime);
    XTestFakeButtonEvent(desktop.display(), button, False, CurrentTime);
    XSync(desktop.display(), False);
    waitUntil([&] { return lastBox(box.log(), watched).y0 != before.y0; }, std::chrono::seconds(3));
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why)) GTEST_SKIP() << why;
    }
};

TEST_F(Settings, LanguageThemeAndThresholdAreKeptAfterARestart) {
    Sandbox box;
    Desktop desktop;
    box.writeConfig("log_level: debug\nui:\n  theme: dark\n");
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("Menu window opened (no tray on this desktop)")) << box.log();
    Window w = 0;
    ASSERT_TRUE(waitUntil([&] { return (w = desktop.findWindow("Veltoscope")) != 0; })) << box.log();

    // The menu's Settings item (command 2).
    Box item;
    ASSERT_TRUE(waitUntil([&] { return (item = lastBox(box.log(), "Menu window: item 2")).found(); })) << box.log();
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(waitUntil([&] { return desktop.geometry(w, wx, wy, ww, wh) && ww == 420; }));
    desktop.click(wx + item.cx(), wy + item.cy());
    ASSERT_TRUE(box.waitForLog("Settings: screen opened")) << box.log();
    ASSERT_TRUE(waitUntil([&] { return desktop.geometry(w, wx, wy, ww, wh) && ww == 660 && wh == 480; }))
        << ww << "x" << wh;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // The detection threshold lies below the fold: the wheel brings it into view.
    Box slider;
    for (int i = 0; i < 60; ++i) {
        slider = lastBox(box.log(), "Settings: det_threshold");
        if (slider.found() && slider.y0 > 20 && slider.y1 < wh - 20) break;
        wheel(desktop, box, "Settings: det_threshold", wx + ww / 2, wy + wh / 2, true);
    }
    ASSERT_TRUE(slider.found() && slider.y0 > 20 && slider.y1 < wh - 20) << box.log();
    desktop.click(wx + slider.x0 + 6, wy + slider.cy()); // near the slider's low end
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // Back up to the Appearance section.
    Box heading;
    for (int i = 0; i < 60; ++i) {
        heading = lastBox(box.log(), "Settings: language");
        if (heading.found() && heading.y0 > 20) break;
        wheel(desktop, box, "Settings: language", wx + ww / 2, wy + wh / 2, false);
    }
    ASSERT_TRUE(heading.found() && heading.y0 > 20) << box.log();

    // Russian, from the language list: the screen's own texts change at once.
    const Box closeBefore = lastBox(box.log(), "Settings: heading");
    desktop.click(wx + heading.cx(), wy + heading.cy());
    Box russian;
    ASSERT_TRUE(waitUntil([&] { return (russian = lastBox(box.log(), "Settings: lang_ru")).found(); })) << box.log();
    desktop.click(wx + russian.cx(), wy + russian.cy());
    ASSERT_TRUE(waitUntil([&] {
        const Box now = lastBox(box.log(), "Settings: heading");
        return now.found() && now.x1 - now.x0 != closeBefore.x1 - closeBefore.x0;
    })) << "the heading did not change language\n" << box.log();

    // Light theme from the theme list.
    Box theme;
    ASSERT_TRUE(waitUntil([&] { return (theme = lastBox(box.log(), "Settings: theme")).found(); }));
    desktop.click(wx + theme.cx(), wy + theme.cy());
    Box light;
    ASSERT_TRUE(waitUntil([&] { return (light = lastBox(box.log(), "Settings: theme.light")).found(); })) << box.log();
    desktop.click(wx + light.cx(), wy + light.cy());
    ASSERT_TRUE(waitUntil([&] { return readFile(box.configPath()).find("theme: light") != std::string::npos; }))
        << readFile(box.configPath());

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(20), &err), 0) << err;
    ASSERT_EQ(box.wait(app, std::chrono::seconds(20)), 0);

    // A new start keeps every change.
    const pid_t again = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    const std::string config = readFile(box.configPath());
    EXPECT_NE(config.find("language: ru"), std::string::npos) << config;
    EXPECT_NE(config.find("theme: light"), std::string::npos) << config;
    const std::smatch m = [&] {
        std::smatch found;
        std::regex_search(config, found, std::regex("det_threshold: ([0-9.]+)"));
        return found;
    }();
    ASSERT_FALSE(m.empty()) << config;
    EXPECT_LT(std::stof(m[1]), 0.2f) << config;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(20), &err), 0) << err;
    EXPECT_EQ(box.wait(again, std::chrono::seconds(20)), 0);
}

} // namespace
