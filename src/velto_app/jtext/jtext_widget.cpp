/*
 * Paints a finished layout into the current ImGui window and supplies the measure that layouts are
 * computed with. Font setup reads the Japanese font into one file-wide slot, which both the
 * measure and the glyph drawing consult, so a layout should be drawn with the same font current as
 * when it was measured. Drawing registers a hit rectangle for each placed word first, because the
 * backgrounds depend on the hover result, then paints strokes, glyphs and ruby on top. Layout
 * coordinates stay relative until the origin is added here.
 */
#include "velto_app/jtext/jtext_widget.h"

#include "velto_app/jtext/glyph_alias_loader.h"
#include "velto_app/jtext/palette_colours.h"
#include "velto_core/metrics/metrics.h"

#include <algorithm>
#include <string>

namespace JText {
namespace {

// Empty until installVerticalFont reads a font successfully; meanwhile text is measured and drawn
// without substitute forms.
std::optional<VerticalFont> g_verticalFont;
std::size_t g_verticalFontBytes = 0;

float textWidth(ImFont* font, float size, std::string_view text)
{
    if (!font || text.empty())
        return 0.0f;
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

// Layout and tokens reach the drawing code separately, so an index from the layout is checked
// before it is used on the tokens.
bool validToken(int t, const std::vector<Token>& tokens)
{
    return t >= 0 && t < static_cast<int>(tokens.size());
}

ImU32 tokenColour(int t, const std::vector<Token>& tokens)
{
    if (!validToken(t, tokens))
        return ImGui::GetColorU32(ImGuiCol_Text);
    const int kind = tokens[static_cast<std::size_t>(t)].colour;
    if (kind == 1)
        return ImGui::GetColorU32(ImGuiCol_TextDisabled);
    if (kind >= 2 && kind <= 4)
        return ImGui::GetColorU32(paletteColour(13 + kind - 2));
    // The palette numbers are not contiguous: kinds 2-9 land on roles 13-20 and kinds 10-14 on
    // roles 24-28, skipping the box colours at 21-23. Kind 5 gives 16 + 0 = 16, kind 10 gives 24 +
    // 0 = 24.
    if (kind >= 5 && kind <= 9)
        return ImGui::GetColorU32(paletteColour(16 + kind - 5));
    if (kind >= 10 && kind <= 14)
        return ImGui::GetColorU32(paletteColour(24 + kind - 10));
    if (kind == 15)
        return ImGui::GetColorU32(paletteColour(9));
    return ImGui::GetColorU32(ImGuiCol_Text);
}

ImU32 withAlpha(ImVec4 colour, float alpha)
{
    colour.w = alpha;
    return ImGui::ColorConvertFloat4ToU32(colour);
}

// Converts directly instead of through GetColorU32, which would multiply in the global style
// alpha.
ImU32 fullAlpha(ImGuiCol idx)
{
    ImVec4 c = ImGui::GetStyleColorVec4(idx);
    c.w = 1.0f;
    return ImGui::ColorConvertFloat4ToU32(c);
}

// Fills the result that drawBackgrounds reads. A rectangle is recorded for every placed word,
// hoverable or not, and even when ItemAdd reports it clipped.
void drawItems(const Layout& layout, const std::vector<Token>& tokens, ImVec2 origin, DrawResult& result)
{
    // A value no token index takes, so the first word is never mistaken for a further piece.
    int previous = INT32_MIN;
    for (const PlacedWord& w : layout.words) {
        const int t = w.token;
        const bool hoverable = validToken(t, tokens) && tokens[static_cast<std::size_t>(t)].hoverable;
        std::string id = "###w" + std::to_string(t);
        if (t == previous)
            id += "b"; // the further pieces of a broken word
        previous = t;
        const ImRect rect(origin.x + w.x0, origin.y + w.y0, origin.x + w.x1, origin.y + w.y1);
        const ImGuiID itemId = ImGui::GetID(id.c_str());
        ImGui::ItemAdd(rect, itemId);
        result.words.emplace_back(t, rect);
        if (hoverable && ImGui::ItemHoverable(rect, itemId, ImGui::GetItemFlags())) {
            result.hovered = t;
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            // Passing false turns off key-repeat style clicks: holding the button reports one
            // click only.
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Left, false))
                result.clicked = t;
        }
    }
}

void drawBackgrounds(const std::vector<Token>& tokens, const DrawResult& result, ImDrawList* dl)
{
    const ImVec4 accent = paletteColour(6);
    const ImU32 highlight = withAlpha(accent, 0.35f);
    const ImU32 hover = withAlpha(accent, 0.18f);
    for (const auto& [t, rect] : result.words) {
        if (!validToken(t, tokens))
            continue;
        // Highlight wins over hover. Comparing token indices rather than rectangles tints all
        // pieces of a broken word when one of them is hovered.
        if (tokens[static_cast<std::size_t>(t)].highlighted)
            dl->AddRectFilled(rect.Min, rect.Max, highlight, 2.0f);
        else if (t == result.hovered)
            dl->AddRectFilled(rect.Min, rect.Max, hover, 2.0f);
    }
}

void drawStrokes(const std::vector<detail::Stroke>& strokes, ImVec2 o, ImU32 colour, ImDrawList* dl)
{
    for (const auto& stroke : strokes)
        dl->AddLine(ImVec2(o.x + stroke.from.x, o.y + stroke.from.y), ImVec2(o.x + stroke.to.x, o.y + stroke.to.y), colour, 1.5f);
}

// Joins neighbouring glyphs into one AddText call placed at the first glyph. Glyphs covering bytes
// 0-3, 3-6 and 6-9 of one token on one line become a single 9-byte run; a new token, a new line, a
// non-upright form or a gap in the bytes starts another.
void drawHorizontalGlyphs(const Layout& layout, const std::vector<Token>& tokens, ImVec2 o, ImDrawList* dl)
{
    ImFont* font = ImGui::GetFont();
    const auto& glyphs = layout.glyphs;
    std::size_t i = 0;
    while (i < glyphs.size()) {
        const PlacedGlyph& first = glyphs[i];
        std::size_t last = i;
        while (last + 1 < glyphs.size()) {
            const PlacedGlyph& next = glyphs[last + 1];
            if (next.token != first.token || next.line != first.line || next.form != 0 || next.byteBegin != glyphs[last].byteEnd)
                break;
            ++last;
        }
        if (validToken(first.token, tokens)) {
            const std::string& text = tokens[static_cast<std::size_t>(first.token)].text;
            const int begin = std::clamp(first.byteBegin, 0, static_cast<int>(text.size()));
            // Using begin as the lower bound keeps the length passed to substr from going
            // negative.
            const int end = std::clamp(glyphs[last].byteEnd, begin, static_cast<int>(text.size()));
            std::string run = text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
            // Substitution comes after the cut because the byte offsets count in the token's own
            // text, and an alias may have another byte length. The measure applies the same
            // substitution, so widths agree.
            if (g_verticalFont)
                run = g_verticalFont->japaneseForms(run);
            dl->AddText(font, layout.fontSize, ImVec2(o.x + first.x, o.y + first.y), tokenColour(first.token, tokens),
                        run.data(), run.data() + run.size());
        }
        i = last + 1;
    }
}

// ImGui lays text out horizontally only, so each glyph is placed as its own textured quad, upright
// or turned.
void drawVerticalGlyphs(const Layout& layout, const std::vector<Token>& tokens, ImVec2 o, ImDrawList* dl)
{
    ImFont* font = ImGui::GetFont();
    ImFontBaked* baked = font ? font->GetFontBaked(layout.fontSize) : nullptr;
    if (!baked)
        return;
    const ImTextureRef texture = font->ContainerAtlas->TexRef;
    // Glyph boxes are in pixels of the baked size, which can differ from the requested one; s
    // scales them to the layout's size.
    const float s = layout.fontSize / baked->Size;
    const float centre = (g_verticalFont ? g_verticalFont->emCentreOfSize() : 0.5f) * layout.fontSize;
    for (const PlacedGlyph& g : layout.glyphs) {
        const ImFontGlyph* glyph = baked->FindGlyphNoFallback(static_cast<ImWchar>(g.codepoint));
        // Skips characters the font lacks as well as blank ones such as spaces, which have no ink.
        if (!glyph || !glyph->Visible)
            continue;
        const float x0 = glyph->X0 * s, y0 = glyph->Y0 * s, x1 = glyph->X1 * s, y1 = glyph->Y1 * s;
        const float advance = glyph->AdvanceX * s;
        const float cx = o.x + g.x, cy = o.y + g.y, w = g.width, h = g.height;
        const ImU32 colour = tokenColour(g.token, tokens);
        const ImVec2 uv0(glyph->U0, glyph->V0), uv1(glyph->U1, glyph->V0), uv2(glyph->U1, glyph->V1), uv3(glyph->U0, glyph->V1);
        if (g.rotated) {
            // Turned clockwise about the em-box centre line, which runs down the middle of the cell.
            const float m = cx + w / 2;
            // A glyph point (gx, gy) goes to (m - gy + centre, cy + gx): its left edge becomes the
            // top and its top edge the right. With cell x 0, width 20, centre 10 and a glyph box
            // of x 2-8, y 4-16, the quad covers x 4-16 and y 2-8. The corners keep the order of
            // the uv values, which is what turns the image.
            dl->AddImageQuad(texture, ImVec2(m - y0 + centre, cy + x0), ImVec2(m - y0 + centre, cy + x1),
                             ImVec2(m - y1 + centre, cy + x1), ImVec2(m - y1 + centre, cy + x0), uv0, uv1, uv2, uv3, colour);
            continue;
        }
        // Centres the horizontal advance in the column: a 10 px advance in a 20 px cell starts at
        // 5.
        const float pen = cx + (w - advance) / 2;
        // A bearing of zero or more gives the top of the ink directly. Otherwise the line box is
        // centred in the cell: height 24, size 20 and y0 3 put the ink 2 + 3 = 5 px below the cell
        // top.
        const float top = g.topBearing >= 0 ? cy + g.topBearing : cy + (h - layout.fontSize) / 2 + y0;
        const float height = y1 - y0;
        dl->AddImageQuad(texture, ImVec2(pen + x0, top), ImVec2(pen + x1, top), ImVec2(pen + x1, top + height),
                         ImVec2(pen + x0, top + height), uv0, uv1, uv2, uv3, colour);
    }
}

// Horizontal ruby is drawn one segment at a time, vertical ruby one character at a time, stepping
// down by each character's width. Segments without ruby are skipped.
void drawRuby(const Layout& layout, ImVec2 o, ImDrawList* dl)
{
    ImFont* font = ImGui::GetFont();
    const float size = layout.fontSize * layout.rubyScale;
    const ImU32 colour = fullAlpha(ImGuiCol_TextDisabled);
    const bool vertical = layout.orientation == 1;
    for (const RubyRun& run : layout.ruby) {
        for (std::size_t j = 0; j < run.segments.size() && j < run.positions.size(); ++j) {
            const std::string& ruby = run.segments[j].ruby;
            if (ruby.empty())
                continue;
            ImVec2 p(o.x + run.positions[j].x, o.y + run.positions[j].y);
            if (!vertical) {
                dl->AddText(font, size, p, colour, ruby.data(), ruby.data() + ruby.size());
                continue;
            }
            std::size_t i = 0;
            while (i < ruby.size()) {
                // The length is at least 1, so the loop advances, and is capped so that a cut last
                // character does not read past the string.
                const std::size_t len = std::min(utf8CharLength(static_cast<unsigned char>(ruby[i])), ruby.size() - i);
                dl->AddText(font, size, p, colour, ruby.data() + i, ruby.data() + i + len);
                p.y += textWidth(font, size, std::string_view(ruby).substr(i, len));
                i += len;
            }
        }
    }
}

} // namespace

