#pragma once

#include "velto_core/nihongo/furigana.h"

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace JText {

struct VerticalGlyph;

// One word or run of Japanese text with its ruby.
struct Token {
    std::string text;
    int colour = 0;      // 0 text, 1 disabled, 2..15 palette colours
    std::string reading; // kana reading of the whole token; may be empty
    std::vector<Nihongo::FuriganaSegment> furigana;
    int group = -1;      // consecutive words of one group >= 0 on a line share an underline
    bool hoverable = false;
    bool highlighted = false;
    int mark = 0;        // 0 none, 1 solid, 2 dotted
};

struct Request {
    std::vector<Token> tokens;
    int orientation = 0;   // 1 vertical, else horizontal
    float fontSize = 0;    // > 0: fixed size, no fitting
    float boxWidth = 0;
    float boxHeight = 0;
    float wrapLength = 0;  // <= 0: no wrapping
    float rubyScale = 0.5f;
    float gap = 1.0f;
    float spacing = 0;
};

struct PlacedGlyph {
    int token = 0;
    uint32_t codepoint = 0; // in vertical writing the code point to draw (possibly an alias)
    int byteBegin = 0;
    int byteEnd = 0;
    float x = 0, y = 0, width = 0, height = 0;
    bool rotated = false;
    int form = 0; // 0 upright, 1 substituted vertical form, 2 rotated
    int line = 0;
    float topBearing = -1;
};

// The area a word (or a piece of a broken word) covers with its ruby band: what hover tests.
struct PlacedWord {
    int token = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int line = 0;
};

struct RubyRun {
    int token = 0;
    std::vector<Nihongo::FuriganaSegment> segments;
    std::vector<ImVec2> positions; // top-left of each segment's ruby text
};

struct Layout {
    int orientation = 0;
    float fontSize = 0;
    float rubyScale = 0.5f;
    std::vector<PlacedGlyph> glyphs;
    std::vector<PlacedWord> words;
    std::vector<RubyRun> ruby;
    float width = 0;
    float height = 0;
    int lines = 0;
};

// What the layout measures with; the font measure fills it from the current ImGui font.
struct Measure {
    std::function<float(std::string_view text, float size)> width;
    float lineHeight = 1;
    float emFactor = 1;
    std::function<VerticalGlyph(uint32_t)> glyph;
};

// Byte length of the character that starts with this lead byte (stray continuations count as one).
inline std::size_t utf8CharLength(unsigned char lead)
{
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

std::vector<uint32_t> codepoints(std::string_view utf8);
Layout layout(const Request& request, const Measure& measure);

} // namespace JText
