#pragma once
// Screen geometry shared by capture, overlays and display queries.
#include <cstdint>

namespace Velto::Platform {

// Desktop pixels for capture and window geometry; client pixels for an input region.
struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const Rect&) const = default;
};

// The widths of a window manager's frame around a window's client area.
struct Edges {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

} // namespace Velto::Platform
