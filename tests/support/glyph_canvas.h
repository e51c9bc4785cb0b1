#pragma once
// Text drawn black on white into a 0x00RRGGBB canvas with FreeType, for the pages the tests and
// the benches show in windows of their own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace TestSupport {

// UTF-8 to code points.
inline std::vector<char32_t> codePointsOf(const std::string& text) {
    std::vector<char32_t> cps;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        for (int k = 1; k < n && i + static_cast<std::size_t>(k) < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        cps.push_back(cp);
        i += static_cast<std::size_t>(n);
    }
    return cps;
}

// Draws the glyph rendered in `g` with its origin at (penX, baseline) into a canvas `width`
// pixels wide and `height` high, clipped to it; returns the pen's advance.
inline int drawGlyph(std::vector<std::uint32_t>& canvas, int width, int height, FT_GlyphSlot g, int penX,
                     int baseline) {
    for (unsigned row = 0; row < g->bitmap.rows; ++row)
        for (unsigned col = 0; col < g->bitmap.width; ++col) {
            const int px = penX + g->bitmap_left + static_cast<int>(col);
            const int py = baseline - g->bitmap_top + static_cast<int>(row);
            if (px < 0 || py < 0 || px >= width || py >= height) continue;
            const unsigned v = 255u - g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col];
            canvas[static_cast<std::size_t>(py) * static_cast<std::size_t>(width) + static_cast<std::size_t>(px)] =
                (v << 16) | (v << 8) | v;
        }
    return static_cast<int>(g->advance.x >> 6);
}

} // namespace TestSupport
