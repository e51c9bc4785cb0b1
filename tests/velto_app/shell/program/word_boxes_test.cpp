// From a capture to a word's dictionary entry, as a new user goes: Ctrl+Alt+X, a drag over a
// window showing a Japanese sentence, word boxes over its words, the pointer over a word and a
// click on it, which shows the word's reading and first meaning from the dictionary. Clicks beside the words reach
// the window below.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>
#include <regex>
#include <string>
#include <vector>

#include "program_helpers.h"

namespace {
using namespace ShellTest;

constexpr const char* kSentence = "日本人は箸で食べる";

// The reading and first meaning the fixture dictionary gives a word ("word [reading] /(pos) meaning/...").
std::pair<std::string, std::string> fixtureEntry(const std::string& word) {
    std::ifstream in(std::string(VELTO_FIXTURES_DIR) + "/dict/edict_small.utf8");
    std::string line;
    const std::regex entry("^(\\S+) \\[([^\\]]+)\\] /(\\([^)]*\\) )*(\\(\\d+\\) )?([^/]+)/");
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, entry) && m[1] == word) return {m[2], m[5]};
    return {};
}

struct BoxPlace {
    int left = 0, top = 0, width = 0, height = 0;
};

// "Popup[0]: horizontal, 5 words, 60 px, 560x76 at 112,140"
bool boxFromLog(const std::string& log, BoxPlace& place) {
    const std::regex line("Popup\\[0\\]: horizontal, \\d+ words, \\d+ px, (\\d+)x(\\d+) at (-?\\d+),(-?\\d+)");
    std::smatch m;
    if (!std::regex_search(log, m, line)) return false;
    place = {std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[1]), std::stoi(m[2])};
    return true;
}

class WordBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why)) GTEST_SKIP() << why;
    }
};

