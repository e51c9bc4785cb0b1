// Detection pre- and post-processing for the DB text detector.
#include <algorithm>
#include <array>
#include <cmath>

#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR {

namespace {

// The test is strictly greater, so a map value of exactly 0.3 counts as background.
constexpr float kBinaryThreshold = 0.3f;
// Contours past this count are dropped in the order the tracer returns them, not by size or score,
// which bounds the work on a noisy map.
constexpr std::size_t kMaxContours = 1000;
// Pixels looked at for a capture's background colour.
constexpr double kBackgroundSamples = 4096.0;

// Moves a contour into the coordinates of a small mask whose origin is not the map's, so that
// fillPolygon can draw it there.
std::vector<Geom::Point> shifted(const std::vector<cv::Point>& contour, int dx, int dy) {
    std::vector<Geom::Point> out;
    out.reserve(contour.size());
    for (const cv::Point& p : contour) out.push_back({p.x + dx, p.y + dy});
    return out;
}

// Grows a region by D = area * ratio / perimeter of its minimum-area rectangle: the
// rectangle is filled into a mask with room around it, dilated with an ellipse of about 2D
// and traced again. The detector is trained on text shrunk by about that much from its
// rectangle; measuring the (rounder, smaller) contour instead would expand too little and
// cut the first and last characters off a line.
std::vector<cv::Point> unclip(const std::vector<cv::Point>& contour, float unclipRatio) {
    // Opposite sides of the rectangle are equal, so the two edges that meet at rect[1] give both
    // its lengths.
    const std::array<Geom::PointF, 4> rect = Geom::minAreaRect(toGeom(contour));
    const double width = std::hypot(static_cast<double>(rect[1].x) - rect[0].x, static_cast<double>(rect[1].y) - rect[0].y);
    const double height = std::hypot(static_cast<double>(rect[2].x) - rect[1].x, static_cast<double>(rect[2].y) - rect[1].y);
    const double perimeter = 2.0 * (width + height);
    // A contour collapsed to one point has no perimeter to divide by, and is handed back as it
    // came.
    if (perimeter < 1e-6) return contour;
    // A 100 by 20 rectangle at ratio 1.5 gives 2000 * 1.5 / 240 = 12.5 pixels on each side.
    const double distance = width * height * unclipRatio / perimeter;

    std::vector<cv::Point> polygon;
    polygon.reserve(4);
    for (const Geom::PointF& p : rect) {
        polygon.emplace_back(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    }
    // The margin must exceed the kernel's reach or the grown shape would be cut at the mask's
    // edge. For a distance of 12.5 the margin is 15, while the kernel of 25 reaches 12.
    const int margin = static_cast<int>(std::ceil(distance)) + 2;
    const Geom::Rect r = Geom::boundingRect(toGeom(polygon));
    Raster::Mask mask(r.width + 2 * margin, r.height + 2 * margin);
    Raster::fillPolygon(mask, shifted(polygon, margin - r.x, margin - r.y), 255);
    int k = static_cast<int>(std::ceil(2.0 * distance));
    if (k < 1) k = 1;
    // An odd size has a middle pixel, so the region grows by the same amount on opposite sides.
    if (k % 2 == 0) k += 1;
    Raster::dilate(mask, Raster::ellipseKernel(k), k);

    const auto grown = findContoursIn(mask, Geom::Retrieval::External);
    if (grown.empty()) return contour;
    std::size_t best = 0;
    // Starting below zero lets even a contour of zero area be chosen, so best always names a real
    // entry.
    double bestArea = -1.0;
    for (std::size_t i = 0; i < grown.size(); ++i) {
        const double a = std::fabs(Geom::contourArea(toGeom(grown[i])));
        if (a > bestArea) {
            bestArea = a;
            best = i;
        }
    }
    std::vector<cv::Point> out;
    out.reserve(grown[best].size());
    // Undoes the shift made before filling. The points are back in map coordinates but not
    // clamped, so a region near the border may reach past it or below zero.
    for (const cv::Point& p : grown[best]) out.emplace_back(p.x + r.x - margin, p.y + r.y - margin);
    return out;
}

// The rectangle's corners ordered top-left, top-right, bottom-right, bottom-left.
std::array<Geom::PointF, 4> minAreaQuad(std::array<Geom::PointF, 4> c) {
    // After sorting by y the first two corners are the upper pair and the last two the lower pair;
    // each pair is then ordered by x. The return swaps the last two, because the order runs round
    // the rectangle and not row by row.
    std::stable_sort(c.begin(), c.end(), [](const Geom::PointF& a, const Geom::PointF& b) { return a.y < b.y; });
    if (c[0].x > c[1].x) std::swap(c[0], c[1]);
    if (c[2].x > c[3].x) std::swap(c[2], c[3]);
    return {c[0], c[1], c[3], c[2]};
}

// The mean of the corners. A box without corners gives (0, 0), as the divisor is then 1.
cv::Point2f centreOf(const DetectedBox& box) {
    cv::Point2f sum(0.0f, 0.0f);
    for (const cv::Point2f& p : box.quad) sum += p;
    const float n = static_cast<float>(box.quad.empty() ? 1 : box.quad.size());
    return {sum.x / n, sum.y / n};
}

// The right and bottom edges are outside, so a point on the border shared by two adjoining boxes
// belongs to one of them, and a box of zero width or height contains nothing.
bool contains(const BoxBounds& b, const cv::Point2f& p) {
    return b.x <= p.x && p.x < b.x + b.width && b.y <= p.y && p.y < b.y + b.height;
}

// Reads quad[0] unchecked, so each box must have at least one corner. Boxes with equal tops come
// out in no particular order.
void sortByTop(std::vector<DetectedBox>& boxes) {
    std::sort(boxes.begin(), boxes.end(),
              [](const DetectedBox& a, const DetectedBox& b) { return a.quad[0].y < b.quad[0].y; });
}

} // namespace

// The view borrows the matrix's pixels, so the matrix must outlive it. Callers test valid() to
// notice an empty image or one that is not 8-bit.
Raster::ImageView viewOf(const cv::Mat& image) {
    if (image.empty() || image.depth() != CV_8U) return {};
    return {image.data, image.cols, image.rows, image.channels(), static_cast<std::int32_t>(image.step[0])};
}

namespace {

// (v / 255 - mean) / std for every byte value, planes R, G, B: the value depends on the byte
// alone, so a table per plane gives the same floats as the arithmetic.
struct PlaneTables {
    float table[3][256];
    PlaneTables(const float mean[3], const float stdDev[3]) {
        for (int p = 0; p < 3; ++p) {
            for (int v = 0; v < 256; ++v) table[p][v] = (static_cast<float>(v) / 255.0f - mean[p]) / stdDev[p];
        }
    }
};

} // namespace

// Turns interleaved B, G, R pixels into three whole planes, R then G then B, in one buffer.
// Anything but a non-empty three-channel image gives an empty vector.
std::vector<float> normalizeAndTranspose(const Raster::Image& image, const float mean[3], const float stdDev[3]) {
    std::vector<float> out;
    if (image.empty() || image.channels != 3) return out;
    const PlaneTables tables(mean, stdDev);
    // Widened before multiplying, so the product is not computed in int.
    const std::size_t plane = static_cast<std::size_t>(image.width) * image.height;
    out.resize(plane * 3);
    float* r = out.data();
    float* g = r + plane;
    float* b = g + plane;
    const std::uint8_t* px = image.pixels.data();
    for (std::size_t i = 0; i < plane; ++i, px += 3) {
        r[i] = tables.table[0][px[2]];
        g[i] = tables.table[1][px[1]];
        b[i] = tables.table[2][px[0]];
    }
    return out;
}

// Places the view at the top left of a width by height tensor and pads to the right and below.
// With fill the padding is that colour, given in the view's own channel order; without it the last
// pixel and then the last row are repeated. A view larger than the target clears the output, which
// callers must check for.
void normalizeInto(const Raster::ImageView& view, const float mean[3], const float stdDev[3], int width, int height,
                   std::vector<float>& out, const std::uint8_t* fill) {
    if (!view.valid() || width < view.width || height < view.height) {
        out.clear();
        return;
    }
    float table[3][256];
    for (int p = 0; p < 3; ++p) {
        for (int v = 0; v < 256; ++v) table[p][v] = (static_cast<float>(v) / 255.0f - mean[p]) / stdDev[p];
    }
    const std::size_t plane = static_cast<std::size_t>(width) * height;
    out.resize(plane * 3);
    float* planes[3] = {out.data(), out.data() + plane, out.data() + 2 * plane};
    const int c = view.channels;
    // B G R (and A) bytes feed the R, G, B planes; gray (or a first channel alone) feeds all three.
    const int source[3] = {c >= 3 ? 2 : 0, c >= 3 ? 1 : 0, 0};
    for (int y = 0; y < view.height; ++y) {
        const std::uint8_t* row = view.data + static_cast<std::ptrdiff_t>(y) * view.stride;
        for (int p = 0; p < 3; ++p) {
            float* dst = planes[p] + static_cast<std::size_t>(y) * width;
            const std::uint8_t* src = row + source[p];
            const float* t = table[p];
            for (int x = 0; x < view.width; ++x) dst[x] = t[src[static_cast<std::ptrdiff_t>(x) * c]];
            // The fallback reads the float just written for the row's last pixel, so this must
            // come after the copy loop.
            const float padding = fill != nullptr ? t[fill[source[p]]] : dst[view.width - 1];
            std::fill(dst + view.width, dst + width, padding);
        }
    }
    for (int p = 0; p < 3; ++p) {
        float* const plane = planes[p];
        if (fill != nullptr) {
            std::fill(plane + static_cast<std::size_t>(view.height) * width, plane + static_cast<std::size_t>(width) * height,
                      table[p][fill[source[p]]]);
            continue;
        }
        // This row already has its right-hand padding, so copying it whole fills the bottom right
        // corner too.
        const float* last = plane + static_cast<std::size_t>(view.height - 1) * width;
        for (int y = view.height; y < height; ++y) std::copy(last, last + width, plane + static_cast<std::size_t>(y) * width);
    }
}

// Finds the most frequent exact colour on the grid, returned in the view's channel order. Shades
// that differ by a single step count as different colours.
std::array<std::uint8_t, 4> backgroundOf(const Raster::ImageView& view) {
    // A sparse grid of pixels is enough: the background holds most of any capture of text.
    const int step = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(view.width) * view.height / kBackgroundSamples)));
    const int c = std::min(view.channels, 4);
    std::vector<std::uint32_t> colours;
    for (int y = step / 2; y < view.height; y += step) {
        const std::uint8_t* row = view.data + static_cast<std::ptrdiff_t>(y) * view.stride;
        for (int x = step / 2; x < view.width; x += step) {
            std::uint32_t colour = 0;
            const std::uint8_t* pixel = row + static_cast<std::ptrdiff_t>(x) * view.channels;
            // Channel k takes bits 8k to 8k + 7, so a whole colour compares as one integer and the
            // loop at the end can unpack it the same way.
            for (int k = 0; k < c; ++k) colour |= static_cast<std::uint32_t>(pixel[k]) << (8 * k);
            colours.push_back(colour);
        }
    }
    // Sorting puts equal colours side by side, so the longest run is the commonest colour and no
    // table of counts is needed.
    std::sort(colours.begin(), colours.end());
    // A very thin view can miss the grid: 1 pixel wide and 100000 high gives step 4, and x starts
    // at 2. The result is then all zeros.
    std::uint32_t best = colours.empty() ? 0 : colours.front();
    std::size_t bestRun = 0;
    for (std::size_t i = 0; i < colours.size();) {
        std::size_t j = i;
        while (j < colours.size() && colours[j] == colours[i]) ++j;
        // Only a longer run replaces the best, so a tie goes to the smaller packed value.
        if (j - i > bestRun) bestRun = j - i, best = colours[i];
        i = j;
    }
    std::array<std::uint8_t, 4> out{};
    for (int k = 0; k < 4; ++k) out[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(best >> (8 * k));
    return out;
}

