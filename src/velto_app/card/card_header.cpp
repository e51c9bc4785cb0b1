// The header of the word card: the headline with its stem and grammar brackets and the
// tooltips on them, and the summary under it (dictionary form, pitch accent, meaning, word
// class, lookups, the action row and its panels).
#include <algorithm>
#include <string>

#include "velto_app/app/drawn_text_log.h"
#include "velto_app/card/card_parts.h"
#include "velto_app/card/row_flow.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/text/unicode_convert.h"

namespace VeltoUI::Card::detail {

namespace {

// The brackets are painted on the draw list and are no items ImGui could report as hovered, so the
// pointer is compared with their area here. The right and bottom edges do not count, so areas that
// touch never both match.
bool pointerIn(ImVec2 a, ImVec2 b) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    return m.x >= a.x && m.x < b.x && m.y >= a.y && m.y < b.y;
}

// The text goes through "%s" because it may hold a percent sign, which ImGui would otherwise read
// as a format.
void wrapped(const std::string& text) {
    ImGui::TextWrapped("%s", text.c_str());
}

void dictionaryFormLine(const WordCardModel& model) {
    if (!model.dictionaryForm.empty()) wrapped(Text::fill("card.dictionary_form", {{"form", model.dictionaryForm}}));
}

// The part of the surface a span covers; a span whose start lies past its end gives nothing.
std::string spanText(const std::string& surface, const CardSpan& span) {
    // Span positions count characters, not bytes, and a Japanese character takes several bytes in
    // UTF-8, so the cut is made in UTF-32.
    const std::u32string all = UnicodeConvert::detail::utf8ToUtf32(surface);
    // The end is held to the text first and the start to that end, so substr cannot start out of
    // range. On four characters a span 3 to 9 gives the last one, and 5 to 2 gives nothing.
    const std::size_t end = std::min(span.end, all.size());
    const std::size_t start = std::min(span.start, end);
    return UnicodeConvert::detail::utf32ToUtf8(std::u32string_view(all).substr(start, end - start));
}

// Draws the actions in the order the view lists them: 0 saves, 1 opens the grammar, 2 the related
// words and 3 speaks. Actions not offered become sentences collected for the end of the row,
// except speech, which turns into a setup button.
void drawActionRow(const View& view, State& state, const Sink& sink) {
    std::string reasons;
    RowFlow flow;
    for (const CardAction& action : view.actions) {
        if (!action.enabled && action.kind != 3) {
            // One paragraph across the card's width: a line each left most of every line empty.
            if (!reasons.empty()) reasons += ' ';
            reasons += Text::tr(action.reasonKey);
            continue;
        }
        switch (action.kind) {
        case 0:
            // Saving is checked before saved. Both are drawn as plain text instead of a button, so
            // a second click cannot start another save.
            if (view.saving) {
                flow.next(Text::tr("card.action.saving"), false);
                ImGui::TextDisabled("%s", Text::tr("card.action.saving"));
                DrawnText::note("card", "action.saving");
                if (sink.placed) sink.placed("action.saving", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            } else if (view.saved) {
                flow.next(Text::tr("card.action.saved"), false);
                ImGui::TextDisabled("%s", Text::tr("card.action.saved"));
                DrawnText::note("card", "action.saved");
                if (sink.placed) sink.placed("action.saved", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
                veltoTipIfHovered(Text::tr("card.action.saved.tip"));
            } else {
                flow.next(Text::tr("card.action.save"), true);
                // The button is drawn before the callback is tested, so a sink without save still
                // shows it and the click does nothing.
                if (ImGui::SmallButton(Text::label("card.action.save")) && sink.save) sink.save();
                DrawnText::note("card", "action.save");
                if (sink.placed) sink.placed("action.save", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
                veltoTipIfHovered(Text::tr("card.action.save.tip"));
            }
            break;
        case 1:
            flow.next(Text::tr("card.action.grammar"), true);
            // A second press closes the panel. There is one panel number for both buttons, so
            // opening the grammar closes the related words.
            if (ImGui::SmallButton(Text::label("card.action.grammar"))) state.panel = state.panel == 1 ? 0 : 1;
            DrawnText::note("card", "action.grammar");
            break;
        case 2: {
            flow.next(Text::tr("card.action.relations"), true);
            const bool relations = ImGui::SmallButton(Text::label("card.action.relations"));
            DrawnText::note("card", "action.relations");
            if (relations) {
                if (state.panel == 2) {
                    state.panel = 0;
                } else {
                    // The related words are fetched once, when the panel opens, and kept in the
                    // state, so drawing the panel does not ask for them again on each frame.
                    // Closing and opening it fetches them anew.
                    state.relations = sink.relations ? sink.relations() : RelationshipsView{};
                    state.panel = 2;
                }
            }
            break;
        }
        case 3:
            // Without any voice option nothing is drawn for speech, neither the hear button nor
            // the setup button, and no reason is given.
            if (view.voice == 0) break;
            if (action.enabled) {
                flow.next(Text::tr(view.speaking ? "card.hear_it.speaking" : "card.hear_it"), !view.speaking);
                // While the word is being spoken the button gives way to plain text, so it cannot
                // be pressed again. The placement and the tooltip below apply to whichever of the
                // two was drawn.
                if (view.speaking) {
                    ImGui::TextDisabled("%s", Text::tr("card.hear_it.speaking"));
                } else if (ImGui::SmallButton(Text::label("card.hear_it")) && sink.speak) {
                    sink.speak();
                }
                if (sink.placed) sink.placed("hear", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
                DrawnText::note("card", "hear");
                veltoTipIfHovered(Text::tr("card.hear_it.tip"));
                if (!view.voiceLabel.empty()) {
                    const std::string note = Text::fill("card.voice.computer_note", {{"voice", view.voiceLabel}});
                    // The small size is set before the note is handed to the flow as well as
                    // before it is drawn, and set back at once so that the next action has the
                    // body size.
                    ImGui::SetWindowFontScale(VeltoType::kCaption);
                    flow.next(note.c_str(), false);
                    ImGui::TextDisabled("%s", note.c_str());
                    ImGui::SetWindowFontScale(VeltoType::kBody);
                    DrawnText::note("card", "voice_note");
                }
            } else {
                flow.next(Text::tr("card.hear_it.setup"), true);
                if (ImGui::SmallButton(Text::label("card.hear_it.setup")) && sink.setUpVoice) sink.setUpVoice();
                if (sink.placed) sink.placed("voice_setup", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
                DrawnText::note("card", "voice_setup");
                // Called on each frame the setup button is shown, not only on a click, because an
                // ImGui popup has to be submitted again in each frame it is open.
                if (sink.voiceSetupPopup) sink.voiceSetupPopup();
            }
            break;
        default: break;
        }
    }
    // Why an action is not offered stays on the card, readable without pointing at anything.
    if (!reasons.empty()) {
        // TextWrapped takes no colour of its own, so the disabled colour is pushed around it.
        // Colour and font scale must both be put back before returning.
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::SetWindowFontScale(VeltoType::kCaption);
        wrapped(reasons);
        ImGui::SetWindowFontScale(VeltoType::kBody);
        ImGui::PopStyleColor();
        if (sink.placed) sink.placed("action.reasons", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        DrawnText::note("card", "action.reasons");
    }
}

void drawPanel(const View& view, State& state, const Sink& sink) {
    if (state.panel == 1) {
        // The grammar panel shows each span's piece of the word beside its description, or its
        // label when it has none, with the explanation indented below.
        for (const CardSpan& span : view.model.spans) {
            const std::string part = spanText(view.model.surface, span);
            ImGui::TextUnformatted(part.c_str());
            ImGui::SameLine();
            ImGui::TextDisabled("%s", (span.description.empty() ? span.label : span.description).c_str());
            if (!span.explanation.empty()) {
                ImGui::Indent();
                wrapped(span.explanation);
                ImGui::Unindent();
            }
        }
    } else if (state.panel == 2) {
        const RelationshipsView& rel = state.relations;
        if (rel.sections.empty()) {
            // The relations can name their own text for having nothing to show; the general one
            // stands in when they do not.
            ImGui::TextDisabled("%s", Text::tr(rel.emptyKey.empty() ? "card.relations.none" : rel.emptyKey));
            return;
        }
        // The choice is only noted here and looked up after the loops, since a lookup may replace
        // the relations that are still being read.
        std::string clicked;
        for (std::size_t s = 0; s < rel.sections.size(); ++s) {
            const RelationshipSection& section = rel.sections[s];
            ImGui::TextDisabled("%s", Text::tr(section.titleKey));
            ImGui::Indent();
            for (std::size_t k = 0; k < section.words.size(); ++k) {
                const RelatedWord& w = section.words[k];
                // The part after ### alone makes the id, so the same word in two sections stays
                // two items: related_0_1 is the second word of the first section.
                const std::string id = w.word + "###related_" + std::to_string(s) + "_" + std::to_string(k);
                // The selectable is given the word's own size; left to its default it would fill
                // the line and leave no room for the meaning beside it.
                if (ImGui::Selectable(id.c_str(), false, 0, ImGui::CalcTextSize(w.word.c_str()))) clicked = w.word;
                if (s == 0 && k == 0 && sink.placed) sink.placed("related", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
                if (ImGui::IsItemHovered()) {
                    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                    if (!w.reading.empty())
                        veltoTooltip(Text::fill("card.relations.reading", {{"reading", w.reading}}).c_str());
                    else
                        veltoTooltip(Text::tr("card.relations.open"));
                }
                if (!w.meaning.empty()) {
                    ImGui::SameLine();
                    ImGui::TextDisabled("%s", w.meaning.c_str());
                }
            }
            ImGui::Unindent();
        }
        if (!clicked.empty() && sink.lookUp) sink.lookUp(clicked);
    }
}

} // namespace

// Measures with the font scale in force at the call, so the headline may use it only between
// setting its scale and setting it back. The last argument of CalcTextSize is false so that text
// after ## is measured too.
float prefixWidth(const std::string& text, std::size_t n) {
    const std::string prefix = cardUtf8Prefix(text, n);
    return ImGui::CalcTextSize(prefix.c_str(), nullptr, false).x;
}

// Draws the word as one text and paints the brackets over it, working out their places from the
// width of the text before them. What is pointed at is gathered on the way, and the tooltips come
// after the layout, so that they do not disturb it.
void drawHeadline(const View& view) {
    const WordCardModel& model = view.model;
    const float w = ImGui::CalcTextSize(model.surface.c_str()).x;
    const float a = ImGui::GetContentRegionAvail().x;
    float scale = 2.0f;
    // The headline has twice the normal size and shrinks to fit a narrow card: a word 200 wide
    // with 304 free gets 300 / 200 = 1.5. It stops at 0.35, below which a very long word runs past
    // the edge.
    if (w > 0 && (a - 4) / w < 2.0f) scale = std::max(0.35f, (a - 4) / w);
    // Taken before the headline's scale is set, so the labels under the brackets are sized from
    // the normal font whatever the headline's scale.
    const float f = ImGui::GetFontSize();
    const ImU32 textColour = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 disabledColour = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    const bool hasStem = model.stem.start < model.stem.end;

    // The stem bracket is painted above the text, where the layout knows nothing of it; these 6
    // pixels keep it clear of what stands above.
    if (hasStem) ImGui::Dummy(ImVec2(0, 6));
    ImGui::SetWindowFontScale(scale);
    const ImVec2 o = ImGui::GetCursorScreenPos();
    ImGui::TextUnformatted(model.surface.c_str());
    float b = ImGui::GetItemRectMax().y;
    // Read directly after the text, while the headline is still the last item.
    const bool onText = ImGui::IsItemHovered();
    ImDrawList* list = ImGui::GetWindowDrawList();

    bool stemPointed = false;
    if (hasStem) {
        // Each bracket is drawn in by one pixel at both ends, so neighbouring ones do not run
        // together into one line.
        const float x0 = o.x + prefixWidth(model.surface, model.stem.start) + 1;
        const float x1 = o.x + prefixWidth(model.surface, model.stem.end) - 1;
        const float y = o.y - 3;
        list->AddLine(ImVec2(x0, y), ImVec2(x1, y), textColour, 1.5f);
        list->AddLine(ImVec2(x0, y), ImVec2(x0, y + 5), textColour, 1.5f);
        list->AddLine(ImVec2(x1, y), ImVec2(x1, y + 5), textColour, 1.5f);
        // The area reaches a little beyond the thin bracket, 4 pixels above and 6 below its line,
        // so that it is easy to point at.
        stemPointed = pointerIn(ImVec2(x0, y - 4), ImVec2(x1, y + 6));
    }

    // The lowest edge painted so far. It starts at the foot of the headline and moves down with
    // the labels, and the difference is reserved in the layout further on.
    float m = b;
    const CardSpan* pointedSpan = nullptr;
    const float labelSize = 0.75f * f;
    for (const CardSpan& span : model.spans) {
        const float x0 = o.x + prefixWidth(model.surface, span.start) + 1;
        const float x1 = o.x + prefixWidth(model.surface, span.end) - 1;
        const float y = b + 2;
        list->AddLine(ImVec2(x0, y), ImVec2(x1, y), textColour, 1.5f);
        list->AddLine(ImVec2(x0, y), ImVec2(x0, y - 5), textColour, 1.5f);
        list->AddLine(ImVec2(x1, y), ImVec2(x1, y - 5), textColour, 1.5f);
        float e = y;
        if (!span.label.empty()) {
            ImFont* font = ImGui::GetFont();
            const ImVec2 ls = font->CalcTextSizeA(labelSize, FLT_MAX, 0.0f, span.label.c_str());
            list->AddText(font, labelSize, ImVec2((x0 + x1) / 2 - ls.x / 2, y + 2), disabledColour, span.label.c_str());
            e = y + 2 + ls.y;
            m = std::max(m, e);
        }
        // The area takes in the label too. Where areas overlap, the later span wins, since it
        // overwrites the earlier choice.
        if (pointerIn(ImVec2(x0, y - 6), ImVec2(x1, e))) pointedSpan = &span;
    }

    std::uint32_t hoveredKanji = 0;
    // A kanji is looked for only when no bracket is pointed at, so two tooltips never open
    // together.
    if (onText && view.found && !stemPointed && pointedSpan == nullptr) {
        const std::u32string cps = UnicodeConvert::detail::utf8ToUtf32(model.surface);
        const float mx = ImGui::GetIO().MousePos.x;
        for (std::size_t i = 0; i < cps.size(); ++i) {
            // Kana and Latin letters lie below U+4E00, where the main block of kanji starts. Other
            // characters above it pass as well, but they open no tooltip unless the view has a row
            // for them.
            if (cps[i] < 0x4E00) continue;
            const float xs = o.x + prefixWidth(model.surface, i);
            const float xe = o.x + prefixWidth(model.surface, i + 1);
            if (xs <= mx && mx < xe) {
                hoveredKanji = static_cast<std::uint32_t>(cps[i]);
                break;
            }
        }
    }
    // Back to normal before the reading is measured, or its width would be worked out at the
    // headline's size.
    ImGui::SetWindowFontScale(1.0f);
    // The reading stands beside the headline, on its foot, when the line has room for it.
    const bool hasReading = !model.reading.empty() && model.reading != model.surface;
    bool readingShown = false;
    if (hasReading) {
        const ImGuiStyle& style = ImGui::GetStyle();
        const ImVec2 readingSize = ImGui::CalcTextSize(model.reading.c_str());
        const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
        // The headline is still the last item here, because the brackets went to the draw list.
        // The reading stays on its line only if the spacing and its whole width fit before the
        // right edge.
        if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + readingSize.x <= right) {
            const float headline = ImGui::GetItemRectSize().y;
            ImGui::SameLine();
            // Moves the smaller text down towards the headline's foot, less a tenth for the space
            // under the letters: a headline of 40 and a reading of 16 give 40 - 16 - 4 = 20.
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, headline - readingSize.y - 0.1f * headline));
            ImGui::TextDisabled("%s", model.reading.c_str());
            veltoTipIfHovered(Text::tr("card.inflected_reading.tip"));
            readingShown = true;
        }
    }
    // The labels take no room in the layout, so it is made here: a foot at 100 and a label ending
    // at 115 add 17. Without it the next line would run through the labels.
    if (m > b) ImGui::Dummy(ImVec2(0, m - b + 2));

    if (stemPointed || pointedSpan != nullptr) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(18 * ImGui::GetFontSize());
        // The stem comes first when the pointer is in both areas. A span without description and
        // explanation gets the general text on endings and the dictionary form instead.
        if (stemPointed) {
            ImGui::TextUnformatted(Text::tr("card.stem"));
            wrapped(Text::tr("card.stem.explained"));
            dictionaryFormLine(model);
        } else {
            ImGui::TextUnformatted(pointedSpan->label.c_str());
            ImGui::Separator();
            if (!pointedSpan->description.empty()) wrapped(pointedSpan->description);
            if (!pointedSpan->explanation.empty()) wrapped(pointedSpan->explanation);
            if (pointedSpan->description.empty() && pointedSpan->explanation.empty()) {
                wrapped(Text::tr("card.ending.explained"));
                dictionaryFormLine(model);
            }
        }
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }

    // There was no room beside the headline, so the reading gets a line of its own, below the
    // space reserved for the labels.
    if (hasReading && !readingShown) {
        ImGui::TextDisabled("%s", model.reading.c_str());
        veltoTipIfHovered(Text::tr("card.inflected_reading.tip"));
    }

    if (hoveredKanji != 0) {
        const auto row = std::find_if(view.kanji.begin(), view.kanji.end(),
                                      [&](const KanjiRow& r) { return r.codePoint == hoveredKanji; });
        if (row != view.kanji.end()) {
            ImGui::BeginTooltip();
            ImGui::PushTextWrapPos(14 * ImGui::GetFontSize());
            if (!row->kun.empty()) ImGui::TextUnformatted(row->kun.c_str());
            if (!row->on.empty()) ImGui::TextDisabled("%s", row->on.c_str());
            if (!row->meanings.empty()) wrapped(row->meanings);
            if (row->strokeCount != 0)
                ImGui::TextDisabled("%s", Text::plural("card.kanji.strokes", row->strokeCount).c_str());
            // A row may be there without readings or meanings; the tooltip then says so, after the
            // stroke count if there is one.
            if (row->kun.empty() && row->on.empty() && row->meanings.empty())
                ImGui::TextDisabled("%s", Text::tr("card.kanji.no_entry"));
            ImGui::PopTextWrapPos();
            ImGui::EndTooltip();
        }
    }
}

// Shows one of three things: the note that a lookup is running, what can be said without an entry,
// or the summary of the entry. The first two return early, so the lines further down can count on
// a found word.
void drawSummary(const View& view, State&, const Sink& sink) {
    const WordCardModel& model = view.model;
    if (view.lookingUp) {
        ImGui::TextDisabled("%s", Text::tr("card.looking_up"));
        return;
    }
    if (!view.found) {
        // Without dictionaries no word has an entry: the note says so and where to get them.
        if (!view.noDictionariesKey.empty()) {
            wrapped(Text::tr(view.noDictionariesKey));
            DrawnText::note("card", "no_dictionaries");
            return;
        }
        // Without an entry the grammar of the word is still known from its spans, so it stands
        // here in place of a meaning. The note about no entry comes only when there are no spans
        // either.
        for (const CardSpan& span : model.spans) {
            ImGui::TextUnformatted((span.description.empty() ? span.label : span.description).c_str());
            if (!span.explanation.empty()) wrapped(span.explanation);
        }
        if (model.spans.empty()) ImGui::TextDisabled("%s", Text::tr("card.no_entry"));
        return;
    }
    // The dictionary form is left out when the headline already shows the same text.
    if (!model.dictionaryForm.empty() && model.dictionaryForm != model.surface) {
        ImGui::SetWindowFontScale(1.2f);
        ImGui::TextUnformatted(model.dictionaryForm.c_str());
        ImGui::SetWindowFontScale(1.0f);
        veltoTipIfHovered(Text::tr("card.dictionary_form.tip"));
    }
    if (!view.accents.empty() && !model.dictionaryReading.empty()) {
        // The result tells whether the pointer is on the reading and is passed on through
        // pitchPointed; whether the tooltip is open comes in with the view.
        const bool pointed = drawPitchReading(model.dictionaryReading, view.accents, view.pitchTooltipOpen);
        if (sink.placed) sink.placed("pitch", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        if (pointed && sink.pitchPointed) sink.pitchPointed();
    }
    if (!model.meaning.empty()) wrapped(model.meaning);
    // The lines about the word rather than of it, at the caption size and wrapped.
    ImGui::SetWindowFontScale(VeltoType::kCaption);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    // The line needs a word class from both sources and shows the two side by side. They are not
    // compared here, so the view decides by filling both.
    if (!view.posDictionary.empty() && !view.posSplitting.empty()) {
        wrapped(Text::fill("card.pos.both", {{"dictionary", Text::term("grammar.term.", view.posDictionary)},
                                             {"splitting", Text::term("grammar.term.", view.posSplitting)}}));
        veltoTipIfHovered(Text::tr("card.pos.disagree_tip"));
    }
    // A first lookup is not mentioned: the line starts with the second and gives the date of the
    // first.
    if (view.lookupCount > 1) {
        const std::string d = Text::shortDate(view.firstLookup);
        wrapped(Text::plural("card.lookups", view.lookupCount, {{"date", d}}));
        veltoTipIfHovered(Text::fill("card.lookups.tip", {{"date", d}}).c_str());
    }
    ImGui::PopStyleColor();
    // Sets the scale back for whatever the header window draws next, as a font scale set on a
    // window stays until it is changed.
    ImGui::SetWindowFontScale(VeltoType::kBody);
}

// Stands outside the header's scrolled lines, and its height is measured by drawBody. The messages
// on saving and speech come under the buttons, so they add to that height and leave the header
// less room.
void drawActions(const View& view, State& state, const Sink& sink) {
    if (view.lookingUp || !view.found) return;
    drawActionRow(view, state, sink);
    if (!view.saveMessage.empty()) {
        wrapped(view.saveMessage);
        DrawnText::note("card", "save_message");
    }
    if (!view.speechMessage.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, veltoTheme().warning);
        wrapped(view.speechMessage);
        ImGui::PopStyleColor();
        if (sink.placed) sink.placed("speech_message", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        DrawnText::note("card", "speech_message");
    }
}

// Tells whether a panel was drawn. The checks for a running lookup and a found word are the same
// as for the action row, so a panel is never left without its buttons.
bool drawActionPanel(const View& view, State& state, const Sink& sink) {
    if (state.panel == 0 || view.lookingUp || !view.found) return false;
    // A wrap position of zero means the right edge of the window, so the panel's plain texts wrap
    // too, not only those that go through wrapped.
    ImGui::PushTextWrapPos(0.0f);
    drawPanel(view, state, sink);
    ImGui::PopTextWrapPos();
    ImGui::Separator();
    return true;
}

} // namespace VeltoUI::Card::detail
