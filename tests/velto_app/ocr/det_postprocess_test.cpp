/*
 * Feeds small synthetic captures and maps to the text detector's pre- and post-processing and
 * compares the results with values worked out by hand. A capture becomes a normalised RGB tensor
 * through detPreprocess or detTensor; detPostprocess turns a map into boxes, the type that
 * countFragments, boundsOf and mergeRescaledBoxes work on. The two tensor paths must agree when a
 * capture is rescaled, but at scale one detTensor pads where detPreprocess stretches. detTensor
 * fills buffers its caller passes in, so several captures run through the same pair to expose
 * leftovers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "velto_app/ocr/engine/postprocess.h"

namespace {

using namespace Velto::OCR;

// The size is given apart from w and h, so a box can fall on either side of the fragment limit
// whatever its quad. Corners run clockwise from the top left.
DetectedBox boxAt(float x, float y, float w, float h, float size) {
    DetectedBox b;
    b.quad = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    b.size = size;
    b.score = 0.9f;
    return b;
}

TEST(DetPreprocess, TensorSizesAndRatios) {
    struct Case {
        int width, height, maxSide;
        int tensorWidth, tensorHeight;
        bool upscale = false;
    };
    // The longer side is fitted to maxSide, enlarging only when upscale is set, then both sides
    // round up to a multiple of 32. So 960 x 540 at 1440 with upscale becomes 1440 x 810, and 810
    // rounds up to 26 * 32 = 832.
    const Case cases[] = {
        {100, 40, 960, 128, 64},
        {2000, 1000, 960, 960, 480},
        {10, 10, 960, 32, 32},
        {960, 540, 960, 960, 544},
        {1000, 300, 480, 480, 160}, // 480 x 144 rounded up to multiples of 32
        // Small text is enlarged before detection when asked.
        {960, 540, 1440, 1440, 832, true},
        {100, 40, 200, 224, 96, true},
        {2000, 1000, 960, 960, 480, true},
    };
    for (const Case& c : cases) {
        const cv::Mat image(c.height, c.width, CV_8UC3, cv::Scalar(255, 255, 255));
        const DetInput in = detPreprocess(image, c.maxSide, c.upscale);
        EXPECT_EQ(in.width, c.tensorWidth) << c.width << "x" << c.height;
        EXPECT_EQ(in.height, c.tensorHeight) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(in.ratioW, static_cast<float>(c.width) / static_cast<float>(c.tensorWidth));
        EXPECT_FLOAT_EQ(in.ratioH, static_cast<float>(c.height) / static_cast<float>(c.tensorHeight));
        EXPECT_EQ(in.data.size(), static_cast<std::size_t>(3) * c.tensorWidth * c.tensorHeight);
    }
    // An empty capture yields no data but ratios of 1, so arithmetic with them stays finite.
    const DetInput none = detPreprocess(cv::Mat(), 960);
    EXPECT_TRUE(none.data.empty());
    EXPECT_EQ(none.ratioW, 1.0f);
    EXPECT_EQ(none.ratioH, 1.0f);
}

TEST(DetPreprocess, BgrPixelsBecomeNormalisedRgbPlanes) {
    const cv::Mat image(32, 32, CV_8UC3, cv::Scalar(0, 128, 255)); // B 0, G 128, R 255
    const DetInput in = detPreprocess(image, 960);
    const std::size_t plane = 32 * 32;
    // Planes lie one after another, red first, so 0, 1024 and 2048 index the same pixel's red,
    // green and blue. Red 255 gives (1 - 0.485) / 0.229, about 2.25; swapped channels would fail
    // here.
    EXPECT_FLOAT_EQ(in.data[0], (255.0f / 255.0f - 0.485f) / 0.229f);
    EXPECT_FLOAT_EQ(in.data[plane], (128.0f / 255.0f - 0.456f) / 0.224f);
    EXPECT_FLOAT_EQ(in.data[2 * plane], (0.0f - 0.406f) / 0.225f);

    const cv::Mat grayImage(32, 32, CV_8UC1, cv::Scalar(255));
    const DetInput fromGray = detPreprocess(grayImage, 960);
    EXPECT_FLOAT_EQ(fromGray.data[2 * plane], (1.0f - 0.406f) / 0.225f);
}

TEST(DetPostprocess, TheFortyByTwentyBlock) {
    std::vector<float> map(40 * 20, 0.0f);
    // The block is 30 x 10 pixels, but its rectangle measures 29 x 9 from corner pixel to corner
    // pixel. Growth is 29 * 9 * 1.5 / (2 * 38) = 5.15; doubled and rounded up that is 11, or 5
    // pixels a side, taking x from 5..34 to 0..39 and y from 5..14 to 0..19.
    for (int y = 5; y <= 14; ++y) {
        for (int x = 5; x <= 34; ++x) map[y * 40 + x] = 0.9f;
    }
    const auto boxes = detPostprocess(map.data(), 20, 40, 1.0f, 1.0f, 0.3f, 1.5f);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FLOAT_EQ(boxes[0].score, 0.9f);
    EXPECT_FLOAT_EQ(boxes[0].size, 39.0f);
    const std::vector<cv::Point2f> quad{{0, 0}, {39, 0}, {39, 19}, {0, 19}};
    ASSERT_EQ(boxes[0].quad.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(boxes[0].quad[i].x, quad[i].x, 1e-4) << i;
        EXPECT_NEAR(boxes[0].quad[i].y, quad[i].y, 1e-4) << i;
    }

    // The same map with ratios scales the corners to the capture.
    const auto scaled = detPostprocess(map.data(), 20, 40, 2.0f, 0.5f, 0.3f, 1.5f);
    ASSERT_EQ(scaled.size(), 1u);
    EXPECT_NEAR(scaled[0].quad[2].x, 19.5f, 1e-4);
    EXPECT_NEAR(scaled[0].quad[2].y, 38.0f, 1e-4);
    EXPECT_FLOAT_EQ(scaled[0].size, 39.0f); // measured before scaling
}

TEST(DetPostprocess, ExpansionIsMeasuredOnTheRegionsRectangle) {
    // An elliptic blob, as the detector marks a shrunk text line. Its rectangle, not its
    // smaller rounded outline, sets the growth, so line ends are not cut off.
    const int w = 120, h = 50;
    std::vector<float> map(static_cast<std::size_t>(w) * h, 0.0f);
    int minX = w, maxX = 0, minY = h, maxY = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double dx = (x - 60) / 40.0, dy = (y - 25) / 8.0;
            // Points exactly on the outline count as inside, so the blob spans x 20..100 and y
            // 17..33, which makes rw 80 and rh 16.
            if (dx * dx + dy * dy > 1.0) continue;
            map[static_cast<std::size_t>(y) * w + x] = 0.9f;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    }
    const double rw = maxX - minX, rh = maxY - minY;
    // Here 80 * 16 * 1.5 / 192 = 10.
    const double distance = rw * rh * 1.5 / (2.0 * (rw + rh));
    int k = static_cast<int>(std::ceil(2.0 * distance));
    // An odd window reaches equally far on both sides of its centre: 20 becomes 21, which is 10
    // pixels each way.
    if (k % 2 == 0) ++k;
    const int grow = k / 2;

    const auto boxes = detPostprocess(map.data(), h, w, 1.0f, 1.0f, 0.3f, 1.5f);
    ASSERT_EQ(boxes.size(), 1u);
    const BoxBounds b = boundsOf(boxes[0]);
    // The line's ends grow by the full distance (the outline's own measure would give 8).
    EXPECT_EQ(grow, 10);
    // The left edge may land from 8 to 10.5. A growth of 8 would put it at 12 and fail, so the
    // tolerance still tells the two measures apart.
    EXPECT_LE(b.x, minX - grow + 0.5);
    EXPECT_GE(b.x, minX - grow - 2.0);
    EXPECT_GE(b.x + b.width, maxX + grow - 0.5);
    EXPECT_LE(b.x + b.width, maxX + grow + 2.0);
    EXPECT_LE(b.y, minY - grow + 0.5);
    EXPECT_GE(b.y + b.height, maxY + grow - 0.5);
}

TEST(DetPostprocess, MapsThatGiveNoBox) {
    struct Case {
        const char* name;
        float fill;      // the block's value
        int blockWidth;  // block at (5, 5)
        int blockHeight;
        float boxThreshold;
    };
    // A fill of 0.3 is paired with a box threshold of 0.1, so a low mean cannot explain the empty
    // result. 0.35 passes binarisation but not the 0.5 mean. The 2 x 2 block measures 1 x 1
    // between its corner pixels, an area of 1.
    const Case cases[] = {
        {"binarisation is strictly above 0.3", 0.3f, 20, 8, 0.1f},
        {"a single pixel has a one-point contour", 0.9f, 1, 1, 0.3f},
        {"mean below the box threshold", 0.35f, 20, 8, 0.5f},
        {"area below 3", 0.9f, 2, 2, 0.3f},
    };
    for (const Case& c : cases) {
        std::vector<float> map(40 * 20, 0.0f);
        for (int y = 5; y < 5 + c.blockHeight; ++y) {
            for (int x = 5; x < 5 + c.blockWidth; ++x) map[y * 40 + x] = c.fill;
        }
        EXPECT_TRUE(detPostprocess(map.data(), 20, 40, 1.0f, 1.0f, c.boxThreshold, 1.5f).empty()) << c.name;
    }
    EXPECT_TRUE(detPostprocess(nullptr, 20, 40, 1.0f, 1.0f, 0.3f, 1.5f).empty());
}

TEST(DetPostprocess, BoxesComeSortedByTheirTop) {
    std::vector<float> map(60 * 60, 0.0f);
    auto block = [&](int x0, int y0) {
        for (int y = y0; y < y0 + 6; ++y) {
            for (int x = x0; x < x0 + 20; ++x) map[y * 60 + x] = 0.8f;
        }
    };
    // Drawn bottom, top, middle, so the order of drawing is not the order expected. Each block
    // grows by 3 pixels (19 * 5 * 1.5 / 48 = 2.97; doubled, rounded up and made odd, 7), which
    // puts the tops at 37, 2 and 19.
    block(5, 40);
    block(30, 5);
    block(5, 22);
    const auto boxes = detPostprocess(map.data(), 60, 60, 1.0f, 1.0f, 0.3f, 1.5f);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_LT(boxes[0].quad[0].y, boxes[1].quad[0].y);
    EXPECT_LT(boxes[1].quad[0].y, boxes[2].quad[0].y);
    EXPECT_GT(boxes[0].quad[0].x, 20.0f); // the block at (30, 5) is first
}

TEST(Fragments, CountAndBounds) {
    // The limit is strict: 15.9 counts as a fragment and 16.0 does not. The quads are all 1 x 1,
    // so the stored size decides, not the corners.
    EXPECT_EQ(countFragments({boxAt(0, 0, 1, 1, 15.9f), boxAt(0, 0, 1, 1, 16.0f), boxAt(0, 0, 1, 1, 40.0f)}), 1);
    const BoxBounds b = boundsOf(boxAt(3, 4, 10, 5, 20));
    EXPECT_FLOAT_EQ(b.x, 3);
    EXPECT_FLOAT_EQ(b.y, 4);
    EXPECT_FLOAT_EQ(b.width, 10);
    EXPECT_FLOAT_EQ(b.height, 5);
    const BoxBounds none = boundsOf(DetectedBox{});
    EXPECT_EQ(none.width, 0.0f);
}

TEST(MergeRescaledBoxes, ReplacesFragmentsOnlyWhenThreeAreCovered) {
    const DetectedBox line = boxAt(0, 100, 200, 20, 200);
    // Sizes 200 and 50 are not fragments, so even a box covering both changes nothing. The lower
    // box stands first, an order that sorting by top would reverse.
    const std::vector<DetectedBox> noFragments{line, boxAt(0, 10, 50, 10, 50)};
    const auto unchanged = mergeRescaledBoxes(noFragments, {boxAt(0, 0, 300, 300, 300)});
    ASSERT_EQ(unchanged.size(), 2u);
    EXPECT_EQ(unchanged[0].quad, noFragments[0].quad); // first list's own order kept

    // Fragments with centres at x = 5, 15 and 25 on row y = 5.
    const std::vector<DetectedBox> first{boxAt(0, 0, 10, 10, 10), boxAt(10, 0, 10, 10, 10), boxAt(20, 0, 10, 10, 10), line};
    // This box spans x 0..20, taking in the centres at 5 and 15 but not 25; two are too few.
    const auto coversTwo = mergeRescaledBoxes(first, {boxAt(0, 0, 20, 10, 20)});
    EXPECT_EQ(coversTwo.size(), 4u);

    const DetectedBox coarse = boxAt(0, 0, 30, 10, 30);
    const auto coversThree = mergeRescaledBoxes(first, {coarse});
    ASSERT_EQ(coversThree.size(), 2u);
    EXPECT_EQ(coversThree[0].quad, coarse.quad);
    EXPECT_EQ(coversThree[1].quad, line.quad);

    // A big box mostly inside a replacement goes too; one mostly outside stays.
    const std::vector<DetectedBox> withBig{boxAt(0, 0, 10, 10, 10), boxAt(10, 0, 10, 10, 10), boxAt(20, 0, 10, 10, 10),
                                           boxAt(0, 2, 20, 10, 20), boxAt(25, 5, 20, 20, 20)};
    // The box at (0, 2) has 8 of its 10 rows inside the replacement, so it goes; the one at (25,
    // 5) shares 5 x 5 of its 20 x 20 pixels, about 6 percent, and stays. Both have size 20, so
    // neither is a fragment.
    const auto merged = mergeRescaledBoxes(withBig, {boxAt(0, 0, 30, 10, 30)});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].quad, coarse.quad);
    EXPECT_FLOAT_EQ(merged[1].quad[0].x, 25.0f);
}

TEST(FindContoursIn, ConvertsToPointLists) {
    Velto::OCR::Raster::Mask mask(4, 3);
    // In a mask 4 wide, index 5 is (1, 1) and index 6 is (2, 1).
    mask.data[5] = 255;
    mask.data[6] = 255;
    const auto contours = findContoursIn(mask, Geom::Retrieval::List);
    ASSERT_EQ(contours.size(), 1u);
    EXPECT_EQ(contours[0], (std::vector<cv::Point>{{1, 1}, {2, 1}}));
    EXPECT_EQ(toGeom({{3, 4}}), (std::vector<Geom::Point>{{3, 4}}));
}

} // namespace

namespace {

// A capture whose bytes differ from pixel to pixel and from channel to channel.
cv::Mat patterned(int width, int height, int type) {
    cv::Mat image(height, width, type);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.ptr<std::uint8_t>(y);
        // i counts bytes, not pixels, so adjacent channels differ by 7 and rows by 13, wrapping at
        // 256.
        for (int i = 0; i < width * image.channels(); ++i) row[i] = static_cast<std::uint8_t>((i * 7 + y * 13) & 0xFF);
    }
    return image;
}

} // namespace

TEST(DetTensor, TheBackgroundIsTheCommonestColour) {
    // Gray, B G R and B G R A captures: a dark theme's page with light text and a frame.
    for (const int type : {CV_8UC1, CV_8UC3, CV_8UC4}) {
        cv::Mat image(300, 400, type, cv::Scalar(30, 31, 32, 255));
        image(cv::Rect(0, 0, 400, 12)).setTo(cv::Scalar(200, 200, 200, 255));
        // Frame and text cover 4,800 and 12,000 of the 120,000 pixels, leaving 86 percent to the
        // page.
        image(cv::Rect(40, 100, 300, 40)).setTo(cv::Scalar(220, 221, 222, 255));
        const Raster::ImageView view{image.data, image.cols, image.rows, image.channels(), static_cast<int>(image.step)};
        const std::array<std::uint8_t, 4> background = backgroundOf(view);
        for (int k = 0; k < image.channels(); ++k) EXPECT_EQ(background[static_cast<std::size_t>(k)], k < 3 ? 30 + k : 255) << type;
    }
}

TEST(DetTensor, ScaledCapturesGiveTheSameTensorWithFewerCopies) {
    struct Case {
        int width, height, type, maxSide;
        bool upscale;
    };
    const Case cases[] = {
        {2000, 1000, CV_8UC3, 960, false}, {1000, 300, CV_8UC3, 480, false}, {960, 540, CV_8UC1, 480, false},
        {700, 400, CV_8UC4, 320, false},   {100, 40, CV_8UC3, 200, true},
    };
    // Both buffers carry over from case to case, so anything left by a larger capture would show
    // as a mismatch. None of the cases is at scale one, where padding would make the two tensors
    // differ.
    DetInput reused;
    Raster::Image scratch;
    for (const Case& c : cases) {
        const cv::Mat image = patterned(c.width, c.height, c.type);
        const DetInput expected = detPreprocess(image, c.maxSide, c.upscale);
        detTensor(image, c.maxSide, c.upscale, reused, scratch);
        EXPECT_EQ(reused.width, expected.width) << c.width << "x" << c.height;
        EXPECT_EQ(reused.height, expected.height) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(reused.ratioW, expected.ratioW);
        EXPECT_FLOAT_EQ(reused.ratioH, expected.ratioH);
        EXPECT_EQ(reused.data, expected.data) << c.width << "x" << c.height;
    }
}

TEST(DetTensor, AtScaleOneTheCaptureIsPaddedInItsBackgroundNotStretched) {
    // 100 x 40 under a 960 side: a 128 x 64 tensor whose first 100 x 40 values are the
    // capture's own pixels; map pixels are capture pixels. The capture is a light page with a
    // patterned block, and the selection caught a pixel of a dark frame along its last row and
    // column: the padding takes the page's colour, not the frame's (repeated, the frame would
    // stand as a band as wide as the padding beside the text).
    cv::Mat image(40, 100, CV_8UC3, cv::Scalar(250, 245, 240));
    // The region shares the capture's pixels and matches the source in size and type, so copyTo
    // writes in place instead of allocating.
    patterned(50, 25, CV_8UC3).copyTo(image(cv::Rect(10, 5, 50, 25)));
    image.row(39).setTo(cv::Scalar(20, 20, 20));
    image.col(99).setTo(cv::Scalar(20, 20, 20));
    DetInput in;
    Raster::Image scratch;
    detTensor(image, 960, false, in, scratch);
    ASSERT_EQ(in.width, 128);
    ASSERT_EQ(in.height, 64);
    EXPECT_EQ(in.ratioW, 1.0f);
    EXPECT_EQ(in.ratioH, 1.0f);
    ASSERT_EQ(in.data.size(), 3u * 128 * 64);
    const std::size_t plane = 128 * 64;
    const auto red = [](int v) { return (v / 255.0f - 0.485f) / 0.229f; };
    const auto blue = [](int v) { return (v / 255.0f - 0.406f) / 0.225f; };
    // Only channels 0 and 2 are asked for, so outside the capture the answer is the page's blue,
    // 250, or its red, 240.
    const auto at = [&](int x, int y, int channel) {
        return static_cast<int>(x < 100 && y < 40 ? image.at<cv::Vec3b>(y, x)[channel] : channel == 0 ? 250 : 240);
    };
    // The points take in the pattern, the dark frame, the first padded column and row (100 and 40)
    // and the far corner, so a seam one pixel off would be noticed.
    for (const cv::Point p : {cv::Point(0, 0), cv::Point(99, 39), cv::Point(57, 13), cv::Point(20, 10), cv::Point(99, 5),
                              cv::Point(30, 39), cv::Point(100, 5), cv::Point(127, 20), cv::Point(30, 40),
                              cv::Point(30, 63), cv::Point(127, 63)}) {
        EXPECT_FLOAT_EQ(in.data[static_cast<std::size_t>(p.y) * 128 + p.x], red(at(p.x, p.y, 2))) << p.x << "," << p.y;
        EXPECT_FLOAT_EQ(in.data[2 * plane + static_cast<std::size_t>(p.y) * 128 + p.x], blue(at(p.x, p.y, 0)))
            << p.x << "," << p.y;
    }
    // The same buffers serve a smaller capture next, and nothing at all.
    detTensor(patterned(32, 32, CV_8UC3), 960, false, in, scratch);
    // The tensor must shrink to 3,072 values after holding 24,576.
    EXPECT_EQ(in.data.size(), 3u * 32 * 32);
    detTensor(cv::Mat(), 960, false, in, scratch);
    EXPECT_TRUE(in.data.empty());
    EXPECT_EQ(in.width, 0);
}
