#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace JText {

// The few OpenType tables vertical Japanese writing needs, read straight from the font's
// bytes. Every read is bounds-checked; a font that any read overruns is rejected whole.
struct FontTables {
    struct Range {
        uint32_t first = 0;
        uint32_t last = 0;
        uint32_t glyph = 0; // glyph of `first`; later code points follow on
    };

    uint16_t unitsPerEm = 1000;
    uint16_t glyphCount = 0;
    int16_t ascender = 0;
    int16_t descender = 0;
    int16_t typoAscender = 0;
    int16_t typoDescender = 0;
    std::vector<Range> ranges;
    std::unordered_map<uint16_t, uint16_t> vertical;
    std::vector<std::pair<uint16_t, uint16_t>> verticalPairs;
    std::unordered_map<uint16_t, uint16_t> localized;
    std::vector<std::pair<uint16_t, uint16_t>> localizedPairs;
    // Advance height in the low 16 bits, signed top side bearing in the high 16 bits.
    std::vector<uint32_t> verticalMetricsList;
    std::vector<uint16_t> advances;

    static std::optional<FontTables> read(std::span<const uint8_t> fontData);

    uint16_t glyphOf(uint32_t codepoint) const;
    uint16_t verticalOf(uint16_t glyph) const;
    uint16_t localizedOf(uint16_t glyph) const;
    uint16_t horizontalAdvance(uint16_t glyph) const;
    uint32_t verticalMetrics(uint16_t glyph) const;
};

} // namespace JText
