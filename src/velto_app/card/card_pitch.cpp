// The pitch accent of the card's reading: the reading with a line over its high morae and a
// tick where the pitch drops, the accent numbers and the pattern's name, and on pointing an
// explanation with a dot-and-line diagram including the particle that would follow.
#include <algorithm>
#include <string>

#include "velto_app/card/card_parts.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/nihongo/pitch_accent.h"

namespace VeltoUI::Card {

namespace {

// Takes the theme's colour but forces it opaque. ColorConvertFloat4ToU32 also leaves out the
// global style alpha, which GetColorU32 would multiply in.
ImU32 fullAlpha(ImGuiCol col) {
    ImVec4 c = ImGui::GetStyleColorVec4(col);
    c.w = 1.0f;
    return ImGui::ColorConvertFloat4ToU32(c);
}

// Lays out one column per mora plus a last one for the particle, then draws the lines, the dots
// and the text under them. It needs exactly one pitch per mora and draws nothing otherwise.
void drawPitchDiagram(const std::vector<std::string>& morae, const std::vector<Nihongo::MoraPitch>& pitches,
                      bool particleHigh) {
    if (morae.empty() || pitches.size() != morae.size()) return;
    const float F = ImGui::GetFontSize();
    // The dot grows with the font but never gets smaller than 2.5: a font of 16 gives 2.08, so 2.5
    // is used; a font of 20 gives 2.6.
    const float r = std::max(2.5f, 0.13f * F);
    const char* particle = "\xE3\x81\x8C"; // が
    std::vector<float> widths;
    // A column is at least as wide as a dot, plus a gap, so neither dots nor kana of neighbouring
    // columns touch.
    for (const auto& mora : morae) widths.push_back(std::max(2 * r, ImGui::CalcTextSize(mora.c_str()).x) + 0.3f * F);
    widths.push_back(std::max(2 * r, ImGui::CalcTextSize(particle).x) + 0.3f * F);
    float W = 0;
    for (float w : widths) W += w;
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const float yh = p0.y + r + 1;
    const float yl = yh + 0.8f * F;
    std::vector<ImVec2> points;
    float left = p0.x;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        // The last column has no entry in pitches; the index test must come first to keep the
        // access in range.
        const bool high = i < morae.size() ? pitches[i] == 1 : particleHigh;
        points.emplace_back(left + widths[i] / 2, high ? yh : yl);
        left += widths[i];
    }
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 line = fullAlpha(ImGuiCol_PlotHistogram);
    // The lines go first so that the dots cover their ends.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) list->AddLine(points[i], points[i + 1], line, 1.5f);
    for (std::size_t i = 0; i < morae.size(); ++i) list->AddCircleFilled(points[i], r, line, 12);
    // Filling the particle's dot with the popup background hides the line's end inside it, and the
    // ring drawn next leaves it hollow, unlike the morae's solid dots.
    list->AddCircleFilled(points.back(), r, fullAlpha(ImGuiCol_PopupBg), 12);
    list->AddCircle(points.back(), r, line, 12, 1.5f);
    const float yt = yl + r + 0.25f * F;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const char* text = i < morae.size() ? morae[i].c_str() : particle;
        const float tw = ImGui::CalcTextSize(text).x;
        list->AddText(ImVec2(points[i].x - tw / 2, yt), fullAlpha(i < morae.size() ? ImGuiCol_Text : ImGuiCol_TextDisabled),
                      text);
    }
    // Draw-list calls do not move the cursor, so the diagram's whole area is reserved here;
    // without it the next text would be drawn over the diagram.
    ImGui::Dummy(ImVec2(W, yt - p0.y + ImGui::GetTextLineHeight()));
}

void wrappedLine(const std::string& text) { ImGui::TextWrapped("%s", text.c_str()); }

// Needs at least one accent, which drawPitchReading checks before calling. Heading, diagram and
// explanation all describe the first accent; further ones only add a note.
void drawPitchTooltip(const std::vector<std::string>& morae, const std::vector<Nihongo::MoraPitch>& pitches,
                      const std::vector<int>& accents) {
    const int a = accents.front();
    const std::size_t n = morae.size();
    ImGui::PushTextWrapPos(18 * ImGui::GetFontSize());
    ImGui::TextUnformatted(Text::tr("card.pitch.heading"));
    ImGui::Separator();
    ImGui::Spacing();
    const bool particleHigh = Nihongo::isFollowingParticleHigh(a, n);
    drawPitchDiagram(morae, pitches, particleHigh);
    ImGui::Spacing();
    // There may be no category for this accent and mora count; the name and its description are
    // then left out and the rest still follows.
    if (const auto category = Nihongo::getPitchCategory(a, n)) {
        const char* name = Nihongo::pitchCategoryName(*category);
        ImGui::Text("%s %s", Nihongo::pitchCategoryJapanese(*category), Text::term("card.pitch.name.", name).c_str());
        wrappedLine(Text::tr(Text::keyFor("card.pitch.desc.", name)));
        ImGui::Spacing();
    }
    // 0 means that the pitch never falls within the word; any other value is the number of the
    // mora after which it falls.
    wrappedLine(a != 0 ? Text::fill("card.pitch.falls_after", {{"mora", Text::number(a)}}) : Text::tr("card.pitch.flat"));
    wrappedLine(Text::tr("card.pitch.notation"));
    wrappedLine(Text::tr(particleHigh ? "card.pitch.particle_high" : "card.pitch.particle_low"));
    if (accents.size() > 1) {
        ImGui::Spacing();
        wrappedLine(Text::tr("card.pitch.several"));
    }
    ImGui::Spacing();
    ImGui::TextDisabled("%s", Text::tr("card.pitch.source"));
    ImGui::PopTextWrapPos();
}

} // namespace

