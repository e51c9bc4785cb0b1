/*
 * Traces the borders of foreground regions in a two-valued image and measures the resulting point
 * lists. findContours copies the image into a label grid, scans it row by row and follows each
 * border it meets, writing marks into the grid that stop the same border from being started again.
 * The area, rectangle and hull functions work on points alone and keep no state; minAreaRect
 * builds on convexHull. Coordinates are pixel centres, so a solid 3x3 block has a traced area of
 * -4 while its bounding rectangle is 3 by 3.
 */
#include "velto_app/ocr/engine/contours.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Velto::OCR::Geom {

namespace {

// Freeman directions, counterclockwise on screen with y pointing down: 0 east, 2 north.
constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
// Adding 4 modulo 8 reverses a direction, and a rising index turns counterclockwise; the tracing
// below relies on both.
constexpr int kDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// Keeps the points where the step changes, treating the list as closed. Equal steps are what
// count, which suits traced borders whose neighbours are one pixel apart: (0,0), (1,0), (2,0),
// (1,0) becomes (0,0), (2,0). Nothing is kept only when all points coincide, and then the input is
// returned.
Contour simplify(const Contour& points) {
    const std::size_t n = points.size();
    if (n <= 2) return points;
    Contour kept;
    kept.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point& prev = points[(i + n - 1) % n];
        const Point& cur = points[i];
        const Point& next = points[(i + 1) % n];
        const bool straight = (cur.x - prev.x) == (next.x - cur.x) && (cur.y - prev.y) == (next.y - cur.y);
        if (!straight) kept.push_back(cur);
    }
    return kept.empty() ? points : kept;
}

// Positive when p lies clockwise on screen from the line a to b, zero when the three are
// collinear. The products are taken in double so that they cannot overflow 32 bits.
double cross(const Point& a, const Point& b, const Point& p) {
    return static_cast<double>(b.x - a.x) * (p.y - a.y) - static_cast<double>(b.y - a.y) * (p.x - a.x);
}

} // namespace

std::vector<Contour> findContours(const BinaryImage& image, Retrieval retrieval, Approximation approximation) {
    std::vector<Contour> contours;
    if (image.data == nullptr || image.width <= 0 || image.height <= 0) return contours;

    const int width = image.width;
    const int height = image.height;
    // A one-pixel frame of background around the labels spares the bounds tests.
    const int pw = width + 2;
    // Label values: 0 is background, 1 is foreground not yet on a traced border, nbd marks a
    // traced pixel, and -nbd a traced pixel whose east side was found to be background.
    std::vector<std::int32_t> labels(static_cast<std::size_t>(pw) * (height + 2), 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = image.data + static_cast<std::ptrdiff_t>(y) * image.stride;
        std::int32_t* out = labels.data() + static_cast<std::ptrdiff_t>(y + 1) * pw + 1;
        for (int x = 0; x < width; ++x) out[x] = row[x] != 0 ? 1 : 0;
    }
    std::ptrdiff_t offset[8];
    for (int d = 0; d < 8; ++d) offset[d] = static_cast<std::ptrdiff_t>(kDy[d]) * pw + kDx[d];

    // A bound on the border's length, so that the tracing loop ends even if its closing test is
    // never met.
    const std::size_t pointLimit = 4u * static_cast<std::size_t>(width) * height + 16u;
    std::int32_t nbd = 1;
    std::int32_t* lab = labels.data();

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::ptrdiff_t start = static_cast<std::ptrdiff_t>(y + 1) * pw + x + 1;
            const std::int32_t f = lab[start];
            // A negative label means the border on the pixel's east side has been followed. A
            // positive label above 1 can still start a hole border, but not an outer one.
            if (f <= 0) continue;
            const bool outer = f == 1 && lab[start - 1] == 0;
            const bool hole = !outer && lab[start + 1] == 0;
            if (!outer && !hole) continue;

            ++nbd;
            // The search starts from the neighbour known to be background, west for an outer
            // border and east for a hole, and turns clockwise. The pixel it finds is the one the
            // trace must arrive from when it closes.
            const int from = outer ? 4 : 0;
            Contour contour;
            int firstDir = -1;
            for (int k = 1; k <= 8; ++k) {
                const int d = (from - k) & 7;
                if (lab[start + offset[d]] != 0) {
                    firstDir = d;
                    break;
                }
            }
            if (firstDir < 0) {
                lab[start] = -nbd;
                contour.push_back({x, y});
            } else {
                const std::ptrdiff_t first = start + offset[firstDir];
                std::ptrdiff_t cur = start;
                int cx = x;
                int cy = y;
                int back = firstDir; // direction from the current pixel to the previous one
                while (true) {
                    bool eastSeen = false;
                    int dir = back;
                    // Turns counterclockwise from the pixel just left. At k = 8 it looks at that
                    // pixel again, so the tip of a one-pixel line turns back on itself.
                    for (int k = 1; k <= 8; ++k) {
                        const int d = (back + k) & 7;
                        if (lab[cur + offset[d]] != 0) {
                            dir = d;
                            break;
                        }
                        if (d == 0) eastSeen = true;
                    }
                    // The negative mark replaces any earlier one, while a positive mark goes only
                    // on an untouched pixel, so a later border cannot erase a negative mark.
                    if (eastSeen) lab[cur] = -nbd;
                    else if (lab[cur] == 1) lab[cur] = nbd;
                    contour.push_back({cx, cy});
                    const std::ptrdiff_t next = cur + offset[dir];
                    // Reaching the start is not enough, because a thin shape can pass through it
                    // several times; the last step must also come from the first neighbour found.
                    if ((next == start && cur == first) || contour.size() > pointLimit) break;
                    cur = next;
                    cx += kDx[dir];
                    cy += kDy[dir];
                    back = (dir + 4) & 7;
                }
            }
            // Holes are dropped only after tracing, because their marks are needed: an unmarked
            // pixel just right of a hole has background on its west and would be taken for an
            // outer start. Outer borders of regions inside a hole are still returned.
            if (!outer && retrieval == Retrieval::External) continue;
            contours.push_back(approximation == Approximation::Simple ? simplify(contour) : std::move(contour));
        }
    }
    return contours;
}

