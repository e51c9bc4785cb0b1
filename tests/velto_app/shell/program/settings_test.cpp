// The settings screen as a new user meets it: opened from the in-window menu, the interface
// switched to Russian (the texts change at once), the theme to light and the detection threshold
// dragged down; after a restart every change is still in config.yml.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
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
#include "support/program_copy.h"
#include "support/temp_dirs.h"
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

bool sameBox(const Box& a, const Box& b) { return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1; }

// The item's place once the screen has drawn every step it was given: a place read just after a
// scroll may be one the screen has already left, and a click there misses. Under load frames
// come slowly, so settled means unchanged for over a second.
Box settledBox(const Sandbox& box, const std::string& prefix) {
    Box now = lastBox(box.log(), prefix);
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        const Box later = lastBox(box.log(), prefix);
        if (sameBox(later, now)) return later;
        now = later;
    }
    return now;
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
// True once the menu's item 2 stands in the window and its place and the window's size have
// held for over a second: the menu's first frame is laid out for the whole screen, before the
// window takes its own size, and a click there would miss.
bool menuItemShown(Desktop& desktop, const Sandbox& box, Window w, Box& item, int& wx, int& wy, int& ww, int& wh) {
    static Box held;
    static int heldWidth = 0, heldHeight = 0;
    static auto heldSince = std::chrono::steady_clock::now();
    item = lastBox(box.log(), "Menu window: item 2");
    if (!item.found() || !desktop.geometry(w, wx, wy, ww, wh) || item.x1 >= ww || ww - item.x1 >= 40 || item.y1 >= wh)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (item.x0 != held.x0 || item.y0 != held.y0 || item.x1 != held.x1 || item.y1 != held.y1 || ww != heldWidth ||
        wh != heldHeight) {
        held = item;
        heldWidth = ww;
        heldHeight = wh;
        heldSince = now;
    }
    return now - heldSince > std::chrono::milliseconds(1200);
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
        if (slider.found() && slider.y0 > 20 && slider.y1 < wh - 20) slider = settledBox(box, "Settings: det_threshold");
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
        Box themeList = lastBox(box.log(), "Settings: theme");
        if (heading.found() && themeList.found() && themeList.y0 > 20) {
            themeList = settledBox(box, "Settings: theme");
            heading = lastBox(box.log(), "Settings: language");
        }
        if (heading.found() && themeList.found() && themeList.y0 > 20) break;
        wheel(desktop, box, "Settings: theme", wx + ww / 2, wy + wh / 2, false);
    }
    ASSERT_TRUE(heading.found() && heading.y0 > 20) << box.log();

    // Russian, from the language list: the screen's own texts change at once.
    const Box closeBefore = lastBox(box.log(), "Settings: heading");
    desktop.click(wx + heading.cx(), wy + heading.cy());
    Box russian;
    ASSERT_TRUE(waitUntil([&] { return lastBox(box.log(), "Settings: lang_ru").found(); })) << box.log();
    russian = settledBox(box, "Settings: lang_ru");
    desktop.click(wx + russian.cx(), wy + russian.cy());
    ASSERT_TRUE(waitUntil([&] {
        const Box now = lastBox(box.log(), "Settings: heading");
        return now.found() && now.x1 - now.x0 != closeBefore.x1 - closeBefore.x0;
    })) << "the heading did not change language\n" << box.log();

    // Light theme from the theme list.
    Box theme;
    ASSERT_TRUE(waitUntil([&] { return lastBox(box.log(), "Settings: theme").found(); }));
    theme = settledBox(box, "Settings: theme");
    desktop.click(wx + theme.cx(), wy + theme.cy());
    Box light;
    ASSERT_TRUE(waitUntil([&] { return lastBox(box.log(), "Settings: theme.light").found(); })) << box.log();
    light = settledBox(box, "Settings: theme.light");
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
        if (button.found() && button.y0 > 20 && button.y1 < wh - 20) button = settledBox(box, "Settings: check_models");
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
        if (heading.found() && heading.y0 > 20 && heading.y1 < wh - 20) heading = settledBox(box, "Settings: licences");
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

// The settings screen opened from the in-window menu; the window's place and size.
void openSettings(Desktop& desktop, const Sandbox& box, int& wx, int& wy, int& ww, int& wh) {
    Window w = 0;
    ASSERT_TRUE(waitUntil([&] { return (w = desktop.findWindow("Veltoscope")) != 0; })) << box.log();
    Box item;
    ASSERT_TRUE(waitUntil([&] { return menuItemShown(desktop, box, w, item, wx, wy, ww, wh); }, std::chrono::seconds(120)))
        << box.log();
    desktop.click(wx + item.cx(), wy + item.cy());
    ASSERT_TRUE(box.waitForLog("Settings: screen opened")) << box.log();
    ASSERT_TRUE(waitUntil([&] { return desktop.geometry(w, wx, wy, ww, wh) && ww == 760 && wh == 640; }))
        << ww << "x" << wh;
}

