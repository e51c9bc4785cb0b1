#pragma once
// ImHtml: the small HTML of Anki card fields, read into a flat list of styled pieces and drawn
// with Dear ImGui. It knows b/strong, i/em, u, coloured spans, br, p, div and ruby (rt, rp);
// comments, style and script blocks are dropped; other tags are ignored, their text kept.
// parse and the detail functions are pure and never fail; render runs on the UI thread
// inside the window being built.
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace ImHtml {

struct Segment {
    int kind = 0;      // 0 text, 1 line break, 2 ruby
    std::string text;  // text, or the ruby base
    std::string ruby;  // the ruby annotation
    bool bold = false;
    bool italic = false;
    bool underline = false;
    ImVec4 color{1, 1, 1, 1}; // used only when hasColor
    bool hasColor = false;    // a span gave an explicit colour
};

// One field's HTML (UTF-8, NUL-terminated; null is empty) as segments; defaultColor only
// seeds the colour carried by uncoloured segments.
std::vector<Segment> parse(const char* html, const ImVec4& defaultColor);

// Draws the segments at the layout cursor, wrapping at the available width; scale multiplies
// the current font size. Reserves the height used.
void render(const std::vector<Segment>& segments, const ImVec4& defaultColor, float scale);

namespace detail {

// True when tag starts with name (ASCII case-insensitive) and ends there or goes on with a
// space, a tab, '/' or '>'.
bool tagIs(std::string_view tag, const char* name);
// The text with its character entities decoded; always valid UTF-8 when the text is.
std::string decodeEntities(std::string_view text);
// The colour a tag's text declares ("color: red", "color:#f00", "color: rgb(1, 2, 3)"), each
// component within 0..1; white when it declares none that can be read.
ImVec4 parseColorAttr(std::string_view tag);
// As parseColorAttr, but false when the tag declares no colour that can be read.
bool findColorAttr(std::string_view tag, ImVec4& colour);
// The colour of a segment as drawn: its own or the default, lightened when bold, shifted when italic.
ImVec4 segmentColour(const Segment& s, const ImVec4& defaultColor);

} // namespace detail

} // namespace ImHtml
