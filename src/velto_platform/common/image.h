#pragma once
// One screen capture: rows top-down, four bytes a pixel (blue, green, red, one byte without meaning).
#include <cstdint>
#include <vector>

namespace Velto::Platform {

struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;            // always 4 * width
    std::vector<std::uint8_t> pixels;   // stride * height bytes
    std::int32_t x = 0;                 // desktop position of the grabbed rectangle
    std::int32_t y = 0;
    float scale = 1.0f;

    // A failed grab gives an empty image; callers test exactly this.
    bool empty() const { return width < 1 || height < 1 || pixels.empty(); }
};

} // namespace Velto::Platform