// Builds the detector's input in buffers the caller keeps, so their memory serves again on the
// next call. A capture that needs scaling is resized to the tensor's size; otherwise its pixels
// are kept one to one and padded.
void detTensor(const cv::Mat& image, int maxSide, bool upscale, DetInput& into, Raster::Image& scratch) {
    const Raster::ImageView view = viewOf(image);
    // Cleared first, so that height and width left at 0 tell the caller no tensor was made.
    into.height = into.width = 0;
    into.ratioH = into.ratioW = 1.0f;
    if (!view.valid()) {
        into.data.clear();
        return;
    }
    const int h = view.height;
    const int w = view.width;
    const int longest = std::max(h, w);
    // Larger captures are shrunk, smaller ones enlarged only on request. A longest side already
    // equal to maxSide takes the unscaled path.
    const bool scaled = maxSide < longest || (upscale && maxSide > 0 && maxSide != longest);
    const float ratio = scaled ? static_cast<float>(maxSide) / static_cast<float>(longest) : 1.0f;
    const int rh = static_cast<int>(std::round(static_cast<float>(h) * ratio));
    const int rw = static_cast<int>(std::round(ratio * static_cast<float>(w)));
    // Sides are rounded up to a multiple of 32, at least 32. For 1920 by 1080 and maxSide 960 the
    // ratio is 0.5, rh is 540 and th 544, while tw stays 960.
    const int th = std::max(32, ((rh + 31) / 32) * 32);
    const int tw = std::max(32, ((rw + 31) / 32) * 32);
    if (scaled) {
        Raster::resizeBilinearInto(view, tw, th, scratch);
        // The resized image already has the tensor's size, so there is nothing to pad and no fill
        // is passed.
        normalizeInto(scratch.view(), kDetMean, kDetStd, tw, th, into.data);
        // Rounding to 32 stretches the two axes differently, so each has its own factor back: 1080
        // / 544 is about 1.985 and 1920 / 960 is 2.
        into.ratioH = static_cast<float>(h) / static_cast<float>(th);
        into.ratioW = static_cast<float>(w) / static_cast<float>(tw);
    } else {
        // The map's pixels are the capture's own: the padded rows and columns only add room, in
        // the capture's background. Repeating its last row instead would make a window's edge
        // caught in the selection, a pixel of its frame, a dark band as high as the padding,
        // beside which the detector loses a thin first character (一 in 一日中).
        const std::array<std::uint8_t, 4> background = backgroundOf(view);
        normalizeInto(view, kDetMean, kDetStd, tw, th, into.data, background.data());
    }
    if (into.data.empty()) return;
    into.height = th;
    into.width = tw;
}