// The wheel over the screen until the item `name` stands whole inside the window; its place.
Box scrolledTo(Desktop& desktop, Sandbox& box, const std::string& name, int wx, int wy, int ww, int wh) {
    Box item;
    for (int i = 0; i < 80; ++i) {
        item = lastBox(box.log(), "Settings: " + name);
        if (item.found() && item.y0 > 20 && item.y1 < wh - 20) item = settledBox(box, "Settings: " + name);
        if (item.found() && item.y0 > 20 && item.y1 < wh - 20) return item;
        const bool down = !item.found() || item.y1 >= wh - 20;
        wheel(desktop, box, "Settings: " + name, wx + ww / 2, wy + wh / 2, down);
    }
    return item;
}

// Clicks the item `name`, brought into view, until the log says `confirmed` after the click:
// a line that came in (a job's progress) can move the item between its logged place and the click.
bool clickUntil(Desktop& desktop, Sandbox& box, const std::string& name, const std::string& confirmed, int wx, int wy,
                int ww, int wh) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < until) {
        const std::size_t from = box.log().size();
        const Box item = scrolledTo(desktop, box, name, wx, wy, ww, wh);
        if (!item.found()) return false;
        desktop.click(wx + item.cx(), wy + item.cy());
        if (waitUntil([&] { return box.log().find(confirmed, from) != std::string::npos; }, std::chrono::seconds(10)))
            return true;
    }
    return false;
}

std::string shows(const std::string& what, const std::string& text) { return "Settings: " + what + " shows \"" + text + "\""; }

std::string fileBase() { return "file://" + std::string(VELTO_FIXTURES_DIR) + "/dict/"; }

// The dictionaries section's switches and its update: the learner turns on the build from the
// sources, which brings the Update button; the update rebuilds the dictionaries from the fixture
// sources and stamps them; JMdict's switch turns it off and Reload settings says so. Every change
// is in config.yml at once, and the status line tells what happened.
TEST_F(Settings, TheDictionarySwitchesAndUpdateChangeTheFilesAndSayWhatTheyDid) {
    Sandbox box;
    Desktop desktop;
    box.writeConfig("log_level: debug\n" + fixtureSources(fileBase(), fileBase()));
    const std::string before = readFile(box.databasePath());
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Menu window opened (no tray on this desktop)")) << box.log();
    int wx = 0, wy = 0, ww = 0, wh = 0;
    openSettings(desktop, box, wx, wy, ww, wh);
    ASSERT_TRUE(box.waitForLog(shows("status", "Ready"))) << box.log();
    // Without the build from the sources there is no Update button.
    ASSERT_TRUE(scrolledTo(desktop, box, "download_dictionaries", wx, wy, ww, wh).found()) << box.log();
    EXPECT_EQ(box.log().find("Settings: update_dictionaries at"), std::string::npos);

    ASSERT_TRUE(clickUntil(desktop, box, "build_from_source",
                           shows("status", "Update dictionaries now builds them from their sources"), wx, wy, ww, wh))
        << box.log();
    EXPECT_TRUE(waitUntil([&] { return readFile(box.configPath()).find("build_from_source: true") != std::string::npos; }))
        << readFile(box.configPath());
    // The Update button comes, whole inside the window (it ran past the edge beside the others).
    ASSERT_TRUE(waitUntil([&] { return lastBox(box.log(), "Settings: update_dictionaries").found(); })) << box.log();
    EXPECT_LE(lastBox(box.log(), "Settings: update_dictionaries").x1, ww - 16) << box.log();
    ASSERT_TRUE(clickUntil(desktop, box, "update_dictionaries", "Dictionary update: stage", wx, wy, ww, wh)) << box.log();
    ASSERT_TRUE(box.waitForLog(shows("status", "Dictionaries updated."), std::chrono::seconds(120))) << box.log();
    if (const char* dir = std::getenv("VELTO_SHOT_DIR"))
        desktop.screenshot(wx, wy, ww, wh).savePpm(std::string(dir) + "/settings_dictionaries_updated.ppm");
    EXPECT_NE(readFile(box.databasePath()), before) << "the dictionaries were built anew";
    std::string config = readFile(box.configPath());
    EXPECT_EQ(config.find("last_update: \"0\""), std::string::npos) << config;
    EXPECT_NE(config.find("last_update:"), std::string::npos) << config;

    // JMdict's switch: off in the file at once, and the line names it.
    ASSERT_TRUE(clickUntil(desktop, box, "dictionaries.JMDICT.enabled", shows("status", "JMDICT disabled"), wx, wy, ww, wh))
        << box.log();
    EXPECT_TRUE(waitUntil([&] {
        config = readFile(box.configPath());
        return std::regex_search(config, std::regex("JMDICT:\n(    .*\n)*    enabled: false"));
    })) << config;
    ASSERT_TRUE(clickUntil(desktop, box, "reload", shows("status", "Settings reloaded"), wx, wy, ww, wh)) << box.log();
    // Back off: the build from the sources, and the Update button goes.
    ASSERT_TRUE(clickUntil(desktop, box, "build_from_source", shows("status", "New installs download the finished dictionaries"),
                           wx, wy, ww, wh))
        << box.log();
    EXPECT_TRUE(waitUntil([&] { return readFile(box.configPath()).find("build_from_source: false") != std::string::npos; }))
        << readFile(box.configPath());

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// Every copy of the sandbox's program still running (a restarted copy is no child of ours).
void endProgramsOf(const Sandbox& box) {
    const std::string program = box.root() + "/prefix/bin/velto_app";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (std::filesystem::read_symlink(entry.path() / "exe", ec).string() == program) kill(std::stoi(pid), SIGKILL);
    }
}

