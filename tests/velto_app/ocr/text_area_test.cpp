#include <gtest/gtest.h>

#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/layout/text_area.h"
#include "velto_app/ocr/layout/text_scale.h"

namespace {

using namespace Velto::OCR;

const cv::Scalar kWhite(255, 255, 255), kBlack(0, 0, 0), kDesk(40, 40, 40);

// A white page of `lines` lines of 30-pixel "characters" at (left, top) inside a capture of
// `size`, the rest of which is `around` (the desktop, or more page).
cv::Mat page(cv::Size size, cv::Rect paper, int lines, cv::Scalar around) {
    cv::Mat image(size, CV_8UC3, around);
    image(paper).setTo(kWhite);
    for (int l = 0; l < lines; ++l)
        for (int x = paper.x + 40; x + 30 < paper.x + 600; x += 36)
            image(cv::Rect(x, paper.y + 30 + l * 60, 30, 30)).setTo(kBlack);
    return image;
}

TEST(TextArea, BoundsHoldTheInkAndLeaveBlankPageAndBordersOut) {
    struct Case {
        const char* name;
        cv::Mat image;
        cv::Rect expected;
    };
    const cv::Size size(1400, 600);
    const Case cases[] = {
        {"text in the corner of a blank page", page(size, {0, 0, 1400, 600}, 3, kWhite), {40, 30, 534, 150}},
        // The desktop covers more of the capture than the page does.
        {"a dark desktop above and below", page(size, {0, 180, 1400, 240}, 3, kDesk), {40, 210, 534, 150}},
        {"a dark desktop all round", page(size, {100, 150, 1000, 300}, 3, kDesk), {140, 180, 534, 150}},
    };
    for (const Case& c : cases) {
        const TextArea::Found found = TextArea::find(c.image);
        EXPECT_EQ(found.bounds, c.expected) << c.name;
        EXPECT_EQ(TextScale::estimateTextHeight(found.ink, found.inkInContent), 30) << c.name;
    }
}

TEST(TextArea, APatternedStripAlongTheEdgeIsLeftOut) {
    // The drag took in 10 pixels of a chequered desktop all round a page on a dark band.
    cv::Mat image = page({1420, 500}, {10, 130, 1400, 240}, 3, kDesk);
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x)
            if (x < 10 || y < 10 || x >= image.cols - 10 || y >= image.rows - 10)
                image.at<cv::Vec3b>(y, x) = (x + y) % 2 ? cv::Vec3b(0, 0, 0) : cv::Vec3b(255, 255, 255);
    const TextArea::Found found = TextArea::find(image);
    EXPECT_EQ(found.bounds, cv::Rect(50, 160, 534, 150));
    EXPECT_EQ(TextScale::estimateTextHeight(found.ink, found.inkInContent), 30);
}

