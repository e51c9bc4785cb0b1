/*
 * Checks the raster helpers of the OCR engine on images and masks small enough to work out by
 * hand, and on pseudo-random ones with fixed seeds. The hand-made cases compare whole outputs with
 * literal pixels; the random ones compare with a second way to the same result, such as separate
 * resize steps or a plain loop written from the definition. Masks pass through a text form, '#'
 * for set and '.' for clear, so that a failure prints as a picture. The tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <random>
#include <string>
#include <vector>

#include "velto_app/ocr/engine/raster.h"

namespace {

using namespace Velto::OCR;
using namespace Velto::OCR::Raster;

// The caller must pass exactly width * height bytes; nothing here checks it. The buffer is taken
// by value and moved into the image, so a temporary view of the result lives only as long as that
// image.
Image gray(int width, int height, std::vector<std::uint8_t> pixels) {
    Image image;
    image.pixels = std::move(pixels);
    image.width = width;
    image.height = height;
    image.channels = 1;
    return image;
}

// Needs at least one row, and rows as long as the first, since the width comes from rows[0] alone.
// Any character other than '#' counts as clear.
Mask maskFrom(const std::vector<std::string>& rows) {
    Mask mask(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) mask.data[static_cast<std::size_t>(y) * mask.width + x] = rows[y][x] == '#' ? 255 : 0;
    }
    return mask;
}

// Shows only set or clear: a cell of 7 and one of 255 both become '#'. Tests that care about the
// stored values compare mask.data instead.
std::vector<std::string> rowsOf(const Mask& mask) {
    std::vector<std::string> rows;
    for (int y = 0; y < mask.height; ++y) {
        std::string row;
        for (int x = 0; x < mask.width; ++x) row += mask.at(x, y) != 0 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(ToThreeChannel, SpreadsGrayAndDropsAlpha) {
    const std::uint8_t grayBytes[] = {7, 9};
    const Image fromGray = toThreeChannel({grayBytes, 2, 1, 1, 2});
    EXPECT_EQ(fromGray.pixels, (std::vector<std::uint8_t>{7, 7, 7, 9, 9, 9}));
    EXPECT_EQ(fromGray.channels, 3);

    // B G R A rows with two padding bytes each.
    const std::uint8_t bgra[] = {1, 2, 3, 4, 5, 6, 7, 8, 99, 99, 9, 10, 11, 12, 13, 14, 15, 16, 99, 99};
    // The fields are data, width, height, channels and stride in bytes. With a stride of 10 the
    // second row starts at the 9; stepping by 2 * 4 = 8 would let the 99s into the output.
    const Image fromBgra = toThreeChannel({bgra, 2, 2, 4, 10});
    EXPECT_EQ(fromBgra.pixels, (std::vector<std::uint8_t>{1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15}));

    // No pixels, no width or no channels each give an empty image instead of a read through the
    // view.
    EXPECT_TRUE(toThreeChannel({nullptr, 2, 2, 3, 6}).empty());
    EXPECT_TRUE(toThreeChannel({bgra, 0, 2, 4, 10}).empty());
    EXPECT_TRUE(toThreeChannel({bgra, 2, 2, 0, 10}).empty());
}

// Output x samples the source at (x + 0.5) * source / target - 0.5. From 2 to 4 pixels, x = 1
// lands on 0.25, so {0, 255} gives 63.75, stored as 64; x = 0 lands on -0.25 and takes the edge
// pixel. From 4 to 2, x = 0 lands on 0.5, the mean of 10 and 20.
TEST(ResizeBilinear, SamplesPixelCentresAndRoundsHalvesUp) {
    struct Case {
        std::vector<std::uint8_t> source;
        int sourceWidth;
        int targetWidth;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {{0, 255}, 2, 4, {0, 64, 191, 255}},
        {{0, 6}, 2, 4, {0, 2, 5, 6}},   // 1.5 -> 2 and 4.5 -> 5: halves away from zero
        {{10, 20, 30, 40}, 4, 2, {15, 35}},
        {{10, 20, 30}, 3, 3, {10, 20, 30}},
    };
    for (const Case& c : cases) {
        const Image source = gray(c.sourceWidth, 1, c.source);
        EXPECT_EQ(resizeBilinear(source.view(), c.targetWidth, 1).pixels, c.expected);
    }
}

TEST(ResizeBilinearToPlanes, GivesTheValuesOfResizeThenTableLookup) {
    // Distinct tables per plane, so that a swapped plane or channel shows.
    float tables[3][256];
    // Byte 10 becomes 10, 20.25 or 30.5 depending on the plane. The fractions differ between
    // planes and are exact in float, so the test can ask for equality and a value from the wrong
    // table cannot pass.
    for (int p = 0; p < 3; ++p)
        for (int v = 0; v < 256; ++v) tables[p][v] = static_cast<float>(v) * (p + 1) + 0.25f * p;
    std::mt19937 random(7);
    struct Case {
        int channels, width, height, targetWidth, targetHeight;
    };
    const Case cases[] = {
        {3, 37, 23, 64, 32},  // enlarged
        {3, 101, 67, 32, 32}, // reduced
        {4, 40, 30, 40, 30},  // same size, a fourth byte to skip
        {4, 50, 19, 96, 64},
        {1, 21, 13, 32, 32},  // gray gives its byte to every plane
    };
    for (const Case& c : cases) {
        const int stride = c.width * c.channels + 5; // rows with padding
        // The padding bytes are filled with random values too, so a row step that ignores the
        // stride changes the result.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * c.height);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        const ImageView view{bytes.data(), c.width, c.height, c.channels, stride};

        const Image bgr = toThreeChannel(view);
        const Image resized = resizeBilinear(bgr.view(), c.targetWidth, c.targetHeight);
        const std::size_t plane = static_cast<std::size_t>(c.targetWidth) * c.targetHeight;
        // No table holds a negative value, so an element the resize never writes keeps its -1 and
        // fails the comparison.
        std::vector<float> planes(plane * 3, -1.0f);
        resizeBilinearToPlanes(view, c.targetWidth, c.targetHeight, tables, planes.data());
        for (std::size_t i = 0; i < plane; ++i) {
            const std::uint8_t* px = resized.pixels.data() + i * 3;
            // The planes run opposite to the bytes of a pixel: plane 0 takes byte 2 and plane 2
            // takes byte 0. Equality is exact because the bytes must be rounded before the table
            // lookup, just as in the two-step way. ASSERT ends the test at the first mismatch.
            ASSERT_EQ(planes[i], tables[0][px[2]]) << c.channels << " channels, pixel " << i;
            ASSERT_EQ(planes[plane + i], tables[1][px[1]]) << c.channels << " channels, pixel " << i;
            ASSERT_EQ(planes[2 * plane + i], tables[2][px[0]]) << c.channels << " channels, pixel " << i;
        }
    }
}

TEST(ResizeBilinear, SameSizeIsIdentityAndOnePixelRepeats) {
    std::vector<std::uint8_t> bytes(5 * 4 * 3);
    // 37 is odd, so the 60 products stay distinct modulo 256, and a sample taken from a
    // neighbouring pixel or channel shows.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 % 256);
    Image source;
    source.pixels = bytes;
    source.width = 5;
    source.height = 4;
    source.channels = 3;
    EXPECT_EQ(resizeBilinear(source.view(), 5, 4).pixels, bytes);

    const Image dot = gray(1, 1, {42});
    const Image grown = resizeBilinear(dot.view(), 3, 2);
    EXPECT_EQ(grown.pixels, (std::vector<std::uint8_t>(6, 42)));
    EXPECT_EQ(grown.width, 3);
    EXPECT_EQ(grown.height, 2);

    EXPECT_TRUE(resizeBilinear(dot.view(), 0, 2).empty());
    EXPECT_TRUE(resizeBilinear(dot.view(), 2, -1).empty());
    EXPECT_TRUE(resizeBilinear({}, 2, 2).empty());
}

TEST(ResizeBicubic, AnEnlargedThinStrokeStaysDarkAndNarrow) {
    // A one-pixel grey stroke on a light ground, enlarged three times: cubic sampling keeps
    // the samples beside its centre darker than bilinear sampling does, with a light halo.
    const Image stroke = gray(5, 1, {200, 200, 100, 200, 200});
    const Image cubic = resizeBicubic(stroke.view(), 15, 1);
    const Image linear = resizeBilinear(stroke.view(), 15, 1);
    // Output 7 falls on source position 2, the stroke itself, and keeps its 100. Output 3 lies 4/3
    // of a pixel from the stroke, where the cubic weight is about -0.11: taking away that share of
    // a darker pixel lifts the ground from 200 to 211.
    EXPECT_EQ(cubic.pixels, (std::vector<std::uint8_t>{200, 200, 206, 211, 200, 163, 120, 100, 120, 163, 200, 211, 206, 200, 200}));
    // Output 6 lies 1/3 of a pixel from the stroke: the cubic weight of about 0.80 gives 120, the
    // linear weight of 2/3 gives 133.
    EXPECT_LT(cubic.pixels[6], linear.pixels[6]);
    // A step stays within the byte range at both ends.
    const Image step = resizeBicubic(gray(4, 1, {0, 0, 255, 255}).view(), 16, 1);
    EXPECT_EQ(step.pixels.front(), 0);
    EXPECT_EQ(step.pixels.back(), 255);
    // Flat areas stay flat; same size is the identity; unusable sizes give nothing.
    EXPECT_EQ(resizeBicubic(gray(2, 2, {77, 77, 77, 77}).view(), 5, 3).pixels, std::vector<std::uint8_t>(15, 77));
    const Image ramp = gray(3, 2, {0, 100, 200, 30, 130, 230});
    EXPECT_EQ(resizeBicubic(ramp.view(), 3, 2).pixels, ramp.pixels);
    EXPECT_TRUE(resizeBicubic(ramp.view(), 0, 2).empty());
    EXPECT_TRUE(resizeBicubic({}, 2, 2).empty());
}

TEST(ResizeBicubic, EveryPixelIsItsSixteenWeighedSamples) {
    // The sampling as written out for one pixel at a time: four rows of four taps each, the
    // taps of a row summed first. The resize must give exactly these bytes, enlarging or not.
    const auto tap = [](int i, int source, int target, int k, int& index) {
        const double s = (i + 0.5) * (static_cast<double>(source) / target) - 0.5;
        // Floor, not a plain cast, because the first positions can be negative when enlarging:
        // -0.25 must give base -1 and t = 0.75, whereas truncation would give base 0 and a
        // negative t.
        const int base = static_cast<int>(std::floor(s));
        const float t = static_cast<float>(s - base);
        // Distances from the sample to its four taps at base - 1 to base + 2. For output 6 of a 5
        // to 15 resize, s is 1.667, so t = 0.667 and the distances are 1.667, 0.667, 0.333 and
        // 1.333.
        const float d = std::array<float, 4>{1.0f + t, t, 1.0f - t, 2.0f - t}[static_cast<std::size_t>(k)];
        constexpr float a = -0.75f;
        // Taps beyond the border repeat the edge pixel, so the four weights keep their full sum
        // there.
        index = std::clamp(base - 1 + k, 0, source - 1);
        // One cubic for the two near taps and one for the two far ones. Both are 0 at distance 1,
        // and the first is 1 at distance 0, so a sample that falls on a pixel returns that pixel
        // unchanged.
        return d <= 1.0f ? ((a + 2.0f) * d - (a + 3.0f)) * d * d + 1.0f : ((a * d - 5.0f * a) * d + 8.0f * a) * d - 4.0f * a;
    };
    struct Case {
        int width, height, channels, toWidth, toHeight;
    };
    // The last two cases enlarge one axis while reducing the other, so swapped width and height
    // factors cannot go unseen.
    const Case cases[] = {{30, 20, 3, 72, 48}, {17, 9, 1, 40, 23}, {40, 30, 3, 25, 48}, {12, 50, 3, 30, 20}};
    std::uint32_t seed = 7;
    for (const Case& c : cases) {
        Image source;
        source.width = c.width, source.height = c.height, source.channels = c.channels;
        source.pixels.resize(static_cast<std::size_t>(c.width) * c.height * c.channels);
        // Takes the top byte of a 32-bit generator that relies on unsigned wrap-around; its low
        // bits repeat after short periods. The seed runs on from case to case.
        for (std::uint8_t& p : source.pixels) p = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
        const Image resized = resizeBicubic(source.view(), c.toWidth, c.toHeight);
        ASSERT_EQ(resized.pixels.size(), static_cast<std::size_t>(c.toWidth) * c.toHeight * c.channels);
        // Mismatches are counted so that a failing case reports once, not once for each byte.
        int wrong = 0;
        for (int y = 0; y < c.toHeight; ++y) {
            for (int x = 0; x < c.toWidth; ++x) {
                for (int ch = 0; ch < c.channels; ++ch) {
                    float sum = 0.0f;
                    for (int ky = 0; ky < 4; ++ky) {
                        int sy = 0;
                        const float wy = tap(y, c.height, c.toHeight, ky, sy);
                        // Float addition depends on its order, so each row is summed by itself
                        // before its vertical weight is applied; another grouping could tip a
                        // value near a half to the next byte.
                        float line = 0.0f;
                        for (int kx = 0; kx < 4; ++kx) {
                            int sx = 0;
                            const float wx = tap(x, c.width, c.toWidth, kx, sx);
                            line += wx * source.pixels[(static_cast<std::size_t>(sy) * c.width + sx) * c.channels + ch];
                        }
                        sum += wy * line;
                    }
                    // Cubic weights can overshoot, so the rounded sum is limited before the cast;
                    // 260 would otherwise wrap to 4. The bounds are long to match what lround
                    // returns.
                    const auto expected = static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
                    wrong += resized.pixels[(static_cast<std::size_t>(y) * c.toWidth + x) * c.channels + ch] != expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << c.width << "x" << c.height << " to " << c.toWidth << "x" << c.toHeight;
    }
}

TEST(SolvePerspective, SingularSystemLeavesTheTransformAlone) {
    Perspective t;
    t.h02 = 7.0;
    // Points on one line do not determine a perspective. The 7 set above, and the h00 of 1 the
    // transform starts with, must both survive the failed call.
    const std::array<Geom::PointF, 4> collinear{{{0, 0}, {1, 0}, {2, 0}, {3, 0}}};
    EXPECT_FALSE(solvePerspective(collinear, collinear, t));
    EXPECT_EQ(t.h02, 7.0);
    EXPECT_EQ(t.h00, 1.0);
}

TEST(SolvePerspective, RectangleCornersGiveIdentityAndScale) {
    const std::array<Geom::PointF, 4> corners{{{0, 0}, {9, 0}, {9, 4}, {0, 4}}};
    Perspective t;
    // A value left over from earlier use must be overwritten by a successful solve.
    t.h00 = 5;
    ASSERT_TRUE(solvePerspective(corners, corners, t));
    const double expected[8] = {1, 0, 0, 0, 1, 0, 0, 0};
    const double got[8] = {t.h00, t.h01, t.h02, t.h10, t.h11, t.h12, t.h20, t.h21};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(got[i], expected[i], 1e-12) << i;

    // Each corner goes to (2x + 10, 2y + 20), for instance (9, 4) to (28, 28), so the scale
    // belongs in h00 and h11 and the offset in h02 and h12.
    const std::array<Geom::PointF, 4> doubled{{{10, 20}, {28, 20}, {28, 28}, {10, 28}}};
    ASSERT_TRUE(solvePerspective(corners, doubled, t));
    EXPECT_NEAR(t.h00, 2.0, 1e-12);
    EXPECT_NEAR(t.h11, 2.0, 1e-12);
    EXPECT_NEAR(t.h02, 10.0, 1e-12);
    EXPECT_NEAR(t.h12, 20.0, 1e-12);
    EXPECT_NEAR(t.h20, 0.0, 1e-12);
}

TEST(WarpPerspective, IdentityReproducesAndOutsideTakesTheEdge) {
    const Image source = gray(3, 2, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(warpPerspective(source.view(), Perspective{}, 3, 2).pixels, source.pixels);

    Perspective shift; // output x maps to source x - 2: the left columns fall outside
    shift.h02 = -2.0;
    // In the first row x = 0 to 3 reads source positions -2, -1, 0 and 1; the two negative ones
    // take the edge value 1.
    EXPECT_EQ(warpPerspective(source.view(), shift, 4, 2).pixels, (std::vector<std::uint8_t>{1, 1, 1, 2, 4, 4, 4, 5}));
    Perspective half;
    half.h00 = 0.5;
    // Coordinates are whole pixels here, without the half-pixel shift of the resize: x = 1 reads
    // position 0.5, between 1 and 2, and rounds up to 2, while x = 2 reads exactly the 2.
    EXPECT_EQ(warpPerspective(source.view(), half, 3, 1).pixels, (std::vector<std::uint8_t>{1, 2, 2}));
    EXPECT_TRUE(warpPerspective(source.view(), Perspective{}, 0, 1).empty());
}

TEST(FillPolygon, FillsPixelCentresAndTheOutline) {
    Mask triangle(5, 5);
    fillPolygon(triangle, {{0, 0}, {4, 0}, {0, 4}}, 255);
    for (int y = 0; y < 5; ++y) {
        // The slanted side runs through the pixels with x + y = 4, and those must be filled as
        // well as the inside.
        for (int x = 0; x < 5; ++x) EXPECT_EQ(triangle.at(x, y) != 0, x + y <= 4) << x << "," << y;
    }

    Mask untouched(4, 4);
    // Two points enclose no area, so not even the segment between them is drawn.
    fillPolygon(untouched, {{0, 0}, {3, 3}}, 255);
    EXPECT_EQ(untouched.data, std::vector<std::uint8_t>(16, 0));

    Mask clipped(4, 3); // a polygon larger than the mask is cut at its edges
    fillPolygon(clipped, {{-2, -2}, {9, -2}, {9, 9}, {-2, 9}}, 7);
    EXPECT_EQ(clipped.data, std::vector<std::uint8_t>(12, 7));
}

TEST(EllipseKernel, ShapesForSmallSizes) {
    EXPECT_EQ(ellipseKernel(0), (Kernel{1}));
    EXPECT_EQ(ellipseKernel(-3), (Kernel{1}));
    EXPECT_EQ(ellipseKernel(1), (Kernel{1}));
    // Kernels are flat, row by row, k cells to a row: this is a plus sign. Size 5 has three full
    // rows between two that hold only their middle cell.
    EXPECT_EQ(ellipseKernel(3), (Kernel{0, 1, 0, 1, 1, 1, 0, 1, 0}));
    EXPECT_EQ(ellipseKernel(5), (Kernel{0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0}));
}

TEST(Dilate, GrowsByTheKernelShape) {
    Mask mask = maskFrom({".....", ".....", "..#..", ".....", "....."});
    dilate(mask, ellipseKernel(3), 3);
    EXPECT_EQ(rowsOf(mask), (std::vector<std::string>{".....", "..#..", ".###.", "..#..", "....."}));

    Mask corner = maskFrom({"#..", "...", "..."});
    dilate(corner, ellipseKernel(5), 5);
    // With its centre on the corner, the 5 x 5 kernel reaches two cells right in its own row and
    // the next, but only straight down in the row after that. The parts that fall outside the mask
    // are dropped.
    EXPECT_EQ(rowsOf(corner), (std::vector<std::string>{"###", "###", "#.."}));

    Mask same = maskFrom({"#..", "...", "..."});
    dilate(same, Kernel{1, 1, 1}, 3); // fewer than k x k cells
    EXPECT_EQ(rowsOf(same), (std::vector<std::string>{"#..", "...", "..."}));
}

// The dilation by definition: the largest input under the kernel, outside counts as absent.
Mask referenceDilate(const Mask& in, const Kernel& kernel, int k) {
    // Written to a separate mask, because reading cells already grown would let the shape spread
    // further than one kernel.
    Mask out(in.width, in.height);
    const int a = k / 2;
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < in.width; ++x) {
            std::uint8_t best = 0;
            for (int ky = 0; ky < k; ++ky) {
                for (int kx = 0; kx < k; ++kx) {
                    // The kernel is centred on the output pixel for odd k, with a as its reach to
                    // either side.
                    const int sx = x - a + kx, sy = y - a + ky;
                    if (!kernel[ky * k + kx] || sx < 0 || sy < 0 || sx >= in.width || sy >= in.height) continue;
                    best = std::max(best, in.at(sx, sy));
                }
            }
            out.data[static_cast<std::size_t>(y) * in.width + x] = best;
        }
    }
    return out;
}

TEST(Dilate, AgreesWithTheDefinitionOnRandomMasks) {
    std::mt19937 random(1234);
    for (int round = 0; round < 40; ++round) {
        const int w = 1 + static_cast<int>(random() % 30);
        const int h = 1 + static_cast<int>(random() % 20);
        // Odd sizes from 1 to 15, on masks that may be as small as 1 x 1, so the kernel is often
        // larger than the mask.
        const int k = 1 + 2 * static_cast<int>(random() % 8);
        const bool manyValues = round % 2 == 1;
        Mask mask(w, h);
        for (auto& v : mask.data) {
            const unsigned r = random() % 100;
            // About 15 in 100 cells are set. With many values they hold 86 to 100, never 0, so
            // overlapping kernels must pick the larger value and not just mark the cell as set.
            v = r < 85 ? 0 : (manyValues ? static_cast<std::uint8_t>(1 + r) : 255);
        }
        // Every fourth round uses a full square in place of the ellipse. The parentheses matter:
        // braces would make a kernel of two cells.
        const Kernel kernel = round % 4 == 3 ? Kernel(static_cast<std::size_t>(k) * k, 1) : ellipseKernel(k);
        // Must come before dilate, which overwrites the mask in place.
        const Mask expected = referenceDilate(mask, kernel, k);
        dilate(mask, kernel, k);
        EXPECT_EQ(mask.data, expected.data) << "round " << round << " k " << k;
    }
}

TEST(MaskedMean, AveragesUnderTheMask) {
    const float values[] = {1, 2, 3, 99, 4, 5, 6, 99};
    Mask mask = maskFrom({"#.#", ".#."});
    // The stride of 4 counts floats, so the second row starts at the 4 and the 99s are padding.
    // The mask picks 1, 3 and 5, whose mean is 3.
    EXPECT_FLOAT_EQ(maskedMean(values, 3, 2, 4, mask), (1 + 3 + 5) / 3.0f);
    // An empty selection gives 0 instead of a division by zero.
    EXPECT_FLOAT_EQ(maskedMean(values, 3, 2, 4, Mask(3, 2)), 0.0f);
    EXPECT_FLOAT_EQ(maskedMean(nullptr, 3, 2, 4, mask), 0.0f);
    EXPECT_FLOAT_EQ(maskedMean(values, 1, 1, 4, mask), 1.0f); // only the overlap counts
}

} // namespace
