// From a recognition result to the strip's words, and the frame-difference test that decides
// which grabs are recognised.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "velto_app/lookup/velto_snippet.h"
#include "velto_app/watch/frame_difference.h"
#include "velto_app/watch/watch_line_text.h"
#include "velto_core/settings/settings_manager.h"
#include "watch_helpers.h"

namespace {

// The corners run clockwise from the top left: x 10, y 0, w 90, h 14 becomes (10, 0), (100, 0),
// (100, 14), (10, 14).
Velto::OCR::OCRTextResult line(const std::string& text, float confidence, float x, float y, float w, float h,
                               bool vertical = false) {
    Velto::OCR::OCRTextResult r;
    r.text = text;
    r.confidence = confidence;
    r.box = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    r.vertical = vertical;
    return r;
}

Velto::OCR::OCREngineResult result(std::vector<Velto::OCR::OCRTextResult> lines) {
    Velto::OCR::OCREngineResult r;
    r.results = std::move(lines);
    return r;
}

TEST(WatchJoin, ConfidentJapaneseLinesInReadingOrder) {
    // Settings are shared by the whole process, so the test sets the one it depends on instead of
    // relying on what an earlier test left.
    Settings::SettingsManager::get().setBool("ocr.hide_printed_furigana", true);
    struct Case {
        const char* what;
        Velto::OCR::OCREngineResult input;
        const char* joined;
    };
    // The confidence bound is inclusive: 0.3 stays, 0.29 goes. Kept lines are joined by one space,
    // with none before the first or after the last, so a single line comes back unchanged and no
    // lines give an empty string.
    const Case cases[] = {
        {"no lines", result({}), ""},
        {"only unsure lines", result({line("日本", 0.29f, 0, 0, 100, 30)}), ""},
        {"exactly 0.3 is kept", result({line("日本", 0.3f, 0, 0, 100, 30)}), "日本"},
        {"Latin only is left out", result({line("Hello", 0.9f, 0, 0, 100, 30), line("箸", 0.9f, 0, 50, 100, 30)}), "箸"},
        {"mixed is kept whole", result({line("OK です", 0.9f, 0, 0, 100, 30)}), "OK です"},
        {"top to bottom, not detection order",
         result({line("二行目", 0.9f, 0, 60, 300, 40), line("一行目", 0.9f, 0, 0, 300, 40)}), "一行目 二行目"},
        {"vertical columns right to left",
         result({line("左の列", 0.9f, 0, 0, 40, 300, true), line("右の列", 0.9f, 100, 0, 40, 300, true)}),
         "右の列 左の列"},
    };
    for (const auto& c : cases) EXPECT_EQ(WatchText::joinRecognised(c.input), c.joined) << c.what;
}

// The kana line is 14 high and ends at y 14; the kanji line is 40 high and starts at y 16, with
// the kana inside its width. The same input is joined twice and only the setting differs, so the
// setting has to be read on each call.
TEST(WatchJoin, PrintedFuriganaOnlyWhileHidden) {
    // Small kana right over a line with kanji: printed furigana.
    const auto input = result({line("にほんじん", 0.9f, 10, 0, 90, 14), line("日本人です", 0.9f, 0, 16, 200, 40)});
    auto& settings = Settings::SettingsManager::get();
    settings.setBool("ocr.hide_printed_furigana", true);
    EXPECT_EQ(WatchText::joinRecognised(input), "日本人です");
    settings.setBool("ocr.hide_printed_furigana", false);
    EXPECT_EQ(WatchText::joinRecognised(input), "にほんじん 日本人です");
    // Leaves the setting on for later tests. The checks above are EXPECTs, so this line is reached
    // even when one of them fails.
    settings.setBool("ocr.hide_printed_furigana", true);
}

TEST(WatchWords, WordsWithReadingsAndHeadwords) {
    WatchTest::useFixtureDictionary();
    // The service opens the database on its own time, so a null search means that it is not ready
    // yet. The lease is local to the lambda and is given up before each 5 ms sleep, so polling
    // does not keep the lock.
    ASSERT_TRUE(WatchTest::eventually([] {
        auto lease = SnippetProcessor::get()->lockSearch();
        return lease.search != nullptr;
    }));
    const auto tokens = WatchText::tokenizeForStrip("日本人は箸で食べた");
    std::vector<std::string> surfaces;
    for (const auto& t : tokens) surfaces.push_back(t.surface);
    // An ASSERT, because the checks below index the tokens by position and would read past the end
    // of a shorter list.
    ASSERT_EQ(surfaces, (std::vector<std::string>{"日本人", "は", "箸", "で", "食べた"}));
    EXPECT_NE(tokens[0].entryId, 0);
    EXPECT_FALSE(tokens[0].reading.empty());
    EXPECT_EQ(tokens[0].headword, "日本人");
    EXPECT_EQ(tokens[2].reading, "はし");
    // An inflected word keeps its entry's reading and headword.
    EXPECT_EQ(tokens[4].reading, "たべる");
    EXPECT_EQ(tokens[4].headword, "食べる");
    // A kana word with an entry: no furigana, its reading as headword.
    if (tokens[1].entryId != 0) {
        // Whether は has an entry is left open; these two rules hold only when it has one. An empty
        // reading tells the strip to draw no furigana over kana.
        EXPECT_EQ(tokens[1].reading, "");
        EXPECT_EQ(tokens[1].headword, "は");
    }
    // Text the dictionary does not know.
    const auto unknown = WatchText::tokenizeForStrip("ＸＹＺ");
    // The text may be split into several tokens, and only the first is checked, so there must be
    // at least one.
    ASSERT_FALSE(unknown.empty());
    EXPECT_EQ(unknown[0].entryId, 0);
    EXPECT_EQ(unknown[0].reading, "");
    EXPECT_EQ(unknown[0].headword, "");
}

TEST(WatchWords, LookupDaysFromTheLookupLog) {
    WatchTest::useFixtureDictionary();
    // A word that was never looked up gives 0 days rather than an error.
    EXPECT_EQ(WatchText::distinctDaysOf("未知の語"), 0);
}

// cv::Mat takes rows before columns, hence the height first. Scalar::all sets every channel,
// including the fourth one of CV_8UC4.
cv::Mat filled(int w, int h, int value, int type = CV_8UC3) { return cv::Mat(h, w, type, cv::Scalar::all(value)); }

TEST(WatchFrames, WhichGrabsAreRecognised) {
    const cv::Mat grey = filled(64, 32, 100);
    EXPECT_TRUE(WatchFrames::changed(cv::Mat(), grey, 2.0)) << "no reference yet";
    EXPECT_FALSE(WatchFrames::changed(grey, grey.clone(), 2.0)) << "identical";
    EXPECT_DOUBLE_EQ(WatchFrames::meanDifference(grey, grey), 0.0);
    // Images of different size or type count as changed whatever their pixels hold: both cases
    // here have the reference's value of 100.
    EXPECT_TRUE(WatchFrames::changed(grey, filled(65, 32, 100), 2.0)) << "another size";
    EXPECT_TRUE(WatchFrames::changed(grey, filled(64, 32, 100, CV_8UC4), 2.0)) << "another type";
    // The threshold itself is not a change: 102 against 100 is a mean of exactly 2.0, while 103
    // and 97 give 3.0 and pass it.
    EXPECT_FALSE(WatchFrames::changed(grey, filled(64, 32, 102), 2.0)) << "a mean equal to the threshold";
    EXPECT_TRUE(WatchFrames::changed(grey, filled(64, 32, 103), 2.0));
    EXPECT_TRUE(WatchFrames::changed(grey, filled(64, 32, 97), 2.0)) << "darker counts the same";
    // A small subtitle change on a still picture: a quarter of the pixels change by 40.
    cv::Mat subtitle = grey.clone();
    // The rectangle covers 32 x 16 = 512 of 64 x 32 = 2048 pixels. A quarter of them differing by
    // 40 gives a mean of 10, well over the threshold of 2.0 used above.
    subtitle(cv::Rect(0, 0, 32, 16)).setTo(cv::Scalar::all(140));
    EXPECT_DOUBLE_EQ(WatchFrames::meanDifference(subtitle, grey), 10.0);
    // Two empty images give 0 instead of a division by zero pixels.
    EXPECT_DOUBLE_EQ(WatchFrames::meanDifference(cv::Mat(), cv::Mat()), 0.0);
}

TEST(WatchFrames, RegionsOfLargerImagesAreRead) {
    // Rows of a sub-rectangle are not contiguous: each row is read on its own.
    cv::Mat big = filled(100, 100, 0);
    // The left half is 0 and the right half 255, so every channel differs by 255. The two halves
    // are views that share the big image's pixels: their rows lie 300 bytes apart, of which 150
    // belong to each view.
    big(cv::Rect(50, 0, 50, 100)).setTo(cv::Scalar::all(255));
    const cv::Mat left = big(cv::Rect(0, 0, 50, 100));
    const cv::Mat right = big(cv::Rect(50, 0, 50, 100));
    EXPECT_DOUBLE_EQ(WatchFrames::meanDifference(left, right), 255.0);
}

} // namespace