// Download dictionaries against our update server: the published corpus comes down and waits
// beside the dictionaries in use ("used from the next start"); Restart now starts a new copy,
// which installs it.
TEST_F(Settings, DownloadDictionariesFromTheServerAndRestartNowInstallsThem) {
    namespace fs = std::filesystem;
    // A corpus built by velto_cli from the fixture sources and published by the setup scripts'
    // publishing step into the folder the server serves.
    const fs::path work = TestSupport::tempDir("settings-publish");
    fs::create_directories(work / "bin");
    TestSupport::placeProgram(fs::path(VELTO_BIN_DIR) / "velto_cli", work / "bin" / "velto_cli");
    std::ofstream(work / "bin" / ".velto-build-tree");
    std::ofstream(work / "bin" / "config.yml") << fixtureSources(fileBase(), fileBase());
    ASSERT_EQ(std::system(("'" + (work / "bin" / "velto_cli").string() + "' --update >/dev/null 2>&1").c_str()), 0);
    const std::string served = (work / "server").string();
    const std::string publish = "VELTO_BUILD_DIR='" + fs::path(VELTO_BIN_DIR).parent_path().string() + "' bash '" +
                                VELTO_SOURCE_DIR + "/scripts/publish_corpus.sh' --from '" + (work / "bin" / "db" / "corpus.db3").string() +
                                "' --server '" + served + "' >'" + (work / "publish.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(publish.c_str()), 0) << readFile((work / "publish.txt").string());
    const std::string manifest = readFile(served + "/corpus/velto_corpus_manifest.json");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(manifest, m, std::regex("\"installed_size\": (\\d+)"))) << manifest;
    const std::uintmax_t installedSize = std::stoull(m[1]);
    TestSupport::LoopbackServer server;
    server.serveFolder(served);
    server.start();

    Sandbox box;
    Desktop desktop;
    box.writeConfig("log_level: debug\nupdate:\n  server: " + server.url("/files") + "\n");
    const std::string before = readFile(box.databasePath());
    const pid_t app = box.start();
    struct Ender {
        const Sandbox& box;
        ~Ender() { endProgramsOf(box); }
    } ender{box};
    ASSERT_TRUE(box.waitForLog("Menu window opened (no tray on this desktop)")) << box.log();
    int wx = 0, wy = 0, ww = 0, wh = 0;
    openSettings(desktop, box, wx, wy, ww, wh);

    ASSERT_TRUE(clickUntil(desktop, box, "download_dictionaries", shows("status", "Downloading dictionaries…"), wx, wy, ww, wh))
        << box.log();
    ASSERT_TRUE(box.waitForLog(shows("download", "Dictionaries downloaded. They are used from the next start."),
                               std::chrono::seconds(120)))
        << box.log();
    const std::vector<std::string> asked = server.requests();
    EXPECT_TRUE(std::any_of(asked.begin(), asked.end(), [](const std::string& r) { return r.find("/files/corpus/velto_corpus.tar.gz") == 0; }))
        << ::testing::PrintToString(asked);
    // Waiting beside the dictionaries in use, which stay as they were until the restart.
    EXPECT_EQ(std::filesystem::file_size(box.databasePath() + ".staged"), installedSize);
    EXPECT_EQ(readFile(box.databasePath()), before);
    if (const char* dir = std::getenv("VELTO_SHOT_DIR"))
        desktop.screenshot(wx, wy, ww, wh).savePpm(std::string(dir) + "/settings_dictionaries_downloaded.ppm");

    ASSERT_TRUE(clickUntil(desktop, box, "restart_now", "Restart: started a new Veltoscope", wx, wy, ww, wh)) << box.log();
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
    ASSERT_TRUE(box.waitForLog("Corpus: installed the staged corpus", std::chrono::seconds(120))) << box.log();
    EXPECT_EQ(std::filesystem::file_size(box.databasePath()), installedSize);
    EXPECT_FALSE(std::filesystem::exists(box.databasePath() + ".staged"));
    ASSERT_TRUE(waitUntil([&] {
        const std::string log = box.log();
        const std::size_t restarted = log.find("Restart: this copy was started");
        return restarted != std::string::npos && log.find("Entering main loop...", restarted) != std::string::npos;
    }, std::chrono::seconds(120))) << box.log();
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
}

} // namespace
