// The word page (one dictionary entry at a time) and the card's smaller drawings: example
// sentences with coloured, underlined words, a word with furigana, look-alike kanji tiles.
#include <algorithm>
#include <string>

#include "velto_app/app/drawn_text_log.h"
#include "velto_app/card/card_parts.h"
#include "velto_app/card/kanji_strokes.h"
#include "velto_app/jtext/jtext_widget.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/metrics/metrics.h"

namespace VeltoUI::Card::detail {

// Each item is looked up in the output built so far, so the order is kept at a quadratic cost,
// which suits the short lists of one entry. For example {"a", "b", "a"} gives {"a", "b"}; an empty
// list gives an empty one.
std::vector<std::string> distinct(const std::vector<std::string>& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
        if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(item);
    return out;
}

// Draws from the view and writes only the entry index in the state. The index is settled first,
// because everything below the arrows reads the entry it selects.
void drawWordPage(const View& view, State& state, const Sink& sink) {
    const int n = static_cast<int>(view.entries.size());
    if (n == 0) return;
    // The index outlives the view it was set for, so a view with fewer entries can leave it out of
    // range. It goes back to the first entry before anything uses it.
    if (state.entryIndex >= n || state.entryIndex < 0) state.entryIndex = 0;
    if (n > 1) {
        // Adding n before subtracting keeps the left operand of % from going negative: with 3
        // entries, index 0 gives (3 + 0 - 1) % 3 = 2, the last one.
        if (ImGui::ArrowButton("##prev_entry", ImGuiDir_Left)) state.entryIndex = (n + state.entryIndex - 1) % n;
        ImGui::SameLine();
        ImGui::TextUnformatted(Text::fill("card.entry_of", {{"index", Text::number(state.entryIndex + 1)},
                                                            {"count", Text::number(n)}})
                                   .c_str());
        ImGui::SameLine();
        if (ImGui::ArrowButton("##next_entry", ImGuiDir_Right)) state.entryIndex = (state.entryIndex + 1) % n;
        ImGui::Separator();
    }
    // Taken after both arrows, so a click already shows the new entry's contents in the same
    // frame. The reference stays valid because the view is const here.
    const Entry& e = view.entries[static_cast<std::size_t>(state.entryIndex)];
    if (e.writings.empty()) {
        std::string joined;
        // An entry without writings has nothing to put furigana over, so its readings are joined
        // with two spaces on one plain line. If there are none, no line is drawn.
        for (const auto& r : distinct(e.readings)) joined += (joined.empty() ? "" : "  ") + r;
        if (!joined.empty()) ImGui::TextDisabled("%s", joined.c_str());
    } else {
        const auto lines = cardReadingLines(e.surface, e.writings.front(), e.readings);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            // The lines all pass the same "reading" id to the drawing call; the pushed index keeps
            // their ImGui ids apart.
            ImGui::PushID(static_cast<int>(k));
            drawFuriganaSegments(lines[k], "reading");
            ImGui::PopID();
        }
    }
    if (!e.otherForms.empty()) {
        std::string forms;
        for (const auto& f : e.otherForms) forms += (forms.empty() ? "" : "、") + f;
        // TextDisabled does not wrap by itself. The wrap position is a window-local x, so the
        // cursor plus the remaining width gives the right edge of the content. It must be popped
        // again below.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x);
        ImGui::TextDisabled("%s",
                            Text::fill(e.usuallyKana ? "card.other_forms.usually_kana" : "card.other_forms", {{"forms", forms}})
                                .c_str());
        ImGui::PopTextWrapPos();
        DrawnText::note("card", "other_forms");
        veltoTipIfHovered(Text::tr("card.other_forms.tip"));
    }
    // ImGui takes the id from "###" onwards only, so the button stays the same item when its
    // visible label changes between the two states.
    const std::string myWords = std::string(Text::tr(e.inMyWords ? "card.my_words.in" : "card.my_words.add")) +
                                "###card.my_words";
    // The callback receives the wanted state, not the current one. Nothing is changed here: the
    // label follows once the caller's next view carries the new inMyWords. An unset callback must
    // be tested for, as calling an empty std::function throws.
    if (ImGui::SmallButton(myWords.c_str()) && sink.myWordChanged) sink.myWordChanged(e.id, !e.inMyWords);
    DrawnText::note("card", "my_words");
    if (ImGui::IsItemHovered())
        veltoTooltip(Text::tr(e.inMyWords ? "card.my_words.in_tip" : "card.my_words.add_tip"));
    ImGui::Separator();

    // Duplicates go before numbering, so the numbers have no gaps: {"eat", "eat", "live on"} is
    // shown as 1 and 2.
    const auto meanings = distinct(e.meanings);
    if (meanings.empty()) ImGui::TextDisabled("%s", Text::tr("card.no_meanings"));
    for (std::size_t k = 0; k < meanings.size(); ++k)
        ImGui::TextWrapped("%s", Text::fill("card.numbered", {{"index", Text::number(static_cast<long long>(k + 1))},
                                                              {"text", meanings[k]}})
                                     .c_str());

