/*
 * Draws the icon by arithmetic from signed distances. For each pixel, render turns its distance to
 * a rounded square, a ring and a thick line into coverages, which mix the two colours and set the
 * alpha. The measures are fractions of the icon's size, so the drawing scales while its soft edge
 * stays one pixel wide.
 */
#include <algorithm>
#include <cmath>

#include "velto_platform/common/icon.h"

namespace Velto::Platform::Icon {
namespace {

struct Colour {
    float r, g, b;
};

constexpr Colour kPage{0.16f, 0.44f, 0.74f};
constexpr Colour kLens{1.0f, 1.0f, 1.0f};

// Coverage of a pixel by a shape given by its signed distance (negative inside).
float coverage(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

// Symmetry reduces this to one quarter. qx and qy are measured from the centre of the corner's
// arc: beyond it both ways, hypot gives the round corner, elsewhere the larger one gives the
// straight side. With half 47 and radius 16, the point (47, 0) has qx 16 and qy -31, so the result
// is 0, on the edge.
float roundedSquare(float x, float y, float half, float radius) {
    const float qx = std::fabs(x) - (half - radius);
    const float qy = std::fabs(y) - (half - radius);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

float segment(float x, float y, float ax, float ay, float bx, float by, float width) {
    const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    // Position of the nearest point, 0 at a and 1 at b; the clamp gives the line round ends. The
    // two ends must differ, or this divides by zero.
    const float t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - t * dx, py - t * dy) - width;
}

} // namespace

Image render(int size) {
    Image image;
    if (size <= 0) return image;
    image.size = size;
    image.rgba.assign(static_cast<size_t>(size) * size * 4, 0);
    const float s = static_cast<float>(size);
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            // Pixel centre in units of the icon's size, origin in the middle.
            const float x = (col + 0.5f) - s / 2;
            const float y = (row + 0.5f) - s / 2;
            const float page = coverage(roundedSquare(x, y, s * 0.47f, s * 0.16f));
            // At size 100 this is a circle of radius 22 centred 7 pixels up and left of the
            // middle, drawn 11 pixels thick.
            const float ring = coverage(std::fabs(std::hypot(x + s * 0.07f, y + s * 0.07f) - s * 0.22f) - s * 0.055f);
            const float handle = coverage(segment(x, y, s * 0.10f, s * 0.10f, s * 0.28f, s * 0.28f, s * 0.065f));
            // Multiplying by the page's coverage keeps the lens from showing outside the page.
            const float lens = std::max(ring, handle) * page;
            uint8_t* px = &image.rgba[(static_cast<size_t>(row) * size + col) * 4];
            const float alpha = page;
            // The colour is not scaled by alpha, so pixels outside the page hold the page colour
            // at alpha 0.
            px[0] = static_cast<uint8_t>(std::lround(255 * (kPage.r * (1 - lens) + kLens.r * lens)));
            px[1] = static_cast<uint8_t>(std::lround(255 * (kPage.g * (1 - lens) + kLens.g * lens)));
            px[2] = static_cast<uint8_t>(std::lround(255 * (kPage.b * (1 - lens) + kLens.b * lens)));
            px[3] = static_cast<uint8_t>(std::lround(255 * alpha));
        }
    }
    return image;
}

} // namespace Velto::Platform::Icon
