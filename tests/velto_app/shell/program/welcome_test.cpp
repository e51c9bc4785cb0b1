// The what's-new screen as a learner meets it after an update: the program greets them once with
// the notes of the releases since the version they last ran and, when they had finished the
// earlier tour, the offer of the new one. Continue leaves it; "Show me around" opens the tour;
// the next start does not greet again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "program_helpers.h"

namespace {
using namespace ShellTest;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The middle of a text the welcome screen last drew ("Text: welcome.<name> at x0,y0 to x1,y1 in
// 720x560"), in the window's own pixels. The first pass may be laid out for the screen's size,
// before the window has taken its own.
bool drawnAt(const Sandbox& box, const std::string& name, int& x, int& y) {
    const auto texts = drawnTexts(box.log(), "welcome");
    const auto it = texts.find(name);
    if (it == texts.end() || it->second.find(" in 720x560") == std::string::npos) return false;
    static const std::regex place(" at (-?\\d+),(-?\\d+) to (-?\\d+),(-?\\d+)");
    std::smatch m;
    if (!std::regex_search(it->second, m, place)) return false;
    x = (std::stoi(m[1]) + std::stoi(m[3])) / 2;
    y = (std::stoi(m[2]) + std::stoi(m[4])) / 2;
    return true;
}

// Waits for the screen in its window of 720 x 560 with its buttons drawn; the window's place.
bool screenShown(Desktop& desktop, const Sandbox& box, int& wx, int& wy) {
    int ww = 0, wh = 0, x = 0, y = 0;
    return waitUntil(
        [&] {
            const Window w = desktop.findWindow("Veltoscope");
            return w != 0 && desktop.geometry(w, wx, wy, ww, wh) && ww == 720 && wh == 560 &&
                   drawnAt(box, "show_tour", x, y);
        },
        std::chrono::seconds(120));
}

void saveShot(Desktop& desktop, int wx, int wy, const std::string& name) {
    if (const char* dir = std::getenv("VELTO_SHOT_DIR"))
        desktop.screenshot(wx, wy, 720, 560).savePpm(std::string(dir) + "/" + name + ".ppm");
}

class WhatsNew : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why)) GTEST_SKIP() << why;
    }
};

// Updated from 0.70.44 with the earlier tour done and the new one never started: the notes of
// the release since, the tour offer, no line about English; the version is recorded as seen and
// the offer as made. Continue leaves the screen, and the next start does not greet again.
TEST_F(WhatsNew, AnUpdateShowsTheNewNotesAndTheTourOfferOnce) {
    Sandbox box;
    box.writeConfig("log_level: debug\nui:\n  theme: dark\napp:\n  tour_done: true\n  last_seen_version: 0.70.44\n");
    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Welcome: updated 0.70.44 -> 0.70.47, 1 release note(s)")) << box.log();
    int wx = 0, wy = 0;
    ASSERT_TRUE(screenShown(desktop, box, wx, wy)) << box.log();
    const auto texts = drawnTexts(box.log(), "welcome");
    for (const char* name : {"heading", "new_tour", "release.0.70.47", "release.0.70.47.change1", "continue", "show_tour"})
        EXPECT_EQ(texts.count(name), 1u) << name << "\n" << box.log();
    EXPECT_EQ(texts.count("notes_in_english"), 0u) << "the interface is in English";
    EXPECT_EQ(texts.count("no_notes"), 0u);
    // Every line of the notes is inside the window, none wrapped past its right edge.
    EXPECT_TRUE(cutTexts(texts, 720, 560).empty()) << ::testing::PrintToString(cutTexts(texts, 720, 560));
    saveShot(desktop, wx, wy, "whats_new_update");
    const std::string config = readFile(box.configPath());
    EXPECT_NE(config.find("last_seen_version: 0.70.47"), std::string::npos) << config;
    EXPECT_NE(config.find("offered: true"), std::string::npos) << "the offer is marked as made\n" << config;

    int x = 0, y = 0;
    ASSERT_TRUE(drawnAt(box, "continue", x, y));
    desktop.click(wx + x, wy + y);
    ASSERT_TRUE(box.waitForLog("Welcome: dismissed")) << box.log();
    EXPECT_EQ(box.log().find("Tour: opened in"), std::string::npos) << box.log();
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    ASSERT_EQ(box.wait(app, std::chrono::seconds(90)), 0);

    // A second start: no greeting, and the version stays recorded.
    const std::size_t firstRun = box.log().size();
    const pid_t again = box.start();
    ASSERT_TRUE(waitUntil([&] { return box.log().find("Entering main loop...", firstRun) != std::string::npos; },
                          std::chrono::seconds(120)))
        << box.log();
    ASSERT_TRUE(box.waitForLog("Menu window opened (no tray on this desktop)")) << box.log();
    const std::string second = box.log().substr(firstRun);
    EXPECT_EQ(second.find("Welcome: updated"), std::string::npos) << second;
    EXPECT_EQ(second.find("Text: welcome."), std::string::npos) << second;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(again, std::chrono::seconds(90)), 0);
}

// In Russian, for a learner already in the middle of the new tour: the notes (written in English)
// say so, there is no offer, and "Show me around" leaves the screen for the tour.
TEST_F(WhatsNew, InRussianTheNotesAreSaidToBeInEnglishAndShowMeAroundOpensTheTour) {
    Sandbox box;
    box.writeConfig(
        "log_level: debug\nui:\n  language: ru\n  theme: light\napp:\n  tour_done: true\n  last_seen_version: 0.70.46\n"
        "tour:\n  reading: \"in_progress:1\"\n");
    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Welcome: updated 0.70.46 -> 0.70.47, 1 release note(s)")) << box.log();
    int wx = 0, wy = 0;
    ASSERT_TRUE(screenShown(desktop, box, wx, wy)) << box.log();
    const auto texts = drawnTexts(box.log(), "welcome");
    for (const char* name : {"heading", "notes_in_english", "release.0.70.47", "continue", "show_tour"})
        EXPECT_EQ(texts.count(name), 1u) << name << "\n" << box.log();
    EXPECT_EQ(texts.count("new_tour"), 0u) << "the tour was already started";
    EXPECT_TRUE(cutTexts(texts, 720, 560).empty()) << ::testing::PrintToString(cutTexts(texts, 720, 560));
    saveShot(desktop, wx, wy, "whats_new_russian");
    EXPECT_EQ(readFile(box.configPath()).find("offered: true"), std::string::npos) << readFile(box.configPath());

    int x = 0, y = 0;
    ASSERT_TRUE(drawnAt(box, "show_tour", x, y));
    desktop.click(wx + x, wy + y);
    ASSERT_TRUE(box.waitForLog("Welcome: dismissed")) << box.log();
    EXPECT_TRUE(box.waitForLog("Tour: opened in", std::chrono::seconds(120))) << box.log();
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

} // namespace