    // The conjugation rows belong to one entry of the view. On the other entries the page ends
    // here, and the check for an empty list also makes begin() + 1 below valid.
    if (view.conjugation.empty() || view.conjugationEntry != e.id) return;
    // The first row is left out of the test: a mark on it alone leaves the section closed, a mark
    // on a later row opens it. This is only the default, which ImGui uses until the learner
    // toggles the header.
    const bool openByDefault =
        std::any_of(view.conjugation.begin() + 1, view.conjugation.end(), [](const ConjugationRow& r) { return r.marked; });
    ImGui::Spacing();
    const std::string title = std::string(Text::tr("card.conjugation.title")) + "###card.conjugation";
    if (!ImGui::CollapsingHeader(title.c_str(), openByDefault ? ImGuiTreeNodeFlags_DefaultOpen : 0)) return;
    if (ImGui::BeginTable("##card.conjugation.rows", 2, ImGuiTableFlags_SizingFixedFit)) {
        for (const ConjugationRow& row : view.conjugation) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            const std::string name = Text::term("grammar.term.", row.form);
            if (row.marked) {
                ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(ImGuiCol_Header));
                ImGui::TextUnformatted(Text::fill("card.conjugation.marked", {{"label", name}}).c_str());
            } else {
                ImGui::TextDisabled("%s", name.c_str());
            }
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(row.text.c_str());
        }
        ImGui::EndTable();
    }
}

// Writes lookUpText only when a word is clicked; otherwise the caller's value stays as it was. A
// sentence without tokens is drawn as plain wrapped text and offers no hovering or clicking.
void drawExampleSentence(const ExampleSentence& sentence, std::size_t number, std::string& lookUpText) {
    VELTO_TIMED_SCOPE();
    const std::string prefix = Text::fill("card.numbered", {{"index", Text::number(static_cast<long long>(number))},
                                                            {"text", ""}});
    if (sentence.tokens.empty()) {
        ImGui::TextWrapped("%s", (prefix + sentence.japanese).c_str());
    } else {
        ImGui::TextUnformatted(prefix.c_str());
        ImGui::SameLine(0, 0);
        std::vector<JText::Token> tokens;
        // Maps a drawn token back to its place in the sentence, since tokens with a line break are
        // skipped. If token 1 of three is skipped, source is {0, 2}, and a hit on drawn token 1
        // means sentence token 2.
        std::vector<std::size_t> source;
        int k = 0;
        for (std::size_t i = 0; i < sentence.tokens.size(); ++i) {
            const ExampleToken& t = sentence.tokens[i];
            if (t.surface.find('\n') != std::string::npos) continue;
            JText::Token token;
            token.text = t.surface;
            // Words cycle through colours 5 to 9, so the sixth word gets 5 again. Other tokens get
            // 0 and do not advance k, so punctuation between two words does not use up a colour.
            token.colour = t.isWord ? 5 + (k++ % 5) : 0;
            token.hoverable = t.isWord;
            // 0 is no mark, 1 a counted word that is known, 2 a counted word that is not.
            token.mark = t.counted ? (t.known ? 1 : 2) : 0;
            tokens.push_back(std::move(token));
            source.push_back(i);
        }
        JText::Request request;
        request.tokens = tokens;
        request.orientation = 0;
        request.fontSize = ImGui::GetFontSize();
        // Measured after SameLine, so it is the width left beside the number, not the full width
        // of the line.
        request.wrapLength = ImGui::GetContentRegionAvail().x;
        request.rubyScale = 0.5f;
        request.gap = 1.0f;
        const JText::Layout layout = JText::layout(request, JText::measureWithCurrentFont());
        // The drawing id "ex" is shared by all sentences; the number tells them apart, so it has
        // to differ between sentences drawn in the same id scope.
        ImGui::PushID(static_cast<int>(number));
        const JText::DrawResult result = JText::draw("ex", layout, tokens);
        ImGui::PopID();
        if (result.hovered >= 0 && static_cast<std::size_t>(result.hovered) < source.size()) {
            const ExampleToken& t = sentence.tokens[source[static_cast<std::size_t>(result.hovered)]];
            if (t.reading.empty() || t.reading == t.word)
                veltoTooltip(Text::fill("card.example.kana_word", {{"word", t.word}, {"meaning", t.meaning}}).c_str());
            else
                veltoTooltip(
                    Text::fill("card.example.word", {{"word", t.word}, {"reading", t.reading}, {"meaning", t.meaning}})
                        .c_str());
        }
        // The look-up gets the surface as it stands in the sentence, while the tooltip above shows
        // the token's word field.
        if (result.clicked >= 0 && static_cast<std::size_t>(result.clicked) < source.size())
            lookUpText = sentence.tokens[source[static_cast<std::size_t>(result.clicked)]].surface;
    }
    if (!sentence.english.empty()) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x);
        ImGui::TextDisabled("%s", sentence.english.c_str());
        ImGui::PopTextWrapPos();
    }
}