// Call it while the font to lay out with is current: the font pointer is captured now, while the
// installed vertical font is looked up again whenever a width or glyph is asked for.
Measure measureWithCurrentFont()
{
    Measure m;
    ImFont* font = ImGui::GetFont();
    m.width = [font](std::string_view text, float size) {
        if (g_verticalFont) {
            const std::string forms = g_verticalFont->japaneseForms(text);
            return textWidth(font, size, forms);
        }
        return textWidth(font, size, text);
    };
    m.lineHeight = 1;
    const float fontSize = ImGui::GetFontSize();
    m.emFactor = 1;
    if (fontSize > 0) {
        // One full-width kanji serves as the em: 18 px wide at size 20 gives 0.9. A zero width
        // leaves the factor at 1.
        const float w = textWidth(font, fontSize, "\u5B57");
        if (w > 0)
            m.emFactor = w / fontSize;
    }
    if (g_verticalFont) {
        // The font's own metrics replace the measured estimate. Without a vertical font, glyph
        // stays an empty function.
        m.emFactor = g_verticalFont->emOfSize();
        m.glyph = [](uint32_t c) { return g_verticalFont ? g_verticalFont->glyph(c) : VerticalGlyph{c}; };
    }
    return m;
}

void installVerticalFont(ImFontConfig& config, std::span<const uint8_t> fontData)
{
    // The tables are kept while the data has the same byte count; a failed read leaves the slot
    // empty, so the next call tries again.
    if (!(g_verticalFont && g_verticalFontBytes == fontData.size())) {
        g_verticalFont = VerticalFont::read(fontData, 0xE000);
        g_verticalFontBytes = fontData.size();
    }
    if (!g_verticalFont)
        return;
    // Runs even when the tables were reused, since each font config needs the aliases registered
    // on it.
    useGlyphAliases(config, fontData, g_verticalFont->aliases);
}

