// Turning words into a strip line, measuring it (at most two rows) and placing the strip
// window beside the watched zone.
#include <algorithm>
#include <cfloat>

#include <imgui.h>

#include "velto_app/text/furigana_layout.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/watch/reading_strip.h"

namespace VeltoUI::Strip {

namespace {
using detail::kMargin;
// Added after each word when measuring; draw() passes the same 10 as its spacing.
constexpr float kWordGap = 10.0f;
constexpr int kMaxRows = 2;
constexpr float kRubyScale = 0.5f;
constexpr float kRubyGap = 1.0f;
} // namespace

// Takes the tokens over and rates each one. Either callback may be empty, which counts as no
// lookups and not saved.
Line buildLine(const std::string& text, std::vector<Token> tokens, const FamiliarityRule& rule,
               const std::function<int(const std::string&)>& lookupDays,
               const std::function<bool(const std::string&)>& saved, const TranslationLine& translation) {
    Line line;
    line.text = text;
    line.translation = translation;
    line.tokens = std::move(tokens);
    // Has to ask line.tokens, since the parameter has been moved from by now.
    line.noWords = line.tokens.empty();
    for (Token& token : line.tokens) {
        // A token without a dictionary entry loses its reading, so segmentsFor() shows it plain
        // unless it brought segments, and it is rated New without asking the callbacks.
        if (token.entryId == 0) {
            token.reading.clear();
            token.lookupDays = 0;
            token.familiarity = static_cast<int>(Familiarity::New);
            continue;
        }
        // Counting under the headword lets inflected forms share one history: 食べた with the
        // headword 食べる is looked up as 食べる.
        const std::string& key = token.headword.empty() ? token.surface : token.headword;
        token.lookupDays = lookupDays ? lookupDays(key) : 0;
        const bool isSaved = saved ? saved(key) : false;
        token.familiarity = static_cast<int>(familiarityOf(token.lookupDays, isSaved, rule));
    }
    return line;
}

// Fills rows greedily. Widths 60, 50 and 40 with a limit of 100 give {0, 1, 60} and {1, 3, 90},
// the end being exclusive. With two rows allowed, a fourth word of 30 would not fit the second row
// and is dropped.
std::vector<Row> wrapTokens(const std::vector<float>& widths, float maxRowWidth, int maxRows) {
    std::vector<Row> rows;
    if (widths.empty() || maxRows <= 0) return rows;
    const float limit = std::max(0.0f, maxRowWidth);
    std::size_t start = 0;
    float running = 0.0f;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const float w = std::max(0.0f, widths[i]);
        // i > start gives each row at least one word: a word wider than the limit stands alone and
        // runs over instead of leaving an empty row.
        if (i > start && running + w > limit) {
            rows.push_back({start, i, running});
            if (static_cast<int>(rows.size()) >= maxRows) return rows;
            start = i;
            running = 0.0f;
        }
        running += w;
    }
    // The loop closes a row only when the next word does not fit, so the last one is still open
    // here.
    if (start < widths.size()) rows.push_back({start, widths.size(), running});
    return rows;
}

namespace detail {

// Scales the width at the current font size, in the form layoutFurigana() takes as its measuring
// callback.
float measureAt(const std::string& text, float scale) {
    return ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size()).x * scale;
}

// Shared by measureLine() and draw(), so a word is split the same way in both. Segments that came
// with the token win; without a reading the surface stands alone with no ruby.
std::vector<Nihongo::FuriganaSegment> segmentsFor(const Token& token) {
    if (!token.segments.empty()) return token.segments;
    if (token.reading.empty()) return {Nihongo::FuriganaSegment{token.surface, {}}};
    if (token.headword.empty() || token.headword == token.surface)
        return Nihongo::distributeFurigana(token.surface, token.reading);
    return Nihongo::distributeFuriganaForDisplay(token.surface, token.headword, token.reading);
}

float measureSmall(const std::string& text, float share) {
    // Measured at the size it is drawn: a face's widths do not scale in step with its size.
    const float size = share * ImGui::GetFontSize();
    return ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str(), text.c_str() + text.size()).x;
}

// A small size of 12 in a 16 px font gives 0.75. Zero or negative sizes fall back to half, and the
// check on the font size avoids dividing by zero.
float smallShare(float smallSize) {
    const float size = ImGui::GetFontSize();
    return smallSize > 0 && size > 0 ? smallSize / size : 0.5f;
}