// Unlike detTensor this resamples at every size, also where the ratio is 1, and returns a buffer
// of its own.
DetInput detPreprocess(const cv::Mat& image, int maxSide, bool upscale) {
    DetInput in;
    // The capture is read where it lies and resampled straight into the tensor: no copy of
    // the whole capture is made on the way.
    const Raster::ImageView view = viewOf(image);
    if (!view.valid()) return in;
    const int h = view.height;
    const int w = view.width;
    const int longest = std::max(h, w);
    const float ratio = maxSide < longest || (upscale && maxSide > 0)
                            ? static_cast<float>(maxSide) / static_cast<float>(longest)
                            : 1.0f;
    const int rh = static_cast<int>(std::round(static_cast<float>(h) * ratio));
    const int rw = static_cast<int>(std::round(ratio * static_cast<float>(w)));
    const int th = std::max(32, ((rh + 31) / 32) * 32);
    const int tw = std::max(32, ((rw + 31) / 32) * 32);
    const PlaneTables tables(kDetMean, kDetStd);
    in.data.resize(static_cast<std::size_t>(tw) * th * 3);
    Raster::resizeBilinearToPlanes(view, tw, th, tables.table, in.data.data());
    in.height = th;
    in.width = tw;
    // Not 1 even for an unscaled capture whose side is no multiple of 32: 40 rows stretched to 64
    // give 0.625.
    in.ratioH = static_cast<float>(h) / static_cast<float>(th);
    in.ratioW = static_cast<float>(w) / static_cast<float>(tw);
    return in;
}