namespace detail {

// Consecutive words of one group on one line share a stroke from the first word's start to the
// last one's end; a group that wraps gets one per line. Words at x 0-30 and 30-50 with bottom 40
// give (0, 39) to (50, 39). In vertical writing the stroke runs down the left edge.
std::vector<Stroke> groupUnderlines(const Layout& layout, const std::vector<Token>& tokens)
{
    std::vector<Stroke> strokes;
    const bool vertical = layout.orientation == 1;
    const auto& words = layout.words;
    std::size_t i = 0;
    while (i < words.size()) {
        const PlacedWord& first = words[i];
        if (!validToken(first.token, tokens) || tokens[static_cast<std::size_t>(first.token)].group < 0) {
            ++i;
            continue;
        }
        const int group = tokens[static_cast<std::size_t>(first.token)].group;
        std::size_t last = i;
        while (last + 1 < words.size() && words[last + 1].line == first.line && validToken(words[last + 1].token, tokens)
               && tokens[static_cast<std::size_t>(words[last + 1].token)].group == group)
            ++last;
        if (vertical)
            strokes.push_back({ImVec2(first.x0 + 1, first.y0), ImVec2(first.x0 + 1, words[last].y1)});
        else
            strokes.push_back({ImVec2(first.x0, first.y1 - 1), ImVec2(words[last].x1, first.y1 - 1)});
        i = last + 1;
    }
    return strokes;
}

// Works per placed piece, so a broken word is marked on each part.
std::vector<Stroke> markStrokes(const Layout& layout, const std::vector<Token>& tokens)
{
    std::vector<Stroke> strokes;
    const bool vertical = layout.orientation == 1;
    for (const PlacedWord& w : layout.words) {
        if (!validToken(w.token, tokens))
            continue;
        const int mark = tokens[static_cast<std::size_t>(w.token)].mark;
        if (mark == 0)
            continue;
        const ImVec2 start = vertical ? ImVec2(w.x0 + 1, w.y0) : ImVec2(w.x0, w.y1 - 1);
        const float length = vertical ? w.y1 - w.y0 : w.x1 - w.x0;
        auto at = [&](float d) { return vertical ? ImVec2(start.x, start.y + d) : ImVec2(start.x + d, start.y); };
        if (mark == 1) {
            strokes.push_back({at(0), at(length)});
            continue;
        }
        // The last dash is cut at the word's end: length 9 gives 0-2, 4-6 and 8-9.
        for (float n = 0; n < length; n += 4) // 2 px dashes every 4 px
            strokes.push_back({at(n), at(std::min(length, n + 2))});
    }
    return strokes;
}

} // namespace detail

