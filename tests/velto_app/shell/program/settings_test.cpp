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

#include <vector>

#include <cstdlib>

// Before the X11 headers, whose macros (Success, None) clash with the HTTP library's names.
#include "support/loopback_server.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "program_helpers.h"
#include "velto_app/setup/third_party_notices.h"
#include "velto_core/maintenance/transfer.h"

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
    waitUntil([&] { return lastBox(box.log(), watched).y0 != before.y0; }, std::chrono::seconds(20));
}

// The menu's Settings item (command 2) as the window now stands: the menu sizes its window after
// its first frame, so the item counts once its button spans the window's width.
bool menuItemShown(Desktop& desktop, const Sandbox& box, Window w, Box& item, int& wx, int& wy, int& ww, int& wh) {
    item = lastBox(box.log(), "Menu window: item 2");
    return item.found() && desktop.geometry(w, wx, wy, ww, wh) && item.x1 < ww && ww - item.x1 < 40 && item.y1 < wh;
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
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(waitUntil([&] { return menuItemShown(desktop, box, w, item, wx, wy, ww, wh); }, std::chrono::seconds(120)))
        << box.log();
    desktop.click(wx + item.cx(), wy + item.cy());
    ASSERT_TRUE(box.waitForLog("Settings: screen opened")) << box.log();
    ASSERT_TRUE(waitUntil([&] { return desktop.geometry(w, wx, wy, ww, wh) && ww == 760 && wh == 640; }))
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

    // Back up to the Appearance section, its theme list and language list both in view.
    Box heading;
    for (int i = 0; i < 60; ++i) {
        heading = lastBox(box.log(), "Settings: language");
        const Box themeList = lastBox(box.log(), "Settings: theme");
        if (heading.found() && themeList.found() && themeList.y0 > 20) break;
        wheel(desktop, box, "Settings: theme", wx + ww / 2, wy + wh / 2, false);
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
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    ASSERT_EQ(box.wait(app, std::chrono::seconds(90)), 0);

    // A new start keeps every change.
    const pid_t again = box.start();
    // The log holds both runs: the second's own start is the second "Entering main loop...".
    ASSERT_TRUE(waitUntil([&] {
        const std::string log = box.log();
        const auto first = log.find("Entering main loop...");
        return first != std::string::npos && log.find("Entering main loop...", first + 1) != std::string::npos;
    }, std::chrono::seconds(120))) << box.log();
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
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(again, std::chrono::seconds(90)), 0);
}