double contourArea(const Contour& contour) {
    const std::size_t n = contour.size();
    if (n < 3) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = contour[i];
        const Point& b = contour[(i + 1) % n];
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return sum / 2.0;
}

Rect boundingRect(const Contour& contour) {
    if (contour.empty()) return {};
    int minX = contour[0].x, maxX = contour[0].x, minY = contour[0].y, maxY = contour[0].y;
    for (const Point& p : contour) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // The extent counts both end pixels: x from 2 to 5 gives a width of 4.
    return {minX, minY, maxX - minX + 1, maxY - minY + 1};
}

std::vector<Point> convexHull(std::vector<Point> points) {
    std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    });
    // With duplicates gone, two or fewer points are already their own hull.
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() <= 2) return points;

    std::vector<Point> hull;
    hull.reserve(points.size() + 1);
    for (const Point& p : points) {
        while (hull.size() >= 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0) hull.pop_back();
        hull.push_back(p);
    }
    // Keeps the returning chain from popping points of the first one; its last point is the shared
    // turning point.
    const std::size_t lowerEnd = hull.size() + 1;
    for (std::size_t i = points.size() - 1; i-- > 0;) {
        const Point& p = points[i];
        while (hull.size() >= lowerEnd && cross(hull[hull.size() - 2], hull.back(), p) <= 0) hull.pop_back();
        hull.push_back(p);
    }
    // The returning chain ends on the first point again, so that repeat is removed.
    hull.pop_back();
    return hull;
}

std::array<PointF, 4> minAreaRect(const std::vector<Point>& points) {
    std::array<PointF, 4> corners{};
    if (points.empty()) return corners;
    const std::vector<Point> hull = convexHull(points);
    if (hull.size() == 1) {
        const PointF p{static_cast<float>(hull[0].x), static_cast<float>(hull[0].y)};
        return {p, p, p, p};
    }
    // Collinear points reduce to their two ends, giving a rectangle of zero width.
    if (hull.size() == 2) {
        const PointF p0{static_cast<float>(hull[0].x), static_cast<float>(hull[0].y)};
        const PointF p1{static_cast<float>(hull[1].x), static_cast<float>(hull[1].y)};
        return {p0, p1, p1, p0};
    }
    double best = std::numeric_limits<double>::max();
    const std::size_t n = hull.size();
    // A smallest enclosing rectangle has a side along some hull edge, so trying each edge's
    // direction is enough. Points are projected on the edge (u) and its normal (n), and the
    // extents give the area.
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = hull[i];
        const Point& b = hull[(i + 1) % n];
        const double dx = static_cast<double>(b.x) - a.x;
        const double dy = static_cast<double>(b.y) - a.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        if (len < 1e-9) continue;
        const double ux = dx / len;
        const double uy = dy / len;
        const double nx = -uy;
        const double ny = ux;
        double minA = std::numeric_limits<double>::max(), maxA = std::numeric_limits<double>::lowest();
        double minB = minA, maxB = maxA;
        for (const Point& p : hull) {
            const double pa = ux * p.x + uy * p.y;
            const double pb = -uy * p.x + ux * p.y;
            minA = std::min(minA, pa);
            maxA = std::max(maxA, pa);
            minB = std::min(minB, pb);
            maxB = std::max(maxB, pb);
        }
        const double area = (maxA - minA) * (maxB - minB);
        // On equal areas the earlier edge wins, so the corner order follows the hull's order.
        if (area < best) {
            best = area;
            // Turns edge-frame distances back into image coordinates.
            auto corner = [&](double s, double t) {
                return PointF{static_cast<float>(s * ux + t * nx), static_cast<float>(s * uy + t * ny)};
            };
            corners = {corner(minA, minB), corner(maxA, minB), corner(maxA, maxB), corner(minA, maxB)};
        }
    }
    return corners;
}

} // namespace Velto::OCR::Geom
