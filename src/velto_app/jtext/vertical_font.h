#pragma once

#include "velto_app/jtext/font_tables.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace JText {

// Unicode Vertical_Orientation: 0 upright, 1 rotated, 2 transformed else upright,
// 3 transformed else rotated.
int verticalOrientation(uint32_t codepoint);

// How one character is drawn down a column.
struct VerticalGlyph {
    uint32_t codepoint = 0;   // the character itself, or the alias of its substitute glyph
    bool rotated = false;     // turned 90 degrees clockwise
    bool substituted = false; // codepoint is an alias
    float advance = 1;        // down the column, in em
    float topBearing = -1;    // in em; -1 when the font gives none
};

// The Japanese font's vertical and localised forms. ImGui draws by code point only, so each
// substitute glyph gets a private code point (an alias) that the glyph-alias loader renders.
struct VerticalFont {
    FontTables tables;
    std::vector<std::pair<uint32_t, uint16_t>> aliases; // (alias code point, glyph), by glyph
    std::unordered_map<uint16_t, uint32_t> aliasOf;

    static std::optional<VerticalFont> read(std::span<const uint8_t> fontData, uint32_t firstAlias);

    VerticalGlyph glyph(uint32_t codepoint) const;
    // The text with each character that has a Japanese localised form replaced by its alias.
    std::string japaneseForms(std::string_view utf8) const;
    // The em as a fraction of the ascender-to-descender height.
    float emOfSize() const;
    // Middle of the typographic ascender-descender box, from the top, as a fraction of that height.
    float emCentreOfSize() const;
};

} // namespace JText