// A model set served by a manifest server of ours: Check for model updates installs it into the
// data folder and the engine reloads from the new files.
TEST_F(Settings, AModelUpdateInstallsTheNewSetAndTheEngineReloadsIt) {
    const std::string shipped = std::string(VELTO_BIN_DIR) + "/models/ppocr/";
    std::string files;
    for (const char* name : {"det.onnx", "rec.onnx", "japan_dict.txt"}) {
        if (!files.empty()) files += ", ";
        files += std::string(R"({"name": ")") + name + R"(", "url": "files/)" + name + R"(", "sha256": ")" +
                 Update::fileSha256(shipped + name) + R"("})";
    }
    TestSupport::LoopbackServer server;
    const std::string manifest = R"({"version": "test-2", "files": [)" + files + "]}";
    server.server().Get("/models.json", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(manifest, "application/json");
    });
    server.serveFolder(shipped);
    server.start();

    Sandbox box;
    Desktop desktop;
    box.writeConfig("log_level: debug\nocr:\n  models:\n    manifest_url: " + server.url("/models.json") + "\n");
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Menu window opened (no tray on this desktop)")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
    Window w = 0;
    ASSERT_TRUE(waitUntil([&] { return (w = desktop.findWindow("Veltoscope")) != 0; })) << box.log();
    Box item;
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(waitUntil([&] { return menuItemShown(desktop, box, w, item, wx, wy, ww, wh); }, std::chrono::seconds(120)))
        << box.log();
    desktop.click(wx + item.cx(), wy + item.cy());
    ASSERT_TRUE(box.waitForLog("Settings: screen opened")) << box.log();
    ASSERT_TRUE(waitUntil([&] { return desktop.geometry(w, wx, wy, ww, wh) && ww == 760 && wh == 640; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    Box button;
    for (int i = 0; i < 60; ++i) {
        button = lastBox(box.log(), "Settings: check_models");
        if (button.found() && button.y0 > 20 && button.y1 < wh - 20) break;
        wheel(desktop, box, "Settings: check_models", wx + ww / 2, wy + wh / 2, true);
    }
    ASSERT_TRUE(button.found() && button.y0 > 20 && button.y1 < wh - 20) << box.log();
    desktop.click(wx + button.cx(), wy + button.cy());
    ASSERT_TRUE(box.waitForLog("Settings: model update ended with status 1", std::chrono::seconds(120))) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: reloading engine after model update")) << box.log();
    ASSERT_TRUE(waitUntil([&] {
        const std::string log = box.log();
        return log.find("models loaded", log.find("reloading engine after model update")) != std::string::npos;
    }, std::chrono::seconds(120))) << box.log();
    const std::string log = box.log();
    const std::string reload = log.substr(log.find("reloading engine after model update"));
    // The reloaded engine reads the installed files, not the shipped ones.
    EXPECT_EQ(reload.find("share/veltoscope/models/ppocr/det.onnx"), std::string::npos) << reload;
    EXPECT_NE(reload.find("models/ppocr/det.onnx"), std::string::npos) << reload;

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// The licences section lists the rows of the notices file, each with its licence, copyright
// line and source.
TEST_F(Settings, TheLicencesSectionListsTheNoticesRows) {
    Sandbox box;
    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Menu window opened (no tray on this desktop)")) << box.log();
    Window w = 0;
    ASSERT_TRUE(waitUntil([&] { return (w = desktop.findWindow("Veltoscope")) != 0; })) << box.log();
    Box item;
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(waitUntil([&] { return menuItemShown(desktop, box, w, item, wx, wy, ww, wh); }, std::chrono::seconds(120)))
        << box.log();
    desktop.click(wx + item.cx(), wy + item.cy());
    ASSERT_TRUE(box.waitForLog("Settings: screen opened")) << box.log();
    ASSERT_TRUE(waitUntil([&] { return desktop.geometry(w, wx, wy, ww, wh) && ww == 760 && wh == 640; }))
        << ww << "x" << wh;

    // The section's heading lies at the end: the wheel brings it into view, a click opens it.
    Box heading;
    for (int i = 0; i < 80; ++i) {
        heading = lastBox(box.log(), "Settings: licences");
        if (heading.found() && heading.y0 > 20 && heading.y1 < wh - 20) break;
        wheel(desktop, box, "Settings: licences", wx + ww / 2, wy + wh / 2, true);
    }
    ASSERT_TRUE(heading.found() && heading.y1 < wh - 20) << box.log();
    desktop.click(wx + heading.cx(), wy + heading.cy());
    ASSERT_TRUE(box.waitForLog("Settings: licences of ")) << box.log();

    std::vector<std::string> expected;
    for (const auto& n : ThirdParty::parseNotices(readFile(std::string(VELTO_SOURCE_DIR) + "/THIRD-PARTY-NOTICES.md")))
        expected.push_back(n.part);
    std::vector<std::string> shown;
    const std::string mark = "Settings: licence row '";
    ASSERT_TRUE(waitUntil([&] {
        shown.clear();
        const std::string log = box.log();
        for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
            const size_t start = at + mark.size();
            const size_t lineEnd = log.find('\n', start);
            const size_t end = lineEnd == std::string::npos ? std::string::npos : log.rfind('\'', lineEnd);
            if (end == std::string::npos || end < start) break;
            shown.push_back(log.substr(start, end - start));
        }
        return shown.size() >= expected.size();
    })) << box.log();
    EXPECT_EQ(shown, expected);
    if (const char* dir = std::getenv("VELTO_SHOT_DIR")) {
        wheel(desktop, box, "Settings: licences", wx + ww / 2, wy + wh / 2, true);
        desktop.screenshot(wx, wy, ww, wh).savePpm(std::string(dir) + "/settings_licences.ppm");
    }
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

} // namespace