TEST(TextArea, BandsTheDragTookInAroundASmallCaptureArePaintedAsItsPage) {
    // A 700 x 80 capture of a line whose first character is a thin bar (一), 7 pixels from a
    // band of dark desktop the drag began on; `frame` draws what lies around the page.
    const auto capture = [](cv::Scalar pageColour, cv::Scalar ink, const auto& frame) {
        cv::Mat image(80, 700, CV_8UC3, pageColour);
        image(cv::Rect(17, 38, 14, 2)).setTo(ink);
        for (int x = 35; x + 12 < 300; x += 16) image(cv::Rect(x, 32, 12, 14)).setTo(ink);
        frame(image);
        return image;
    };
    struct Case {
        const char* name;
        cv::Mat image;
        cv::Scalar pageColour;
        cv::Rect painted; // where the page colour now stands in place of the frame (empty: no change)
    };
    const Case cases[] = {
        {"a desktop band on the left and top, a pixel of it at the bottom",
         capture(kWhite, kBlack, [](cv::Mat& m) {
             m(cv::Rect(0, 0, 10, 80)).setTo(kDesk), m(cv::Rect(0, 0, 700, 10)).setTo(kDesk), m.row(79).setTo(kDesk);
         }),
         kWhite, cv::Rect(0, 0, 10, 80)},
        {"the same, its bottom row", capture(kWhite, kBlack, [](cv::Mat& m) {
             m(cv::Rect(0, 0, 10, 80)).setTo(kDesk), m(cv::Rect(0, 0, 700, 10)).setTo(kDesk), m.row(79).setTo(kDesk);
         }),
         kWhite, cv::Rect(0, 79, 700, 1)},
        {"a light frame round a dark theme's page",
         capture(kDesk, kWhite, [](cv::Mat& m) {
             m(cv::Rect(0, 0, 700, 3)).setTo(kWhite), m(cv::Rect(694, 0, 6, 80)).setTo(cv::Scalar(200, 200, 200));
         }),
         kDesk, cv::Rect(694, 0, 6, 80)},
        {"nothing but page round the text", capture(kWhite, kBlack, [](cv::Mat&) {}), kWhite, cv::Rect()},
        {"a frame of the page's own shade",
         capture(kWhite, kBlack, [](cv::Mat& m) { m(cv::Rect(0, 0, 6, 80)).setTo(cv::Scalar(230, 230, 230)); }), kWhite,
         cv::Rect()},
    };
    for (const Case& c : cases) {
        const cv::Mat painted = TextArea::plainEdgesAsPage(c.image);
        if (c.painted.empty()) {
            EXPECT_TRUE(painted.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(painted.size(), c.image.size()) << c.name;
        // The text and its thin first stroke are untouched; the frame is the page now.
        const cv::Rect text(17, 30, 290, 20);
        EXPECT_EQ(cv::norm(painted(text), c.image(text), cv::NORM_INF), 0.0) << c.name;
        const cv::Vec3b page(static_cast<std::uint8_t>(c.pageColour[0]), static_cast<std::uint8_t>(c.pageColour[1]),
                             static_cast<std::uint8_t>(c.pageColour[2]));
        for (const cv::Point p : {c.painted.tl(), c.painted.br() - cv::Point(1, 1)})
            EXPECT_EQ(painted.at<cv::Vec3b>(p), page) << c.name << " at " << p;
    }
    EXPECT_TRUE(TextArea::plainEdgesAsPage(cv::Mat()).empty());
}

TEST(TextArea, ABlankCaptureHasNoBounds) {
    EXPECT_TRUE(TextArea::find(cv::Mat(100, 200, CV_8UC3, kWhite)).bounds.empty());
    EXPECT_TRUE(TextArea::find(cv::Mat()).bounds.empty());
    EXPECT_TRUE(TextArea::inkBounds(Ink::Map{}).empty());
}

TEST(TextArea, AFullRuleIsNoText) {
    // A line drawn across the whole capture under the text is left out of the bounds.
    cv::Mat image = page({1400, 400}, {0, 0, 1400, 400}, 2, kWhite);
    image(cv::Rect(0, 300, 1400, 3)).setTo(kBlack);
    EXPECT_EQ(TextArea::find(image).bounds, cv::Rect(40, 30, 534, 90));
}

TEST(TextArea, TheMarginGrowsWithTheTextAndStaysInsideTheCapture) {
    const cv::Size size(1000, 500);
    EXPECT_EQ(TextArea::withMargin({100, 100, 200, 50}, 30, size), cv::Rect(70, 70, 260, 110));
    EXPECT_EQ(TextArea::withMargin({100, 100, 200, 50}, 4, size), cv::Rect(84, 84, 232, 82)); // the least margin
    EXPECT_EQ(TextArea::withMargin({5, 480, 990, 20}, 30, size), cv::Rect(0, 450, 1000, 50));
    EXPECT_EQ(TextArea::withMargin({}, 30, size), cv::Rect(0, 0, 1000, 500)); // nothing found: all of it
}

TEST(TextArea, MovedBoxesLandInTheCapturesCoordinates) {
    DetectedBox box;
    box.quad = {{1, 2}, {11, 2}, {11, 7}, {1, 7}};
    std::vector<DetectedBox> boxes{box};
    TextArea::moveBoxes(boxes, {100, 50});
    const std::vector<cv::Point2f> expected{{101, 52}, {111, 52}, {111, 57}, {101, 57}};
    EXPECT_EQ(boxes[0].quad, expected);
}

} // namespace
