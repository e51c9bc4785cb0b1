/*
 * Drives the recognition pass with fake model runners, so that what the models see and answer is
 * known exactly. A fake detector turns dark pixels or fixed dots into a probability map, the pass
 * makes regions of it and crops them, and a fake recogniser answers each crop with scripted class
 * scores that are decoded through a short list. The fakes record the input sizes they get, which
 * shows how an image was scaled, cropped or turned. Some tests run the whole pass; others enter at
 * recognizeRegions or detectText to check one stage alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "velto_app/ocr/recognition_pass.h"

namespace {

using namespace Velto::OCR;

// Marks dark input pixels (red plane below zero after normalisation) as text, like a
// detector that sees ink. Records the input sizes it was run on.
class InkDetector : public ModelRunner {
public:
    std::vector<std::pair<int, int>> runs; // height, width

    ModelOutput run(std::vector<float>& input, int height, int width) override {
        runs.emplace_back(height, width);
        auto map = std::make_shared<std::vector<float>>(static_cast<std::size_t>(height) * width);
        // The input is stored plane by plane, so its first height * width values belong to one
        // channel, and index i is the same pixel in the input and in the map.
        for (std::size_t i = 0; i < map->size(); ++i) (*map)[i] = input[i] < 0.0f ? 0.9f : 0.0f;
        // The first field is a bare pointer into the map. The shared owner goes along with it so
        // that the values outlive this call.
        return {map->data(), {1, 1, height, width}, map};
    }
};

// Returns the same probability map whatever the input: scattered small dots, each one a
// fragment, at the input's own size.
class DotsDetector : public ModelRunner {
public:
    int calls = 0;
    std::vector<int> widths;

    ModelOutput run(std::vector<float>&, int height, int width) override {
        ++calls;
        widths.push_back(width);
        auto map = std::make_shared<std::vector<float>>(static_cast<std::size_t>(height) * width, 0.0f);
        for (int i = 0; i < 8; ++i) {
            // The dots are 3 x 3, start every 6 columns and alternate between rows 2 and 8, so no
            // two touch. The last one ends at column 46 and the lower ones at row 10, so the input
            // must be at least 47 wide and 11 high.
            const int x0 = 2 + i * 6, y0 = 2 + (i % 2) * 6;
            for (int y = y0; y < y0 + 3; ++y) {
                for (int x = x0; x < x0 + 3; ++x) (*map)[static_cast<std::size_t>(y) * width + x] = 0.9f;
            }
        }
        return {map->data(), {1, 1, height, width}, map};
    }
};

// Answers each region with the next scripted class sequence at the given probability.
class ScriptedRecognizer : public ModelRunner {
public:
    struct Line {
        std::vector<int> classes;
        float probability = 0.9f;
    };
    // Lines are used in turn, starting over when they run out. At least one is needed, because the
    // call number is taken modulo the size.
    std::vector<Line> script;
    std::vector<std::pair<int, int>> inputs; // height, width
    // Counted from 0, so 2 fails the third call; -1 matches none.
    int failOnCall = -1;
    bool twoDimensional = false;
    // The blank and the three entries of kList.
    static constexpr int kClasses = 4;

    ModelOutput run(std::vector<float>&, int height, int width) override {
        // The number of recorded inputs serves as the call number, so clearing inputs restarts
        // both the script and the count for failOnCall. The size is recorded before the throw,
        // which means a failed call is counted too.
        const int call = static_cast<int>(inputs.size());
        inputs.emplace_back(height, width);
        if (call == failOnCall) throw ModelRunError("scripted failure");
        const Line& line = script.at(static_cast<std::size_t>(call) % script.size());
        auto rows = std::make_shared<std::vector<float>>();
        for (int k : line.classes) {
            for (int c = 0; c < kClasses; ++c) rows->push_back(c == k ? line.probability : (1 - line.probability) / 3);
        }
        const auto steps = static_cast<std::int64_t>(line.classes.size());
        std::vector<std::int64_t> shape = twoDimensional ? std::vector<std::int64_t>{1, steps}
                                                         : std::vector<std::int64_t>{1, steps, kClasses};
        return {rows->data(), shape, rows};
    }
};

const std::vector<std::string> kList{"A", "B", "C"};

DetectedBox region(float x, float y, float w, float h) {
    DetectedBox b;
    b.quad = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    b.size = std::max(w, h);
    return b;
}

TEST(RecognitionPass, InkBecomesALineWithItsBox) {
    cv::Mat image(120, 300, CV_8UC3, cv::Scalar(255, 255, 255));
    image(cv::Rect(40, 50, 200, 20)).setTo(cv::Scalar(0, 0, 0));
    InkDetector detector;
    ScriptedRecognizer recognizer;
    recognizer.script = {{{1, 0, 2}, 0.9f}};
    const OCREngineResult result = runRecognitionPass(image, PassParameters{}, detector, recognizer, kList);
    ASSERT_EQ(result.results.size(), 1u);
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.results[0].text, "AB");
    EXPECT_FLOAT_EQ(result.results[0].confidence, 0.9f);
    EXPECT_FALSE(result.results[0].vertical);
    EXPECT_TRUE(result.results[0].displayText.empty());
    const BoxBounds b = boundsOf(DetectedBox{result.results[0].box, 0, 0});
    // The region grows around the ink (unclip) and keeps to its place.
    EXPECT_LE(b.x, 40.0f);
    EXPECT_GE(b.x, 20.0f);
    EXPECT_LE(b.y, 50.0f);
    EXPECT_GE(b.y + b.height, 69.0f);
    EXPECT_GE(b.x + b.width, 239.0f);
    EXPECT_LE(b.x + b.width, 260.0f);
    EXPECT_GT(result.inferenceMs, 0.0);
    ASSERT_EQ(detector.runs.size(), 1u);
    // Both sides go up to a multiple of 32: 120 to 128 and 300 to 320.
    EXPECT_EQ(detector.runs[0], (std::pair<int, int>{128, 320}));
}

TEST(RecognitionPass, SizedDetectionLooksOnlyWhereTheTextIsAndKeepsTheBoxesInPlace) {
    // A white page with one line on a dark desktop: the detector is given the page's text with
    // some room, not the desktop, and the box comes back where the line is in the capture.
    cv::Mat image(600, 1400, CV_8UC3, cv::Scalar(40, 40, 40));
    // The desktop's 40 is dark enough for InkDetector to mark as ink, so a crop that took in part
    // of it would yield boxes far away from the line.
    image(cv::Rect(0, 150, 1400, 300)).setTo(cv::Scalar(255, 255, 255));
    // Twelve blocks, 30 wide with gaps of 6: the last starts at 696 and ends at 726, the right
    // edge expected below.
    for (int x = 300; x < 700; x += 36) image(cv::Rect(x, 280, 30, 30)).setTo(cv::Scalar(0, 0, 0));
    InkDetector detector;
    ScriptedRecognizer recognizer;
    recognizer.script = {{{1}, 0.9f}};
    PassParameters p;
    p.textSizedDetection = true;
    const OCREngineResult result = runRecognitionPass(image, p, detector, recognizer, kList);
    ASSERT_EQ(detector.runs.size(), 1u);
    // The line covers 426 x 30, so these limits leave some room around it but rule out the full
    // 1400 x 600.
    EXPECT_LE(detector.runs[0].first, 128);
    EXPECT_LE(detector.runs[0].second, 512);
    // This detector boxes each block: together they cover the line where it stands.
    ASSERT_FALSE(result.results.empty());
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (const OCRTextResult& r : result.results) {
        const BoxBounds b = boundsOf(DetectedBox{r.box, 0, 0});
        left = std::min(left, b.x);
        top = std::min(top, b.y);
        right = std::max(right, b.x + b.width);
        bottom = std::max(bottom, b.y + b.height);
    }
    EXPECT_NEAR(left, 300.0f, 20.0f);
    EXPECT_NEAR(top, 280.0f, 15.0f);
    EXPECT_NEAR(right, 726.0f, 20.0f);
    EXPECT_NEAR(bottom, 310.0f, 15.0f);
}

TEST(RecognitionPass, SizedDetectionGivesASmallCaptureWhole) {
    // A short line on a small white capture: the detector sees all of it, as a crop of it would
    // move the boxes' edges; the box still comes back where the line is.
    cv::Mat image(300, 540, CV_8UC3, cv::Scalar(255, 255, 255));
    for (int x = 200; x < 340; x += 20) image(cv::Rect(x, 140, 16, 16)).setTo(cv::Scalar(0, 0, 0));
    InkDetector detector;
    ScriptedRecognizer recognizer;
    recognizer.script = {{{1}, 0.9f}};
    PassParameters p;
    p.textSizedDetection = true;
    const OCREngineResult result = runRecognitionPass(image, p, detector, recognizer, kList);
    ASSERT_EQ(detector.runs.size(), 1u);
    // The whole 540 x 300 capture with its sides rounded up to multiples of 32, not a crop around
    // the 136 x 16 line.
    EXPECT_EQ(detector.runs[0], std::make_pair(320, 544));
    ASSERT_FALSE(result.results.empty());
    // Whether the blocks come back joined or apart, the first box has to begin at the line's left
    // end.
    const BoxBounds b = boundsOf(DetectedBox{result.results[0].box, 0, 0});
    EXPECT_NEAR(b.y, 140.0f, 8.0f);
    EXPECT_NEAR(b.x, 200.0f, 20.0f);
}

TEST(RecognitionPass, NoRegionsIsAnEmptyResultNotAFailure) {
    const cv::Mat blank(64, 64, CV_8UC3, cv::Scalar(255, 255, 255));
    InkDetector detector;
    ScriptedRecognizer recognizer;
    recognizer.script = {{{1}, 0.9f}};
    const OCREngineResult result = runRecognitionPass(blank, PassParameters{}, detector, recognizer, kList);
    EXPECT_TRUE(result.results.empty());
    EXPECT_FALSE(result.failed);
    EXPECT_TRUE(recognizer.inputs.empty());

    const OCREngineResult none = runRecognitionPass(cv::Mat(), PassParameters{}, detector, recognizer, kList);
    EXPECT_TRUE(none.results.empty());
    EXPECT_EQ(none.inferenceMs, 0.0);
}

TEST(RecognitionPass, TallCropsAreTurnedUpright) {
    const cv::Mat image(100, 100, CV_8UC3, cv::Scalar(200, 200, 200));
    struct Case {
        float height;
        bool vertical;
        std::pair<int, int> recInput; // height, width after turning and scaling to 48
    };
    // A 20-wide region: 30 high is exactly 1.5 times as tall (horizontal), 31 is vertical.
    for (const Case& c : {Case{30, false, {48, 32}}, Case{31, true, {48, 75}}}) {
        ScriptedRecognizer recognizer;
        recognizer.script = {{{1}, 0.9f}};
        OCREngineResult result;
        const DetectedBox r = region(10, 10, 20, c.height);
        recognizeRegions(image, {r}, PassParameters{}, recognizer, kList, result);
        ASSERT_EQ(result.results.size(), 1u);
        EXPECT_EQ(result.results[0].vertical, c.vertical) << c.height;
        EXPECT_EQ(result.results[0].box, r.quad); // the detection quad, also for a vertical line
        ASSERT_EQ(recognizer.inputs.size(), 1u);
        EXPECT_EQ(recognizer.inputs[0], c.recInput) << c.height;
    }
}

TEST(RecognitionPass, ThresholdAndEmptyTextDecideWhatIsKept) {
    const cv::Mat image(100, 200, CV_8UC3, cv::Scalar(200, 200, 200));
    struct Case {
        const char* name;
        std::vector<int> classes;
        float probability;
        bool kept;
    };
    // With a single step the confidence equals that step's probability, so the first two cases lie
    // one float apart and show that the threshold itself passes. The last two are well above it
    // and are dropped because their text is empty.
    const Case cases[] = {
        {"at the threshold", {1}, 0.5f, true},
        {"just below", {1}, std::nextafter(0.5f, 0.0f), false},
        {"empty text", {0, 0}, 1.0f, false},
        {"classes beyond the list only", {3, 3}, 0.9f, false},
    };
    PassParameters p;
    p.recThreshold = 0.5f;
    for (const Case& c : cases) {
        ScriptedRecognizer recognizer;
        recognizer.script = {{c.classes, c.probability}};
        OCREngineResult result;
        // This list has two entries where kList has three, which puts class 3 beyond it.
        recognizeRegions(image, {region(10, 10, 60, 20)}, p, recognizer, {"A", "B"}, result);
        EXPECT_EQ(result.results.size(), c.kept ? 1u : 0u) << c.name;
    }
}

TEST(RecognitionPass, TwoDimensionalOutputCountsOneClass) {
    const cv::Mat image(100, 200, CV_8UC3, cv::Scalar(200, 200, 200));
    ScriptedRecognizer recognizer;
    recognizer.script = {{{1, 2}, 0.9f}};
    recognizer.twoDimensional = true;
    OCREngineResult result;
    recognizeRegions(image, {region(10, 10, 60, 20)}, PassParameters{}, recognizer, kList, result);
    // The shape {1, 2} has no third dimension to give a class count, so the count is taken as 1.
    // That leaves just the blank, the text is empty and the region is dropped, although the same
    // scores in three dimensions would read AB.
    EXPECT_TRUE(result.results.empty());
}

TEST(RecognitionPass, UnusableRegionsAreSkipped) {
    const cv::Mat image(100, 200, CV_8UC3, cv::Scalar(200, 200, 200));
    ScriptedRecognizer recognizer;
    recognizer.script = {{{2}, 0.9f}};
    DetectedBox threeCorners = region(10, 10, 60, 20);
    threeCorners.quad.pop_back();
    OCREngineResult result;
    // The first region lacks a corner and the second is half a pixel each way, so neither gives a
    // crop. They are passed over without ending the loop, and the third is still read.
    recognizeRegions(image, {threeCorners, region(5, 5, 0.5f, 0.5f), region(10, 40, 60, 20)}, PassParameters{},
                     recognizer, kList, result);
    ASSERT_EQ(result.results.size(), 1u);
    EXPECT_EQ(result.results[0].text, "B");
    EXPECT_EQ(recognizer.inputs.size(), 1u);
}

TEST(RecognitionPass, AFailureHalfWayIsReportedAsAFailure) {
    // Three ink lines; the recogniser fails on the third after two good ones.
    cv::Mat image(200, 300, CV_8UC3, cv::Scalar(255, 255, 255));
    for (int y : {20, 80, 140}) image(cv::Rect(30, y, 200, 20)).setTo(cv::Scalar(0, 0, 0));
    InkDetector detector;
    ScriptedRecognizer recognizer;
    recognizer.script = {{{1}, 0.9f}};
    recognizer.failOnCall = 2;
    const OCREngineResult result = runRecognitionPass(image, PassParameters{}, detector, recognizer, kList);
    EXPECT_EQ(recognizer.inputs.size(), 3u);
    // The error thrown by the recogniser does not leave the pass but comes back as the failed
    // flag. The two lines already read are discarded along with their time, so a caller cannot
    // mistake part of a page for all of it.
    EXPECT_TRUE(result.failed);
    EXPECT_TRUE(result.results.empty());
    EXPECT_EQ(result.inferenceMs, 0.0);

    // Clearing the record sets the call number back to 0, and the same recogniser then reads all
    // three lines.
    recognizer.inputs.clear();
    recognizer.failOnCall = -1;
    const OCREngineResult good = runRecognitionPass(image, PassParameters{}, detector, recognizer, kList);
    EXPECT_FALSE(good.failed);
    EXPECT_EQ(good.results.size(), 3u);
}

TEST(RecognitionPass, FragmentsTriggerCoarserDetection) {
    // DotsDetector ignores the pixels, so just the size matters here: 960 is the longer side, the
    // one that maxSide limits.
    const cv::Mat image(540, 960, CV_8UC3, cv::Scalar(255, 255, 255));
    struct Case {
        int maxSide;
        std::vector<int> widths; // detector input widths, first run first
    };
    // The eight fragments make detection try again at half the side until that gets too small. The
    // cases bracket the limit: 320 is still tried, while 300, half of 600, and 240, half of 480,
    // are not.
    const Case cases[] = {
        {960, {960, 480}},
        {1280, {960, 640, 320}}, // a 960-wide capture is not enlarged: 960, then 640, then 320
        {600, {608}},
    };
    for (const Case& c : cases) {
        DotsDetector detector;
        const auto regions = detectText(detector, image, c.maxSide, 0.3f);
        // The recorded widths are multiples of 32, so a side of 600 appears as 608.
        EXPECT_EQ(detector.widths, c.widths) << c.maxSide;
        // The dots come back at every scale, so the coarser runs cannot clear them and the regions
        // returned are still fragments.
        EXPECT_EQ(countFragments(regions), 8) << c.maxSide;
    }
}

} // namespace
