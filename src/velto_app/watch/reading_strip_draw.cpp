// The strip's one line and note, drawing a line into the current ImGui window, and the line
// written to the log.
#include <algorithm>

#include <imgui.h>

#include "velto_app/jtext/jtext_layout.h"
#include "velto_app/jtext/jtext_widget.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/watch/reading_strip.h"

namespace VeltoUI::Strip {

namespace {

// The shared line, flag and note have no lock, so the functions that set them and those that read
// or draw them belong on one thread.
Line g_line;
// Kept apart from g_line because a line without tokens is still a line: draw() then shows its text
// and a remark, while a false flag draws nothing.
bool g_hasLine = false;
std::string g_note;

using detail::kMargin;

// Values outside the enum fall to the default and share the last colour. The legend in draw()
// shows tokenKind2 to tokenKind4 in this same order, so a change here needs one there.
int colourKind(int familiarity) {
    switch (familiarity) {
    case static_cast<int>(Familiarity::New): return 2;
    case static_cast<int>(Familiarity::Learning): return 3;
    default: return 4;
    }
}

void addText(ImDrawList* list, ImVec2 at, float size, const ImVec4& colour, const std::string& text, float wrap = 0) {
    list->AddText(ImGui::GetFont(), size, at, ImGui::ColorConvertFloat4ToU32(colour), text.c_str(),
                  text.c_str() + text.size(), wrap);
}

} // namespace

// Replaces the translation along with the words but leaves g_note standing; a note for the new
// line has to come through setNote().
void setLine(Line line) {
    g_line = std::move(line);
    g_hasLine = true;
}

void clearLine() {
    g_line = Line{};
    g_hasLine = false;
    g_note.clear();
}

// Changes only the translation of the line already held, so it belongs after setLine(), which
// would overwrite it.
void setTranslation(TranslationLine translation) { g_line.translation = std::move(translation); }
void setNote(std::string note) { g_note = std::move(note); }
const std::string& currentNote() { return g_note; }
bool hasLine() { return g_hasLine; }
// A reference to the shared line: its contents change with the next setLine() or clearLine(), so
// copy what must last.
const Line& currentLine() { return g_line; }

Rect desiredSize(float maxWidth) {
    if (!g_hasLine) return {};
    return desiredSize(g_line, maxWidth, g_note);
}

Hover draw(bool noteAbove) {
    if (!g_hasLine) return {};
    return draw(g_line, g_note, 0, noteAbove);
}

// Measures with the same measureLine() that desiredSize() uses, so the drawing fits a window sized
// from it. Positions are absolute screen coordinates, and the returned Hover reports them for the
// caller.
Hover draw(const Line& line, const std::string& note, float smallSize, bool noteAbove) {
    Hover hover;
    const bool windowHovered = ImGui::IsWindowHovered();
    // measureLine() takes both margins off the width it is given; adding them first makes the rows
    // wrap at the content width itself.
    const detail::Measured m =
        detail::measureLine(line, ImGui::GetContentRegionAvail().x + 2 * kMargin, note, smallSize);
    const float lh = ImGui::GetTextLineHeight();
    const float size = ImGui::GetFontSize();
    const float share = detail::smallShare(smallSize);
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const float left = cursor.x + kMargin;
    // CalcTextSize works at the full font size, so the note is wrapped at a width enlarged by
    // 1/share and its height scaled back. With share 0.5 and a width of 300 it wraps at 600; a
    // result of 60 becomes 30, plus a gap of 4.
    const float noteWidth = m.width - 2 * kMargin;
    // The note's own room, as measureLine counts it.
    const float noteHeight =
        note.empty() ? 0.0f
                     : share * ImGui::CalcTextSize(note.c_str(), note.c_str() + note.size(), false, noteWidth / share).y + 4;
    // Above its zone the strip keeps its foot there: the words stand at the same distance from
    // the foot whatever room the window gives the note (a strip held to its greatest height
    // gives it less than it asks for).
    const float plainHeight = m.height - noteHeight;
    // With m.height 100, noteHeight 30 and 90 available, plainHeight is 70 and the note gets 20,
    // so the words start 20 lower instead of 30. Less than 70 available gives the note no room at
    // all.
    const float noteRoom = std::clamp(ImGui::GetContentRegionAvail().y - plainHeight, 0.0f, noteHeight);
    const float top = cursor.y + 8 + (noteAbove ? noteRoom : 0.0f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const VeltoPalette& palette = veltoTheme();

    // Without words there are no rows, legend or translation to point at, so the Hover goes back
    // as it was created.
    if (line.noWords || line.tokens.empty()) {
        addText(list, ImVec2(left, top), size, palette.text, line.text);
        addText(list, ImVec2(left, top + lh + 4), share * size, palette.textMuted, Text::tr("watch.no_words"));
        ImGui::Dummy(ImVec2(m.width, m.height));
        return hover;
    }

    float y = top;
    const JText::Measure measure = JText::measureWithCurrentFont();
    for (std::size_t k = 0; k < m.rows.size(); ++k) {
        const Row& row = m.rows[k];
        // Rows are half-open ranges of token indexes; the clamp keeps the loop inside the token
        // list.
        const std::size_t end = std::min(row.end, line.tokens.size());
        JText::Request request;
        for (std::size_t i = row.first; i < end; ++i) {
            const Token& word = line.tokens[i];
            JText::Token t;
            t.text = word.surface;
            t.colour = colourKind(word.familiarity);
            t.furigana = detail::segmentsFor(word);
            t.hoverable = true;
            request.tokens.push_back(std::move(t));
        }
        // The ruby scale, gap and spacing repeat kRubyScale, kRubyGap and kWordGap of the
        // measuring code. If they differ, the rows no longer match the measured width and height.
        request.fontSize = size;
        request.rubyScale = 0.5f;
        request.gap = 1.0f;
        request.spacing = 10.0f;
        const JText::Layout layout = JText::layout(request, measure);
        // Both rows are drawn under the name "row"; the pushed index keeps their ImGui IDs apart.
        ImGui::PushID(static_cast<int>(k));
        const JText::DrawResult drawn = JText::draw("row", layout, request.tokens, ImVec2(left, y));
        ImGui::PopID();
        // JText counts from the row's first token, callers from the line's: index 2 in a row that
        // starts at token 5 is token 7.
        if (drawn.hovered >= 0) hover.token = drawn.hovered + static_cast<int>(row.first);
        for (const JText::PlacedWord& w : layout.words)
            hover.words.push_back({w.token + static_cast<int>(row.first), left + w.x0, y + w.y0, left + w.x1, y + w.y1});
        // Steps by the line's tallest token, so rows stay evenly spaced even if one has no
        // furigana.
        y += m.lineHeight;
    }

    // Legend: the three familiarity hues.
    const float ly = y + 4;
    // With a text height of 20 the squares are 10 wide and start at 0, 13 and 26 from the left;
    // the translation row starts at 46.
    const float side = 0.5f * lh;
    const ImVec4 hues[3] = {palette.tokenKind2, palette.tokenKind3, palette.tokenKind4};
    for (int i = 0; i < 3; ++i) {
        const float x = left + static_cast<float>(i) * (side + 3);
        list->AddRectFilled(ImVec2(x, ly), ImVec2(x + side, ly + side), ImGui::ColorConvertFloat4ToU32(hues[i]),
                            0.25f * side);
    }
    // The final false turns off clipping to the current clip rectangle; windowHovered keeps the
    // legend from reacting while another window covers it.
    hover.legend = windowHovered && ImGui::IsMouseHoveringRect(ImVec2(left, ly), ImVec2(left + 3 * (side + 3), ly + side), false);

    // Translation row, at the small size after the legend.
    const std::string row = translationRowText(line.translation);
    // The same offset as `legend` in measureLine(), which reserves the width for it.
    const float tx = left + 1.5f * lh + 16;
    addText(list, ImVec2(tx, ly), share * size, palette.textMuted, row);
    const float rowWidth = detail::measureSmall(row, share);
    const float rowHeight = std::max(side, share * lh);
    hover.translationRow = {tx, ly, rowWidth, rowHeight};
    hover.translation =
        windowHovered && ImGui::IsMouseHoveringRect(ImVec2(tx, ly), ImVec2(tx + rowWidth, ly + rowHeight), false);

    if (!note.empty()) {
        // Above, the note is placed by its foot: its height, gap included, ends where the words
        // begin. When noteRoom is short, its top is what moves out of the strip.
        const float noteTop = noteAbove ? cursor.y + 8 + noteRoom - noteHeight : ly + rowHeight + 4;
        addText(list, ImVec2(left, noteTop), share * size, palette.text, note, noteWidth);
    }

    // Draw list calls do not move ImGui's layout cursor; this item claims the measured size in the
    // window.
    ImGui::Dummy(ImVec2(m.width, m.height));
    return hover;
}

// Writes the line's full text and each token as surface(reading):familiarity/days. The brackets
// are left out for a token without a reading.
std::string renderLogLine(const Line& line, const Placement& placement) {
    std::string out = "strip text=\"" + line.text + "\"";
    out += placement.side == 1 ? " side=above" : " side=below";
    out += " rows=" + std::to_string(placement.rows);
    out += " tokens=[";
    for (std::size_t i = 0; i < line.tokens.size(); ++i) {
        const Token& t = line.tokens[i];
        if (i > 0) out += ' ';
        out += t.surface;
        if (!t.reading.empty()) out += "(" + t.reading + ")";
        out += ':';
        out += familiarityName(static_cast<Familiarity>(t.familiarity));
        out += "/" + std::to_string(t.lookupDays) + "d";
    }
    out += ']';
    if (line.noWords) out += " no-words-recognised";
    out += " translation=" + describeTranslation(line.translation);
    return out;
}

// The counterpart without the words: only the text's size and the token count. The size is in
// bytes, so three kana in UTF-8 count as 9.
std::string renderLogSummary(const Line& line, const Placement& placement) {
    std::string out = "strip text of " + std::to_string(line.text.size()) + " bytes";
    out += placement.side == 1 ? " side=above" : " side=below";
    out += " rows=" + std::to_string(placement.rows);
    out += " words=" + std::to_string(line.tokens.size());
    if (line.noWords) out += " no-words-recognised";
    out += " translation=" + describeTranslation(line.translation);
    return out;
}

} // namespace VeltoUI::Strip