// Joins the segments into a single token, so the layout treats the word as one unit. No wrap
// length is set here, unlike for example sentences. An empty list draws nothing and takes no
// space.
void drawFuriganaSegments(const std::vector<Nihongo::FuriganaSegment>& segments, const char* id) {
    if (segments.empty()) return;
    JText::Token token;
    for (const auto& seg : segments) token.text += seg.base;
    token.furigana = segments;
    JText::Request request;
    request.tokens = {token};
    request.fontSize = ImGui::GetFontSize();
    request.rubyScale = 0.5f;
    request.gap = 1.0f;
    const JText::Layout layout = JText::layout(request, JText::measureWithCurrentFont());
    JText::draw(id, layout, request.tokens);
}

void drawLookAlikes(const KanjiRow& row, const Sink& sink) {
    if (row.lookAlikes.empty()) return;
    ImGui::TextDisabled("%s", Text::tr("card.kanji.look_alikes"));
    veltoTipIfHovered(Text::tr("card.kanji.look_alike_tip"));
    const float L = ImGui::GetCursorScreenPos().x;
    const float A = ImGui::GetContentRegionAvail().x;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The parts that differ read at caption size, never below a size a learner can read.
    const float labelSize = std::max(14.0f, 0.8f * ImGui::GetFontSize());
    constexpr float kGlyph = 40.0f;
    for (std::size_t i = 0; i < row.lookAlikes.size(); ++i) {
        const LookAlikeView& look = row.lookAlikes[i];
        // Names the parts that only one of the two kanji has, or both sides when each has its own.
        // With neither known, the text stays empty and the tile shows the kanji alone.
        std::string diff;
        if (!look.here.empty() && !look.there.empty())
            diff = Text::fill("card.kanji.look_alike_parts", {{"here", look.here}, {"there", look.there}});
        else if (!look.here.empty())
            diff = Text::fill("card.kanji.look_alike_lacks", {{"here", look.here}});
        else if (!look.there.empty())
            diff = Text::fill("card.kanji.look_alike_adds", {{"there", look.there}});
        // Measured at the label's own size; CalcTextSize would use the current font size and give
        // a wrong tile width and centring.
        const float labelWidth =
            diff.empty() ? 0.0f : ImGui::GetFont()->CalcTextSizeA(labelSize, FLT_MAX, 0.0f, diff.c_str()).x;
        // A tile is as wide as its label, so neighbouring labels never run into each other.
        const float tile = std::max(72.0f, labelWidth + style.ItemSpacing.x);
        // The last item is the previous tile's group, so its right edge tells whether another tile
        // fits. With the content's right edge at 400, a tile ending at 250, spacing 8 and a tile
        // of 72, 330 fits and the row goes on; otherwise the tile starts a new row.
        if (i > 0 && L + A >= ImGui::GetItemRectMax().x + style.ItemSpacing.x + tile) ImGui::SameLine();
        ImGui::BeginGroup();
        const ImVec2 c = ImGui::GetCursorScreenPos();
        const float glyphX = c.x + (tile - kGlyph) / 2;
        ImGui::SetCursorScreenPos(ImVec2(glyphX, c.y));
        bool drawn = look.strokes != nullptr && drawKanjiStrokes(*look.strokes, kGlyph, false, -1.0);
        // Without stroke data, or when the strokes were not drawn, the font's glyph stands in the
        // same square, inset by 4.
        if (!drawn)
            ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), 32.0f, ImVec2(glyphX + 4, c.y + 4),
                                                ImGui::GetColorU32(ImGuiCol_Text), look.kanji.c_str());
        // The cursor returns to the square's corner so that the invisible button lies exactly over
        // the drawing.
        ImGui::SetCursorScreenPos(ImVec2(glyphX, c.y));
        const std::string id = "###card.kanji.look_alike." + look.kanji;
        if (ImGui::InvisibleButton(id.c_str(), ImVec2(kGlyph, kGlyph)) && sink.lookUp) sink.lookUp(look.kanji);
        veltoTipIfHovered(look.kanji.c_str());
        const float y = c.y + kGlyph + style.ItemInnerSpacing.y;
        if (!diff.empty())
            ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), labelSize, ImVec2(c.x + (tile - labelWidth) / 2, y),
                                                ImGui::GetColorU32(ImGuiCol_TextDisabled), diff.c_str());
        // Text put on the draw list takes no layout space. Moving the cursor below the label and
        // adding a Dummy of the tile's width gives the group its full size, which the row test for
        // the next tile relies on. The label's height is kept even without a label, so the tiles
        // of a row stay level.
        ImGui::SetCursorScreenPos(ImVec2(c.x, y + labelSize + style.ItemSpacing.y));
        ImGui::Dummy(ImVec2(tile, 0));
        ImGui::EndGroup();
    }
}

} // namespace VeltoUI::Card::detail