TEST_F(WordBoxes, CaptureHoverAndClickShowTheWordsEntry) {
    Sandbox box; // with the fixture dictionaries
    Desktop desktop;
    TextWindow page(kSentence, 100, 100, 900, 160, 72);
    ASSERT_TRUE(page.ok());
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();

    ASSERT_TRUE(captureByHotkey(desktop, box, 90, 90, 1010, 270));
    ASSERT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope popups") != 0; }));
    BoxPlace place;
    ASSERT_TRUE(waitUntil([&] { return boxFromLog(box.log(), place); })) << box.log();
    // The box stands over the sentence.
    EXPECT_GT(place.left, 90);
    EXPECT_LT(place.left, 200);
    EXPECT_GT(place.top, 100);
    EXPECT_LT(place.top + place.height, 260);
    EXPECT_GT(place.width, 400);

    // A click beside the words, on the page, reaches the page.
    EXPECT_EQ(page.clicks(), 0);
    desktop.click(place.left + place.width + 30, place.top + place.height / 2);
    EXPECT_TRUE(waitUntil([&] { return page.clicks() > 0; })) << "the click did not reach the window below";

    // The pointer rests on 食べる, which it looks up...
    int x = 0, y = 0;
    ASSERT_TRUE(hoverBoxedWord(desktop, box, "食べる", x, y)) << box.log();
    // ...and a click there pins it and shows its entry.
    desktop.click(x, y);
    ASSERT_TRUE(box.waitForLog("Popup: pin '食べる'")) << box.log();
    const auto [reading, meaning] = fixtureEntry("食べる");
    ASSERT_EQ(reading, "たべる");
    ASSERT_EQ(meaning, "to eat");
    EXPECT_TRUE(box.waitForLog("Card: 食べる " + reading + " " + meaning)) << box.log();

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// The word-box window is made and drawn once, hidden, as soon as recognition is ready, so that
// the first capture's boxes do not wait for it; nothing of it shows until a capture, which uses
// that same window.
TEST_F(WordBoxes, TheWordBoxWindowIsReadyHiddenBeforeTheFirstCapture) {
    Sandbox box;
    Desktop desktop;
    TextWindow page(kSentence, 100, 100, 900, 160, 72);
    ASSERT_TRUE(page.ok());
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
    ASSERT_TRUE(box.waitForLog("Veltoscope popups: created")) << box.log();
    EXPECT_EQ(box.log().find("OCR requested"), std::string::npos);
    EXPECT_EQ(desktop.findWindow("Veltoscope popups"), 0u) << "the word-box window shows before a capture";

    ASSERT_TRUE(captureByHotkey(desktop, box, 90, 90, 1010, 270));
    EXPECT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope popups") != 0; }));
    const std::string log = box.log();
    const std::size_t created = log.find("Veltoscope popups: created");
    EXPECT_EQ(log.find("Veltoscope popups: created", created + 1), std::string::npos) << "the window was made again";

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// All the boxes of a capture, from "Popup[1]: horizontal, 5 words, 60 px, 560x76 at 112,140".
std::vector<BoxPlace> boxesFromLog(const std::string& log) {
    const std::regex line("Popup\\[\\d+\\]: \\w+, \\d+ words, \\d+ px, (\\d+)x(\\d+) at (-?\\d+),(-?\\d+)");
    std::vector<BoxPlace> boxes;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        boxes.push_back({std::stoi((*it)[3]), std::stoi((*it)[4]), std::stoi((*it)[1]), std::stoi((*it)[2])});
    return boxes;
}

// Two lines of 13-pixel text set 19 pixels apart, as a web page sets its body text: the box of
// each line stays off the other line's box (each covered half of the next one's).
TEST_F(WordBoxes, BoxesOfTwoCloseLinesDoNotOverlap) {
    Sandbox box;
    Desktop desktop;
    TextWindow first("日本人は箸で食べる", 100, 100, 400, 19, 13);
    TextWindow second("日本語を読む", 100, 119, 400, 19, 13);
    ASSERT_TRUE(first.ok() && second.ok());
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();

    ASSERT_TRUE(captureByHotkey(desktop, box, 90, 92, 510, 146));
    std::vector<BoxPlace> boxes;
    ASSERT_TRUE(waitUntil([&] {
        boxes = boxesFromLog(box.log());
        return boxes.size() >= 2;
    })) << box.log();
    ASSERT_EQ(boxes.size(), 2u) << box.log();
    std::sort(boxes.begin(), boxes.end(), [](const BoxPlace& a, const BoxPlace& b) { return a.top < b.top; });
    const BoxPlace& upper = boxes[0];
    const BoxPlace& lower = boxes[1];
    // One box over each line, side by side along it.
    EXPECT_LT(upper.top, 119) << box.log();
    EXPECT_GE(lower.top + lower.height, 119 + 10) << box.log();
    EXPECT_LE(upper.top + upper.height, lower.top) << "the upper box covers " << upper.top + upper.height - lower.top
                                                   << " pixels of the lower one\n" << box.log();

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// What the screen said is the learner's own: at the default log level the log keeps sizes and
// counts of a capture and of the words looked up in it, never the text itself.
TEST_F(WordBoxes, TheDefaultLogHoldsNoneOfTheCapturedText) {
    Sandbox box;
    box.writeConfig("");
    Desktop desktop;
    TextWindow page(kSentence, 100, 100, 900, 160, 72);
    ASSERT_TRUE(page.ok());
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();

    desktop.keys({"Control_L", "Alt_L", "x"});
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen";
    desktop.drag(90, 90, 1010, 270);
    ASSERT_TRUE(box.waitForLog("popup(s) on screen", std::chrono::seconds(120))) << box.log();
    BoxPlace place;
    ASSERT_TRUE(waitUntil([&] { return boxFromLog(box.log(), place); })) << box.log();
    // The pointer goes along the box until a word's card is built.
    const std::size_t before = box.log().size();
    int step = 0;
    EXPECT_TRUE(waitUntil([&] {
        const int x = place.left + 20 + (step++ * 37) % std::max(1, place.width - 40);
        desktop.move(x, place.top + place.height / 2);
        return box.log().find("Card of ", before) != std::string::npos;
    })) << box.log();
    EXPECT_TRUE(box.waitForLog("[OCR] Box[0]: ")) << box.log();

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
    const std::string log = box.log();
    // No character of the sentence, alone or in words, is in the log.
    for (const char* piece : {"日", "本", "人", "箸", "食", "べる"}) EXPECT_EQ(log.find(piece), std::string::npos) << piece << "\n" << log;
}

} // namespace
