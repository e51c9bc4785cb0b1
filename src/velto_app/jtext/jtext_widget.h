#pragma once

#include "velto_app/jtext/jtext_layout.h"
#include "velto_app/jtext/vertical_font.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace JText {

struct DrawResult {
    int hovered = -1;
    int clicked = -1;
    std::vector<std::pair<int, ImRect>> words; // screen rectangles, in layout order
};

// The measure of the current ImGui font (and the installed vertical font, when there is one).
Measure measureWithCurrentFont();

// Font-setup callback for the Japanese font: reads its vertical forms once per process and
// registers their aliases on this config.
void installVerticalFont(ImFontConfig& config, std::span<const uint8_t> fontData);
const VerticalFont* installedVerticalFont();

// Draws a layout made from `tokens`; one item per word, reporting hover and click.
// Without an origin the layout goes at the cursor and reserves its space.
DrawResult draw(const char* id, const Layout& layout, const std::vector<Token>& tokens,
                std::optional<ImVec2> origin = std::nullopt);

namespace detail {

struct Stroke {
    ImVec2 from;
    ImVec2 to;
};

// Group underlines and word marks in layout pixels (before the origin is added).
std::vector<Stroke> groupUnderlines(const Layout& layout, const std::vector<Token>& tokens);
std::vector<Stroke> markStrokes(const Layout& layout, const std::vector<Token>& tokens);

} // namespace detail
} // namespace JText
