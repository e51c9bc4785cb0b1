// A recognition result becomes word boxes: which lines are shown, in what order and shape, what
// the capture status says, and when a repeated result is passed over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "velto_app/app/capture_status.h"
#include "velto_app/word_boxes/ocr_popups.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/word_boxes/word_popups.h"
#include "velto_core/settings/settings_manager.h"

namespace {

using Velto::OCR::OCREngineResult;
using Velto::OCR::OCRTextResult;

// The default confidence of 0.9 lies well above the bound of 0.3, so only the tests about
// confidence need to give one.
OCRTextResult line(const std::string& text, float x, float y, float w, float h, float confidence = 0.9f,
                   bool vertical = false) {
    OCRTextResult r;
    r.text = text;
    r.confidence = confidence;
    r.box = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    r.displayText = text;
    r.vertical = vertical;
    return r;
}

OCREngineResult result(std::vector<OCRTextResult> lines) {
    OCREngineResult r;
    r.results = std::move(lines);
    return r;
}

// Line positions are relative to this region, so its corner at (100, 200) is added to them on the
// way to the desktop.
const Velto::OCR::OCRManager::Region kRegion{100, 200, 800, 400};

std::vector<std::string> shownLines() {
    std::vector<std::string> out;
    // Keeps the order of the boxes, so comparing this list checks both which lines were kept and
    // their reading order.
    for (const auto& m : VeltoUI::Popups::models()) out.push_back(m.line);
    return out;
}

class PresentResult : public ::testing::Test {
protected:
    void SetUp() override {
        // The program's clock; without a display the toast stays unshown and the clock still runs.
        if (!glfwInit()) {
            // The null platform needs no display, but it still lets GLFW start and its timer run.
            // The hint has to come before the second glfwInit(), which is when GLFW reads it.
            glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_NULL);
            ASSERT_TRUE(glfwInit());
        }
        VeltoUI::Popups::setHeadless(true);
        // Also forgets the last result, so an unforced one in this test is not taken for a repeat
        // of the previous test's.
        destroyOcrPopups();
    }
    void TearDown() override {
        destroyOcrPopups();
        VeltoUI::Popups::setHeadless(false);
        // The status outlives the boxes, so it is hidden separately, or the next test would start
        // with this one's message.
        hideCaptureStatus();
    }
};

struct FilterCase {
    const char* name;
    std::vector<OCRTextResult> lines;
    std::vector<std::string> shown;
    std::string status; // key of the status left showing, empty when hidden
};

TEST_F(PresentResult, WhichLinesBecomeBoxes) {
    // Two different messages cover an empty outcome. When no line reaches the confidence bound,
    // the status says that there was no text. When a line reaches it but is dropped later, for its
    // Latin text or its missing corner, the status says that there was no Japanese.
    const std::vector<FilterCase> cases{
        {"confidence 0.3 passes, just below is dropped",
         {line("猫だ", 0, 0, 100, 30, 0.3f), line("犬だ", 0, 50, 100, 30, 0.2999f)}, {"猫だ"}, ""},
        {"a box of three corners is dropped", {[] {
              auto l = line("猫だ", 0, 0, 100, 30);
              l.box.pop_back();
              return l;
          }()},
         {}, "capture.status.no_japanese"},
        {"Latin lines are dropped and the status says no Japanese", {line("hello", 0, 0, 100, 30)}, {},
         "capture.status.no_japanese"},
        {"only weak lines: no text", {line("猫だ", 0, 0, 100, 30, 0.1f)}, {}, "capture.status.no_text"},
        {"no lines: no text", {}, {}, "capture.status.no_text"},
        {"lines go in reading order, top to bottom", {line("下の行", 0, 100, 100, 30), line("上の行", 0, 0, 100, 30)},
         {"上の行", "下の行"}, ""},
    };
    Settings::setDictionaryEnabled("KANJIDICT", false);
    for (const auto& c : cases) {
        // Forced, because neighbouring cases can have the same outcome, such as the two without
        // text, and must not be passed over as repeats.
        presentRecognition(result(c.lines), kRegion, true);
        EXPECT_EQ(shownLines(), c.shown) << c.name;
        if (c.status.empty()) {
            EXPECT_FALSE(c.shown.empty()) << c.name;
        } else {
            EXPECT_EQ(captureStatusText(), VeltoUI::Text::tr(c.status)) << c.name;
        }
    }
}

