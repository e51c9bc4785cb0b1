// The word boxes' own bookkeeping, without a window: token colours, the prefetch list and
// keyboard stepping over several boxes.
#include "velto_app/word_boxes/word_popups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velto_app/app/app_state.h"
#include "velto_app/word_boxes/popup_models.h"

namespace {

using VeltoUI::Popups::Model;

// Derives the line from the display text by leaving out the spaces. Going byte by byte is fine for
// Japanese, because in UTF-8 no byte of a longer character equals a space.
Model model(const std::string& display, std::vector<std::string> keys = {}) {
    std::string line;
    for (char c : display)
        if (c != ' ') line += c;
    Model m = PopupModels::build({0, 0, 100, 30}, line, display, false);
    // Replaces whatever keys the build found with the test's own list; the key indices already
    // stored in the words stay as they were.
    m.keys = std::move(keys);
    return m;
}

class WordPopupsTest : public ::testing::Test {
protected:
    void SetUp() override { VeltoUI::Popups::setHeadless(true); }
    // The boxes are shared by the whole process. Clearing them while headless mode is still on
    // keeps boxes, pin and waiting work from reaching the next test.
    void TearDown() override {
        VeltoUI::Popups::clear();
        VeltoUI::Popups::setHeadless(false);
    }
};

TEST_F(WordPopupsTest, WordColoursCycleOverWordsOnly) {
    const auto tokens = VeltoUI::Popups::tokensOf(model("一 二 三 四 、 五 六 七"));
    // Words take the colours 10 to 14 in turn and then start again at 10. The comma gets 0 and
    // uses up no colour: 四 has 13, 五 after the comma has 14, and 六 is back at 10.
    const std::vector<int> colours{10, 11, 12, 13, 0, 14, 10, 11};
    ASSERT_EQ(tokens.size(), colours.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].colour, colours[i]) << i;
        EXPECT_EQ(tokens[i].hoverable, colours[i] != 0) << i;
        EXPECT_FALSE(tokens[i].highlighted);
        EXPECT_TRUE(tokens[i].reading.empty());
    }
}

TEST_F(WordPopupsTest, ConstructionWordsShareOneUnderlineGroup) {
    const auto tokens = VeltoUI::Popups::tokensOf(PopupModels::build({}, "食べている", "食べ て いる", false));
    ASSERT_EQ(tokens.size(), 3u);
    // The group is the word's key index: -1 for 食べ outside the construction, and 0 for both て and
    // いる, which therefore get one underline.
    EXPECT_EQ(tokens[0].group, -1);
    EXPECT_EQ(tokens[1].group, 0);
    EXPECT_EQ(tokens[2].group, 0);
}

TEST_F(WordPopupsTest, PrefetchListsKeysThenWordsOnceInOrder) {
    // The keys of both boxes come before any word. The empty key, the second かもしれない, the repeated
    // 猫 and が, and the "!" are all left out, which leaves four texts.
    VeltoUI::Popups::present({model("猫 が 猫 !", {"かもしれない", ""}), model("犬 が", {"かもしれない"})});
    EXPECT_TRUE(VeltoUI::Popups::any());
    EXPECT_EQ(VeltoUI::Popups::prefetchLookups(), (std::vector<std::string>{"かもしれない", "猫", "が", "犬"}));
}

TEST_F(WordPopupsTest, PrefetchStopsAt160Texts) {
    std::vector<Model> models;
    // Makes 20 boxes of 10 words, 語0 to 語199, all different. None is dropped as a repeat, so only
    // the limit can shorten the list: it ends at 語159, the last word of the sixteenth box.
    for (int box = 0; box < 20; ++box) {
        std::string display;
        for (int w = 0; w < 10; ++w) {
            // Distinct two-character words: a kanji and a number-dependent kana.
            display += "語";
            display += std::to_string(box * 10 + w);
            display += ' ';
        }
        models.push_back(model(display));
    }
    VeltoUI::Popups::present(std::move(models));
    const auto list = VeltoUI::Popups::prefetchLookups();
    ASSERT_EQ(list.size(), 160u);
    EXPECT_EQ(list.front(), "語0");
    EXPECT_EQ(list.back(), "語159");
}

TEST_F(WordPopupsTest, SteppingWithoutWordsDoesNothing) {
    VeltoUI::Popups::present({model("abc !")});
    // Gives the mode a known value, so that the check below can tell that a step without a target
    // leaves it alone.
    veltoCurrentMode = 2;
    EXPECT_FALSE(VeltoUI::Popups::step(1));
    EXPECT_EQ(veltoCurrentMode.load(), 2);
    EXPECT_FALSE(VeltoUI::Popups::pinned().has_value());
}

TEST_F(WordPopupsTest, ClearForgetsBoxesAndPin) {
    VeltoUI::Popups::present({model("猫 だ")});
    veltoCurrentMode = 2;
    // With nothing pinned, stepping backward takes the last word, だ at index 1.
    ASSERT_TRUE(VeltoUI::Popups::step(-1));
    EXPECT_EQ(VeltoUI::Popups::pinned()->index, 1);
    VeltoUI::Popups::clear();
    EXPECT_FALSE(VeltoUI::Popups::any());
    EXPECT_FALSE(VeltoUI::Popups::pinned().has_value());
    EXPECT_TRUE(VeltoUI::Popups::prefetchLookups().empty());
}

TEST_F(WordPopupsTest, WorkForAfterTheBoxesFrameWaitsForItAndRunsOnce) {
    VeltoUI::Popups::present({model("猫 が")});
    int runs = 0;
    // The work holds a reference to the local counter, so it has to run or be dropped before the
    // test returns.
    VeltoUI::Popups::afterNextFrame([&runs] { ++runs; });
    EXPECT_EQ(runs, 0);
    VeltoUI::Popups::frame();
    EXPECT_EQ(runs, 1);
    VeltoUI::Popups::frame();
    EXPECT_EQ(runs, 1);

    // Boxes taken away before their frame take their work with them.
    VeltoUI::Popups::afterNextFrame([&runs] { ++runs; });
    // Clearing drops the waiting work for good: the frame that follows has nothing to run, and the
    // count stays at 1.
    VeltoUI::Popups::clear();
    VeltoUI::Popups::frame();
    EXPECT_EQ(runs, 1);
}

} // namespace