// Points into the file-wide slot, so a later install with other font data changes what it refers
// to; null while no font has been read.
const VerticalFont* installedVerticalFont()
{
    return g_verticalFont ? &*g_verticalFont : nullptr;
}

DrawResult draw(const char* id, const Layout& layout, const std::vector<Token>& tokens, std::optional<ImVec2> origin)
{
    VELTO_TIMED_SCOPE();
    DrawResult result;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Returns before reserving any space, with hovered and clicked at -1.
    if (window->SkipItems || layout.glyphs.empty())
        return result;
    ImVec2 o;
    if (origin) {
        o = *origin;
    } else {
        // The position must be read before Dummy, which moves the cursor on.
        o = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(layout.width, layout.height));
    }
    // Word ids are built from token indices alone, so this scope keeps two layouts in one window
    // apart.
    ImGui::PushID(id);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Must come first: it finds the hovered word and the rectangles the backgrounds need. The draw
    // list paints in call order, so text ends up above the backgrounds and strokes.
    drawItems(layout, tokens, o, result);
    drawBackgrounds(tokens, result, dl);
    drawStrokes(detail::groupUnderlines(layout, tokens), o, ImGui::GetColorU32(paletteColour(9)), dl);
    drawStrokes(detail::markStrokes(layout, tokens), o, fullAlpha(ImGuiCol_TextDisabled), dl);
    if (layout.orientation == 1)
        drawVerticalGlyphs(layout, tokens, o, dl);
    else
        drawHorizontalGlyphs(layout, tokens, o, dl);
    drawRuby(layout, o, dl);
    ImGui::PopID();
    return result;
}

} // namespace JText
