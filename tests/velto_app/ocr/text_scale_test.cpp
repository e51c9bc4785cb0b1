#include <gtest/gtest.h>

#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/layout/text_scale.h"

namespace {

using namespace Velto::OCR;

// Lines of "characters" (solid blocks with gaps), each `height` pixels tall.
cv::Mat blockLines(int height, int lines, cv::Scalar paper, cv::Scalar ink) {
    cv::Mat image(540, 960, CV_8UC3, paper);
    for (int l = 0; l < lines; ++l) {
        const int top = 30 + l * height * 2;
        for (int x = 40; x + height < 900; x += height + height / 5) {
            image(cv::Rect(x, top, height, height)).setTo(ink);
        }
    }
    return image;
}

TEST(TextScale, MeasuresTheLineHeightOnLightAndDarkThemes) {
    const cv::Scalar white(255, 255, 255), black(0, 0, 0), darkGrey(30, 30, 30), lightGrey(225, 225, 225);
    for (int height : {12, 16, 22, 30, 48}) {
        EXPECT_EQ(TextScale::estimateTextHeight(blockLines(height, 4, white, black)), height);
        EXPECT_EQ(TextScale::estimateTextHeight(blockLines(height, 4, darkGrey, lightGrey)), height);
    }
}

TEST(TextScale, SideBySideBlocksDoNotMergeTheirLines) {
    // Two blocks of lines, the right one shifted by half a line: per strip the runs stay apart.
    cv::Mat image(540, 960, CV_8UC3, cv::Scalar(255, 255, 255));
    for (int l = 0; l < 5; ++l) {
        image(cv::Rect(20, 20 + l * 40, 400, 20)).setTo(cv::Scalar(0, 0, 0));
        image(cv::Rect(500, 30 + l * 40, 400, 20)).setTo(cv::Scalar(0, 0, 0));
    }
    EXPECT_EQ(TextScale::estimateTextHeight(image), 20);
}

TEST(TextScale, NothingToMeasureGivesZero) {
    EXPECT_EQ(TextScale::estimateTextHeight(cv::Mat()), 0);
    EXPECT_EQ(TextScale::estimateTextHeight(cv::Mat(200, 300, CV_8UC3, cv::Scalar(255, 255, 255))), 0);
    // Faint texture below the contrast floor is no ink.
    cv::Mat faint(200, 300, CV_8UC3, cv::Scalar(200, 200, 200));
    faint(cv::Rect(10, 10, 100, 20)).setTo(cv::Scalar(200 - Ink::kMinContrast + 4, 200 - Ink::kMinContrast + 4, 200));
    EXPECT_EQ(TextScale::estimateTextHeight(faint), 0);
}

TEST(TextScale, DetectionSideFollowsTheTextHeight) {
    struct Case {
        int longest, textHeight, configured, expected;
    };
    const Case cases[] = {
        {960, 0, 960, 960},     // not measured: the configured side
        {960, 22, 960, 960},    // at the target height: as it is
        {960, 44, 960, 480},    // twice as tall: half the size
        {960, 33, 960, 640},    // a third taller: two thirds
        {960, 13, 960, 960},    // small text: the capture's own size, never enlarged
        {1920, 13, 960, 1920},  // even above the configured side, so it is not lost
        {4000, 13, 960, 2048},  // but never beyond the largest side
        {960, 200, 960, 320},   // huge text: not below the smallest side
        {200, 200, 960, 200},   // a small capture is not enlarged to the smallest side
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextScale::detectionSide(c.longest, c.textHeight, c.configured), c.expected)
            << c.longest << " " << c.textHeight;
    }
}

} // namespace