TEST_F(PresentResult, ARecognitionThatDidNotRunIsNotACaptureWithoutText) {
    // The line list is empty, just as for a capture without text; only this flag tells the two
    // apart and leads to an error status instead of the no-text one.
    OCREngineResult failed;
    failed.failed = true;
    // Nothing recognises here: the models are not loaded, and the status says so.
    presentRecognition(failed, kRegion, true);
    EXPECT_TRUE(shownLines().empty());
    EXPECT_EQ(captureStatusText(), VeltoUI::Text::tr("capture.status.models_failed"));
    EXPECT_TRUE(captureStatusIsError());
}

TEST_F(PresentResult, BoxesStandOverTheLinesOnTheDesktop) {
    // Both columns are 30 wide and 60 high. The one at x 100 stands to the right of the one at x
    // 10 and is therefore read first, although it comes second in the list.
    presentRecognition(result({line("猫", 10, 20, 30, 60, 0.9f, true), line("猫だ", 100, 20, 30, 60, 0.9f, true)}),
                       kRegion, true);
    const auto& models = VeltoUI::Popups::models();
    // The checks below read both models by index, so a missing box has to end the test here.
    ASSERT_EQ(models.size(), 2u);
    // Vertical columns are read right to left.
    EXPECT_EQ(models[0].line, "猫だ");
    EXPECT_TRUE(models[0].vertical);
    EXPECT_FALSE(models[1].vertical) << "a single character is never a vertical box";
    // The line spans x 10 to 40 and y 20 to 80. Adding the region's corner and the margin of 4
    // gives 10 + 100 - 4 = 106, 20 + 200 - 4 = 216, 40 + 100 + 4 = 144 and 80 + 200 + 4 = 284.
    EXPECT_EQ(models[1].rect, (VeltoUI::PopupHost::Rect{106, 216, 144, 284}));
}

TEST_F(PresentResult, ARepeatedResultIsPassedOverOnlyWhenNotForced) {
    presentRecognition(result({line("猫だ", 0, 0, 100, 30)}), kRegion, true);
    ASSERT_EQ(shownLines(), std::vector<std::string>{"猫だ"});
    VeltoUI::Popups::step(1); // pins a word: a rebuilt set would lose the pin
    ASSERT_TRUE(VeltoUI::Popups::pinned().has_value());

    // The line has moved by 5 pixels but its text is the same, which still counts as a repeat. The
    // pin shows whether the boxes were rebuilt, since their text would look the same either way.
    presentRecognition(result({line("猫だ", 5, 5, 100, 30)}), kRegion, false);
    EXPECT_TRUE(VeltoUI::Popups::pinned().has_value()) << "unforced and unchanged: boxes untouched";
    presentRecognition(result({line("猫だ", 5, 5, 100, 30)}), kRegion, true);
    EXPECT_FALSE(VeltoUI::Popups::pinned().has_value()) << "forced: rebuilt";

    VeltoUI::Popups::step(1);
    // Removing the boxes also forgets the remembered result. Otherwise the same text could not be
    // shown again without force once its boxes were gone.
    destroyOcrPopups();
    presentRecognition(result({line("猫だ", 5, 5, 100, 30)}), kRegion, false);
    EXPECT_EQ(shownLines(), std::vector<std::string>{"猫だ"}) << "after removal even unforced";
}

TEST_F(PresentResult, PrintedFuriganaFollowsTheSetting) {
    auto& settings = Settings::SettingsManager::get();
    // かんじ is 16 high and ends at y 36, just over 漢字, which starts at y 40 and is 60 high. It comes
    // second here although it stands higher, so it is found by position and not by its place in
    // the list.
    const std::vector<OCRTextResult> lines{line("漢字", 0, 40, 200, 60), line("かんじ", 20, 20, 100, 16)};
    settings.setBool("ocr.hide_printed_furigana", true);
    presentRecognition(result(lines), kRegion, true);
    EXPECT_EQ(shownLines(), std::vector<std::string>{"漢字"});
    settings.setBool("ocr.hide_printed_furigana", false);
    // The lines are the same as before, so the result is forced to make the changed setting take
    // effect.
    presentRecognition(result(lines), kRegion, true);
    EXPECT_EQ(shownLines().size(), 2u);
    // Turns the setting on again for later tests, since it belongs to the whole process.
    settings.setBool("ocr.hide_printed_furigana", true);
}

} // namespace
