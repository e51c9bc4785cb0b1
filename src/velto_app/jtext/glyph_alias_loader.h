#pragma once

#include <imgui.h>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace JText {

using GlyphAliases = std::vector<std::pair<uint32_t, uint16_t>>; // (code point, glyph index)

// Makes the font of this config draw the listed code points with exactly the given glyphs,
// whatever its character map says, through a loader that wraps ImGui's FreeType loader.
// The list is kept by a fingerprint of the font bytes, since the atlas works on its own copy;
// a new list replaces the one registered before, an empty one leaves it in place.
void useGlyphAliases(ImFontConfig& config, std::span<const uint8_t> fontData, const GlyphAliases& aliases);

// Fingerprint of font bytes: FNV-1a over the table directory only.
uint64_t fontFingerprint(const uint8_t* data, int64_t size);

// Width in em given to space-like and invisible characters no source font has; < 0 for none.
// The face (an FT_Face, may be null) answers the figure and punctuation spaces.
float synthesizedWidth(uint32_t codepoint, void* face);

} // namespace JText
