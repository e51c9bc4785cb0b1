#pragma once
// Contour geometry for the text detector: border following on a two-valued image, signed
// area, bounding rectangle, convex hull and the minimum-area enclosing rectangle. Pure
// functions over value types; the detector needs nothing else from a vision library.
#include <array>
#include <cstdint>
#include <vector>

namespace Velto::OCR::Geom {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Point&) const = default;
};

struct PointF {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const PointF&) const = default;
};

// A non-owning view of a two-valued image; a byte is foreground when non-zero.
struct BinaryImage {
    const std::uint8_t* data = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
};

struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const Rect&) const = default;
};

enum class Retrieval { External = 0, List = 1 };
enum class Approximation { None = 0, Simple = 1 };

using Contour = std::vector<Point>;

// Borders in the order their starting pixels are met in a raster scan. Outer borders run
// counterclockwise on screen from their topmost-leftmost pixel, hole borders clockwise.
std::vector<Contour> findContours(const BinaryImage& image, Retrieval retrieval, Approximation approximation);

// Signed area (shoelace); an outer border from findContours is negative.
double contourArea(const Contour& contour);

// Inclusive pixel extent; all zeros for an empty contour.
Rect boundingRect(const Contour& contour);

// Andrew's monotone chain; collinear points are dropped.
std::vector<Point> convexHull(std::vector<Point> points);

// The four corners of the smallest rectangle around the points, in the frame of the hull
// edge that gave it: (minA, minB), (maxA, minB), (maxA, maxB), (minA, maxB).
std::array<PointF, 4> minAreaRect(const std::vector<Point>& points);

} // namespace Velto::OCR::Geom