// Thresholds the score map, traces its regions, scores each one, grows it with unclip and returns
// its rectangle. The map is read as mapHeight packed rows of mapWidth floats. The ratios turn map
// pixels into image pixels, as DetInput's ratioH and ratioW do.
std::vector<DetectedBox> detPostprocess(const float* map, int mapHeight, int mapWidth, float ratioY, float ratioX,
                                        float boxThreshold, float unclipRatio) {
    std::vector<DetectedBox> boxes;
    if (map == nullptr || mapHeight <= 0 || mapWidth <= 0) return boxes;

    Raster::Mask binary(mapWidth, mapHeight);
    const std::size_t cells = binary.data.size();
    for (std::size_t i = 0; i < cells; ++i) binary.data[i] = map[i] > kBinaryThreshold ? 255 : 0;

    const auto contours = findContoursIn(binary, Geom::Retrieval::List);
    const std::size_t count = std::min(contours.size(), kMaxContours);
    for (std::size_t ci = 0; ci < count; ++ci) {
        const std::vector<cv::Point>& contour = contours[ci];
        if (contour.size() <= 3) continue;
        const std::vector<Geom::Point> geom = toGeom(contour);
        const double area = std::fabs(Geom::contourArea(geom));
        // Specks below three square pixels are dropped before the costlier scoring and growing.
        if (static_cast<float>(area) < 3.0f) continue;

        const Geom::Rect r = Geom::boundingRect(geom);
        const int x0 = std::max(r.x, 0);
        const int y0 = std::max(r.y, 0);
        const int x1 = std::min(r.x + r.width, mapWidth);
        const int y1 = std::min(r.y + r.height, mapHeight);
        if (x1 - x0 < 1 || y1 - y0 < 1) continue;
        Raster::Mask scoreMask(x1 - x0, y1 - y0);
        Raster::fillPolygon(scoreMask, shifted(contour, -x0, -y0), 255);
        // The score is the mean of the raw map values inside the contour, not of the binary mask.
        // The pointer starts at the region's first cell, with mapWidth as the step between rows.
        const float score = Raster::maskedMean(map + static_cast<std::ptrdiff_t>(y0) * mapWidth + x0, x1 - x0, y1 - y0,
                                               mapWidth, scoreMask);
        if (score < boxThreshold) continue;

        const std::vector<cv::Point> grown = unclip(contour, unclipRatio);
        if (grown.size() <= 3) continue;

        // Dilation rounds the corners, so the rectangle is measured again on the grown outline.
        const auto c = minAreaQuad(Geom::minAreaRect(toGeom(grown)));
        DetectedBox box;
        box.score = score;
        // The longer side in map pixels, taken before the ratios apply. Comparisons with
        // kFragmentSize are therefore in the detector's scale, not the image's.
        box.size = std::max(std::hypot(c[1].x - c[0].x, c[1].y - c[0].y), std::hypot(c[3].x - c[0].x, c[3].y - c[0].y));
        box.quad.reserve(4);
        // With ratioY = 1080 / 544 a corner at map row 272 lands on image row 540.
        for (const Geom::PointF& p : c) box.quad.emplace_back(p.x * ratioX, p.y * ratioY);
        boxes.push_back(std::move(box));
    }
    if (!boxes.empty()) sortByTop(boxes);
    return boxes;
}