// The one source of the strip's size, for the window and for the drawing. It reads the current
// ImGui font, so both callers need the same font pushed to get the same answer.
Measured measureLine(const Line& line, float maxWidth, const std::string& note, float smallSize) {
    Measured m;
    const float lh = ImGui::GetTextLineHeight();
    const float share = smallShare(smallSize);
    const float usable = std::max(1.0f, maxWidth - 2 * kMargin);
    if (line.noWords || line.tokens.empty()) {
        m.lineHeight = lh;
        const float remark = measureSmall(Text::tr("watch.no_words"), share);
        m.width = std::min(std::max(remark, measureAt(line.text, 1.0f)), usable) + 2 * kMargin;
        // The 4 is the gap between text and remark; the 16 is the 8 that draw() leaves above the
        // words and as much below.
        m.height = (1.0f + share) * lh + 4 + 16;
        return m;
    }
    std::vector<float> widths;
    widths.reserve(line.tokens.size());
    for (const Token& token : line.tokens) {
        const FuriganaLayout layout = layoutFurigana(segmentsFor(token), measureAt, kRubyScale, kRubyGap, lh);
        // The tallest token sets the height of each row, so one word with furigana raises them
        // all.
        m.lineHeight = std::max(m.lineHeight, layout.height);
        widths.push_back(layout.width + kWordGap);
    }
    if (m.lineHeight <= 0) m.lineHeight = lh;
    m.rows = wrapTokens(widths, usable, kMaxRows);
    float widest = 0.0f;
    // The gap after a row's last word is not visible. Words of 40 and 50 are counted as 50 + 60 =
    // 110 but take up 100.
    for (const Row& row : m.rows) widest = std::max(widest, row.width - kWordGap);
    const float legend = 1.5f * lh + 16;
    const float translationRow = measureSmall(translationRowText(line.translation), share);
    // The translation row can widen the strip beyond its words, but not past the usable width.
    m.width = std::min(std::max(legend + translationRow, widest), usable) + 2 * kMargin;
    const float rows = static_cast<float>(std::max<std::size_t>(1, m.rows.size()));
    m.height = m.lineHeight * rows + 4 + std::max(ImGui::CalcTextSize("A").y, share * lh) + 16;
    if (!note.empty()) {
        // Needs the final m.width, because the note wraps to the strip and does not widen it.
        const float wrap = (m.width - 2 * kMargin) / share;
        m.height += share * ImGui::CalcTextSize(note.c_str(), note.c_str() + note.size(), false, wrap).y + 4;
    }
    return m;
}

} // namespace detail

Rect desiredSize(const Line& line, float maxWidth, const std::string& note, float smallSize) {
    const detail::Measured m = detail::measureLine(line, maxWidth, note, smallSize);
    return {0, 0, m.width, m.height};
}

// Prefers the room below the zone, then above, then the roomier side. In a 1000 x 800 area at the
// origin, a zone from y 700 to 760 leaves 40 below; a strip 100 high goes above at y 600. A zone
// at x 100, 200 wide, centres a strip of 300 at x 50.
Placement placeStrip(const Rect& zone, const Rect& workArea, const Rect& desired, float heightFraction) {
    // With no area to fit into, the wanted rectangle goes back unchanged, marked as below the
    // zone.
    if (workArea.width <= 0 || workArea.height <= 0) return {desired.x, desired.y, desired.width, desired.height, 0, 1};
    const float fraction = std::clamp(heightFraction, 0.05f, 1.0f);
    const float tallest = std::max(1.0f, fraction * workArea.height);
    Placement p;
    p.width = std::min(workArea.width, std::max(1.0f, desired.width));
    p.height = std::min(tallest, std::max(1.0f, desired.height));
    const float centreX = zone.x + (zone.width - p.width) * 0.5f;
    const float zoneBottom = zone.y + zone.height;
    const float areaBottom = workArea.y + workArea.height;
    // Either distance is negative when the zone reaches past the area on that side; the
    // comparisons below still pick the other one.
    const float below = areaBottom - zoneBottom;
    const float above = zone.y - workArea.y;
    const float lowest = areaBottom - p.height;
    float y = 0;
    if (below >= p.height) {
        y = zoneBottom;
        p.side = 0;
    } else if (above >= p.height) {
        y = zone.y - p.height;
        p.side = 1;
    } else if (below >= above) {
        y = lowest;
        p.side = 0;
    } else {
        y = workArea.y;
        p.side = 1;
    }
    // Tests the top edge first, then holds the foot inside the area.
    const auto clampY = [&](float v) { return v < workArea.y ? workArea.y : std::min(v, lowest); };
    p.x = centreX < workArea.x ? workArea.x : std::min(centreX, workArea.x + workArea.width - p.width);
    p.y = clampY(y);
    // Still over the zone (too little room either side): the side with more room takes it.
    if (p.y < zoneBottom && p.y + p.height > zone.y && p.height < workArea.height) {
        // The clamp still rules, so an overlap can remain when neither side has the height: with
        // 30 above and 20 below, a strip of 50 starts at the area's top and covers 20 of the zone.
        if (above > below) {
            p.y = clampY(zone.y - p.height);
            p.side = 1;
        } else {
            p.y = clampY(zoneBottom);
            p.side = 0;
        }
    }
    // The measured rows are not known here; 1 is only a starting value, and the log prints
    // whatever this field holds.
    p.rows = 1;
    return p;
}

} // namespace VeltoUI::Strip