namespace detail {

// Lists every accent but names only the first one's pattern: {0, 2} gives "[0] [2]", then two
// spaces and the name for 0. An empty list gives an empty string.
std::string pitchLabel(const std::vector<int>& accents, std::size_t moraCount) {
    std::string label;
    for (std::size_t i = 0; i < accents.size(); ++i) {
        if (i > 0) label += ' ';
        label += "[" + std::to_string(accents[i]) + "]";
    }
    if (!accents.empty())
        if (const auto category = Nihongo::getPitchCategory(accents.front(), moraCount))
            label += "  " + Text::term("card.pitch.name.", Nihongo::pitchCategoryName(*category));
    return label;
}

} // namespace detail

// The result reports real pointing only: a pinned tooltip is drawn without the pointer and still
// returns false.
bool drawPitchReading(const std::string& reading, const std::vector<int>& accents, bool pinned) {
    // An entry without accents draws nothing rather than reading past the list.
    if (accents.empty()) return false;
    const int a = accents.front();
    const std::vector<std::string> morae = Nihongo::getKanaMorae(reading);
    const std::vector<Nihongo::MoraPitch> pitches = Nihongo::getMoraPitches(a, morae.size());
    if (pitches.empty()) return false;

    ImGui::BeginGroup();
    const ImVec2 o = ImGui::GetCursorScreenPos();
    ImGui::TextUnformatted(reading.c_str());
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 colour = fullAlpha(ImGuiCol_PlotHistogram);
    // The line stands just over the kana's ink, not over the line box, whose top lies well
    // above a CJK face's glyphs (it would sit nearer the line above than the kana it marks).
    float inkTop = 0.0f;
    // 0x3042 is the kana あ, used as the sample for where the ink begins below the line's top. If
    // the glyph is missing, the line's top is used instead.
    if (const ImFontGlyph* glyph = ImGui::GetFontBaked()->FindGlyph(static_cast<ImWchar>(0x3042))) inkTop = glyph->Y0;
    const float y = o.y + std::max(0.0f, inkTop) - 3.0f;
    const bool particleHigh = Nihongo::isFollowingParticleHigh(a, morae.size());
    std::string prefix;
    float xStart = o.x;
    for (std::size_t k = 0; k < morae.size() && k < pitches.size(); ++k) {
        prefix += morae[k];
        // Measures the whole text up to this mora instead of adding up single widths, so the edges
        // match the reading as drawn in one piece.
        const float xEnd = o.x + ImGui::CalcTextSize(prefix.c_str()).x;
        if (pitches[k] == 1) {
            list->AddLine(ImVec2(xStart, y), ImVec2(xEnd, y), colour, 2.0f);
            const bool last = k + 1 == morae.size();
            // After the last mora the following particle decides whether the pitch drops; before
            // that the next mora does. Pitches {0, 1, 0} put the tick after the second mora. {0,
            // 1, 1} puts one at the end only if the particle is low.
            const bool drop = last ? !particleHigh : pitches[k + 1] == 0;
            if (drop) list->AddLine(ImVec2(xEnd, y), ImVec2(xEnd, y + 6), colour, 2.0f);
        }
        xStart = xEnd;
    }
    ImGui::SameLine();
    ImGui::TextDisabled("%s", detail::pitchLabel(accents, morae.size()).c_str());
    ImGui::EndGroup();

    // The closed group counts as one item, so pointing at either the reading or the label opens
    // the tooltip.
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        drawPitchTooltip(morae, pitches, accents);
        ImGui::EndTooltip();
        return true;
    }
    if (pinned) {
        // The position must be set before BeginTooltip, and the group's rectangle read while it is
        // still the last item. This places the tooltip 4 pixels below the reading instead of at
        // the pointer.
        ImGui::SetNextWindowPos(ImVec2(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y + 4), ImGuiCond_Always,
                                ImVec2(0, 0));
        ImGui::BeginTooltip();
        drawPitchTooltip(morae, pitches, accents);
        ImGui::EndTooltip();
    }
    return false;
}

} // namespace VeltoUI::Card