int countFragments(const std::vector<DetectedBox>& boxes) {
    return static_cast<int>(std::count_if(boxes.begin(), boxes.end(),
                                          [](const DetectedBox& b) { return b.size < kFragmentSize; }));
}

// The upright rectangle around the corners, larger than the quad itself when the text is tilted.
// No corners give an empty rectangle.
BoxBounds boundsOf(const DetectedBox& box) {
    if (box.quad.empty()) return {};
    float minX = box.quad[0].x, maxX = minX, minY = box.quad[0].y, maxY = minY;
    for (const cv::Point2f& p : box.quad) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// Joins two detections of one image, with both sets of quads in the same coordinates. A coarse box
// enters only where the first pass broke into fragments; the first pass's boxes stay unless such a
// box covers them.
std::vector<DetectedBox> mergeRescaledBoxes(const std::vector<DetectedBox>& first,
                                            const std::vector<DetectedBox>& coarse) {
    std::vector<cv::Point2f> fragmentCentres;
    for (const DetectedBox& b : first) {
        if (b.size < kFragmentSize) fragmentCentres.push_back(centreOf(b));
    }
    // These point into coarse, which must stay unchanged until they are copied at the end.
    std::vector<const DetectedBox*> replacements;
    for (const DetectedBox& b : coarse) {
        if (b.size < kFragmentSize) continue;
        const BoxBounds bounds = boundsOf(b);
        const auto covered = std::count_if(fragmentCentres.begin(), fragmentCentres.end(),
                                           [&](const cv::Point2f& c) { return contains(bounds, c); });
        // At least three fragment centres must lie inside; one or two are not enough to trust the
        // coarse box over the first pass.
        if (covered > 2) replacements.push_back(&b);
    }
    if (replacements.empty()) return first;

    std::vector<DetectedBox> merged;
    for (const DetectedBox& b : first) {
        const BoxBounds own = boundsOf(b);
        bool drop = false;
        if (b.size < kFragmentSize) {
            const cv::Point2f centre = centreOf(b);
            drop = std::any_of(replacements.begin(), replacements.end(),
                               [&](const DetectedBox* r) { return contains(boundsOf(*r), centre); });
        } else {
            // The overlap is measured against the first box's own area, not the union. A 100 by 20
            // box at (0, 0) under a 300 by 40 one at (40, -10) shares 60 by 20, so 1200 / 2000 =
            // 0.6 and it is dropped.
            const float area = own.width * own.height;
            for (const DetectedBox* r : replacements) {
                const BoxBounds rb = boundsOf(*r);
                // Keeps the division below away from a zero area; such a box stays in the result.
                if (!(area > 0.0f && own.width > 0.0f && own.height > 0.0f && rb.width > 0.0f && rb.height > 0.0f)) {
                    continue;
                }
                const float left = std::max(own.x, rb.x);
                const float top = std::max(own.y, rb.y);
                const float iw = std::min(own.x + own.width, rb.x + rb.width) - left;
                const float ih = std::min(own.y + own.height, rb.y + rb.height) - top;
                if (iw <= 0.0f || ih <= 0.0f) continue;
                if (iw * ih / area >= 0.5f) {
                    drop = true;
                    break;
                }
            }
        }
        if (!drop) merged.push_back(b);
    }
    // Appended out of order, hence the sort that follows. Replacements are not compared with each
    // other, so two that overlap are both kept.
    for (const DetectedBox* r : replacements) merged.push_back(*r);
    sortByTop(merged);
    return merged;
}

std::vector<Geom::Point> toGeom(const std::vector<cv::Point>& points) {
    std::vector<Geom::Point> out;
    out.reserve(points.size());
    for (const cv::Point& p : points) out.push_back({p.x, p.y});
    return out;
}

std::vector<std::vector<cv::Point>> findContoursIn(const Raster::Mask& mask, Geom::Retrieval retrieval) {
    // The view borrows the mask's bytes, with the width as stride because its rows are packed. The
    // contours are copied out as cv points, so the result does not depend on the mask.
    const Geom::BinaryImage view{mask.data.data(), mask.width, mask.height, mask.width};
    const auto contours = Geom::findContours(view, retrieval, Geom::Approximation::Simple);
    std::vector<std::vector<cv::Point>> out;
    out.reserve(contours.size());
    for (const Geom::Contour& c : contours) {
        std::vector<cv::Point> points;
        points.reserve(c.size());
        for (const Geom::Point& p : c) points.emplace_back(p.x, p.y);
        out.push_back(std::move(points));
    }
    return out;
}

} // namespace Velto::OCR
