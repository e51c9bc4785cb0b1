// The frame of the word card: the header (headline and summary), the tab column and the page
// area with the word, kanji and examples pages.
#include "velto_app/card/card_view.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "velto_app/app/drawn_text_log.h"
#include "velto_app/card/card_parts.h"
#include "velto_app/card/kanji_strokes.h"
#include "velto_app/card/row_flow.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/nihongo/look_alikes.h"

namespace VeltoUI::Card {

namespace {

constexpr double kStrokeSeconds = 0.7;
// Seconds the drawing rests on each whole stroke it stops at, so the learner sees where one stroke
// ends before the next begins.
constexpr double kStrokeHold = 0.25;

// Reports the rectangle of the last submitted item, so it must follow that item directly, before
// anything else is drawn.
void placedItem(const Sink& sink, const char* name) {
    if (sink.placed) sink.placed(name, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

// The loop index is cast to and from Page, so both arrays must stay in the order of the Page
// values. A click on the tab already open reports pageChanged as well.
void drawTabs(State& state, const Sink& sink, float tabWidth) {
    ImGui::BeginGroup();
    ImGui::PushID("##card_tabs");
    const char* keys[] = {"card.tab.word", "card.tab.kanji", "card.tab.examples"};
    const char* names[] = {"tab.word", "tab.kanji", "tab.examples"};
    for (int i = 0; i < 3; ++i) {
        if (ImGui::Selectable(Text::label(keys[i]), static_cast<int>(state.page) == i, 0, ImVec2(tabWidth, 0))) {
            state.page = static_cast<Page>(i);
            if (sink.pageChanged) sink.pageChanged(state.page);
        }
        placedItem(sink, names[i]);
        DrawnText::note("card", names[i]);
    }
    ImGui::PopID();
    ImGui::EndGroup();
}

// The presses only change the playback; the strokes above were already drawn in this frame, so
// their effect shows in the next one.
void drawPlaybackControls(StrokePlayback& playback, int n) {
    // A narrow page puts the buttons that do not fit on the next line.
    RowFlow flow;
    const char* play = Text::label(playback.playing ? "card.kanji.pause" : "card.kanji.play", "card.kanji.play");
    flow.next(play, true);
    if (ImGui::SmallButton(play)) pressPlay(playback, n);
    const char* back = Text::label("card.kanji.step_back");
    flow.next(back, true);
    if (ImGui::SmallButton(back)) pressStepBack(playback, n);
    veltoTipIfHovered(Text::tr("card.kanji.step_back_tip"));
    const char* forward = Text::label("card.kanji.step_forward");
    flow.next(forward, true);
    if (ImGui::SmallButton(forward)) pressStepForward(playback, n);
    veltoTipIfHovered(Text::tr("card.kanji.step_forward_tip"));
    const char* restart = Text::label("card.kanji.restart");
    flow.next(restart, true);
    if (ImGui::SmallButton(restart)) pressRestart(playback);
    DrawnText::note("card", "kanji.playback");
}

void drawKanjiGlyph(std::uint32_t codePoint) {
    const std::string glyph = Nihongo::LookAlikes::literal(codePoint);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float size = 64.0f;
    // The draw list paints without taking up room in the layout, so the Dummy after it reserves
    // the same square and gives the group its size.
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), size, at, ImGui::GetColorU32(ImGuiCol_Text), glyph.c_str());
    ImGui::Dummy(ImVec2(size, size));
    ImGui::TextDisabled("%s", Text::tr("card.kanji.no_stroke_order"));
}

} // namespace

// Runs before anything is drawn, so that an open panel or its related words never carry over to
// another word. The page and the stroke playbacks are left alone: the learner stays on the chosen
// tab.
void resetForView(const View& view, State& state) {
    if (view.word != state.word) {
        state.word = view.word;
        state.entryIndex = 0;
        state.panel = 0;
        state.relations = RelationshipsView{};
    } else if (view.lookingUp && !view.found) {
        // The same word is being looked up again and has no entries yet, so an index into the
        // earlier ones may no longer fit. The open panel stays.
        state.entryIndex = 0;
    }
}

// Moves a playing drawing on by one frame. Progress runs from 0 to n, its whole part being the
// strokes completed; a kanji that is paused or has no strokes is left as it is.
void advancePlayback(StrokePlayback& p, double dt, int n) {
    if (!p.playing || n <= 0) return;
    // During a rest only the timer runs down. The frame that ends it adds no progress, so drawing
    // goes on with the next frame.
    if (p.hold > 0) {
        p.hold -= dt;
        return;
    }
    const double next = p.progress + dt / kStrokeSeconds;
    if (next >= n) {
        p.playing = false;
        p.progress = n;
    } else if (std::floor(next) > std::floor(p.progress)) {
        // Progress is set back to the whole stroke, so the rest shows it complete and nothing of
        // the next: 0.98 plus 0.05 gives 1.03 and becomes 1. A very long frame can pass several
        // strokes and rests only at the last of them.
        p.progress = std::floor(next);
        p.hold = kStrokeHold;
    } else {
        p.progress = next;
    }
}

void pressPlay(StrokePlayback& p, int n) {
    if (p.playing) {
        p.playing = false;
        return;
    }
    // Pressing play on a finished drawing, or on one with a negative progress, starts from the
    // first stroke; a paused one goes on from where it stood.
    if (p.progress < 0 || p.progress >= n) p.progress = 0;
    p.playing = true;
    p.hold = 0;
}

// Goes back to the start of the current stroke, or of the one before when already at a boundary:
// 2.4 gives 2, 2 gives 1, and 0 stays 0. A negative progress counts as the complete kanji, so with
// four strokes the first press gives 3.
void pressStepBack(StrokePlayback& p, int n) {
    const double at = p.progress >= 0 ? p.progress : n;
    p.progress = std::max(0.0, std::ceil(at) - 1);
    p.playing = false;
}

// Completes the current stroke, or the next one from a boundary: 2.4 and 2 both give 3. The result
// stops at n, which is also where a negative progress ends up.
void pressStepForward(StrokePlayback& p, int n) {
    const double at = p.progress >= 0 ? p.progress : n;
    p.progress = std::min(static_cast<double>(n), std::floor(at) + 1);
    p.playing = false;
}

void pressRestart(StrokePlayback& p) {
    p.progress = 0;
    p.playing = true;
    p.hold = 0;
}

void drawBody(const View& view, State& state, const Sink& sink) {
    VELTO_TIMED_SCOPE();
    resetForView(view, state);
    // Cleared on each pass and set again by the kanji page while a drawing plays, so it goes back
    // to false by itself when another page is shown.
    state.animating = false;
    const ImGuiStyle& style = ImGui::GetStyle();

    ImVec2 avail = ImGui::GetContentRegionAvail();
    // The header's lines take what they need up to half the card less the action row under them
    // (beyond that they scroll), so the pages below, the meanings, readings and examples the
    // learner came for, keep at least half; the header's lines are set close and its secondary
    // lines small so that they need less than that. The action row stands outside the scrolled
    // lines, its buttons wrapped whole. A card without an entry has no pages.
    const float spacing = style.ItemSpacing.y;
    // Works with the action row's height measured in the previous frame, since the row is drawn
    // only after the header. With 400 high, a row of 40 and a spacing of 8 the header may take 200
    // - 40 - 8 = 152.
    const float headerRoom = view.found ? std::max(48.0f, 0.5f * avail.y - state.actionsHeight - spacing)
                                        : std::max(96.0f, avail.y - 8.0f);
    // The header takes the height its lines had in the last frame but no more than its room, so a
    // change in its content settles one frame later. It never falls below 48.
    const float header = std::max(48.0f, std::min(headerRoom, state.headerHeight));
    // The tighter spacing holds for the header and the action row alone. The style variable is a
    // reference to the live style, so the tab and page sizes must be worked out after the pop.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, std::min(style.ItemSpacing.y, 3.0f)));
    if (ImGui::BeginChild("##card_header", ImVec2(0, header), ImGuiChildFlags_None, ImGuiWindowFlags_None)) {
        detail::drawHeadline(view);
        detail::drawSummary(view, state, sink);
        // The cursor stands a line's spacing under the last line; a child without a border has
        // no padding of its own to add.
        state.headerHeight = std::max(48.0f, ImGui::GetCursorPosY());
    }
    // ImGui wants EndChild after each BeginChild, even one that returned false, so this stands
    // outside the condition.
    ImGui::EndChild();
    const float actionsTop = ImGui::GetCursorPosY();
    detail::drawActions(view, state, sink);
    // Kept for the next frame's header room. It comes to zero when drawActions draws nothing, as
    // during a lookup.
    state.actionsHeight = ImGui::GetCursorPosY() - actionsTop;
    ImGui::PopStyleVar();
    if (!view.found) return;
    ImGui::Spacing();

    const ImVec2 p0 = ImGui::GetCursorPos();
    avail = ImGui::GetContentRegionAvail();
    // The column is at least 104 wide and grows with the longest tab name, so a longer translation
    // is not cut off.
    float tabWidth = 104.0f;
    for (const char* key : {"card.tab.word", "card.tab.kanji", "card.tab.examples"})
        tabWidth = std::max(tabWidth, ImGui::CalcTextSize(Text::tr(key)).x + 2 * style.FramePadding.x);
    // Kept at 1 or more because BeginChild reads a width of zero as all the room left and a
    // negative one as a distance from the right edge.
    const float pageWidth = std::max(1.0f, avail.x - tabWidth - style.ItemSpacing.x);

    ImGui::SetCursorPos(ImVec2(p0.x + pageWidth + style.ItemSpacing.x, p0.y));
    // The tabs stand to the right of the pages but are drawn first, so a click changes the page
    // already in this frame. The cursor is then set back to p0 for the page area.
    drawTabs(state, sink, tabWidth);

    const ImVec2 wp = ImGui::GetWindowPos();
    const float dividerX = wp.x + p0.x + pageWidth + style.ItemSpacing.x / 2;
    ImVec4 sep = ImGui::GetStyleColorVec4(ImGuiCol_Separator);
    sep.w = 1.0f;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(dividerX, wp.y + p0.y), ImVec2(dividerX, wp.y + p0.y + avail.y),
                                        ImGui::ColorConvertFloat4ToU32(sep), 1.0f);

    ImGui::SetCursorPos(p0);
    if (ImGui::BeginChild("##card_page_content", ImVec2(pageWidth, avail.y), ImGuiChildFlags_None, ImGuiWindowFlags_None)) {
        // What a button asked for comes at the top of the pages, right under the buttons, and
        // the pages scroll back to it when it opens.
        if (state.panel != state.panelShown) {
            // Remembers the panel last drawn, so the scroll to the top happens once, on the frame
            // a panel opens or replaces the other. Closing one leaves the scroll position alone,
            // and the learner can scroll freely while it is open.
            state.panelShown = state.panel;
            if (state.panel != 0) ImGui::SetScrollY(0.0f);
        }
        detail::drawActionPanel(view, state, sink);
        switch (state.page) {
        case Page::Word: detail::drawWordPage(view, state, sink); break;
        case Page::Kanji: detail::drawKanjiPage(view, state, sink); break;
        case Page::Examples: detail::drawExamplesPage(view, state, sink); break;
        }
    }
    ImGui::EndChild();
}

namespace detail {

void drawKanjiPage(const View& view, State& state, const Sink& sink) {
    if (view.kanji.empty()) {
        ImGui::TextDisabled("%s", Text::tr("card.kanji.no_strokes"));
        return;
    }
    for (std::size_t i = 0; i < view.kanji.size(); ++i) {
        const KanjiRow& row = view.kanji[i];
        ImGui::PushID(static_cast<int>(row.codePoint));
        // Stays false when the row has no strokes and also when drawKanjiStrokes returns false;
        // either way the glyph from the font is drawn instead, without playback buttons.
        bool drewStrokes = false;
        ImGui::BeginGroup();
        if (row.strokes != nullptr && !row.strokes->empty()) {
            const int n = static_cast<int>(row.strokes->size());
            // The playback is kept by code point, not by row, so a kanji found again in another
            // word keeps its progress. The first access creates the entry.
            StrokePlayback& playback = state.playback[row.codePoint];
            // Progress moves only while this page is drawn, so a playing kanji stands still behind
            // another tab and goes on when the learner returns.
            advancePlayback(playback, static_cast<double>(ImGui::GetIO().DeltaTime), n);
            state.animating = state.animating || playback.playing;
            if (drawKanjiStrokes(*row.strokes, 110.0f, true, playback.progress)) {
                drewStrokes = true;
                const std::string name = "strokes." + std::to_string(i);
                placedItem(sink, name.c_str());
                // Hover and rectangle belong to the stroke drawing only while it is the last item,
                // so both are used before the playback buttons are drawn.
                const bool pointed = ImGui::IsItemHovered();
                // The zoom opens under the pointer or for the row the view names by index. Only
                // real pointing is reported through strokesPointed.
                if (pointed || static_cast<std::int32_t>(i) == view.zoomKanji) {
                    ImVec2 lo, hi;
                    if (view.zoomBoundsSet) {
                        lo = view.zoomBoundsMin;
                        hi = view.zoomBoundsMax;
                    } else {
                        const ImGuiViewport* vp = ImGui::GetMainViewport();
                        lo = vp->WorkPos;
                        hi = ImVec2(vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y);
                    }
                    drawKanjiZoom(*row.strokes, ImGui::GetItemRectMin(), lo, hi);
                    if (pointed && sink.strokesPointed) sink.strokesPointed();
                }
                drawPlaybackControls(playback, n);
            }
        }
        if (!drewStrokes) drawKanjiGlyph(row.codePoint);
        // Closing the group makes the drawing and its buttons one item, whose right edge the check
        // below measures to see if more than ten font sizes are left, 160 at a font of 16.
        ImGui::EndGroup();
        if (!row.kun.empty() || !row.on.empty() || !row.meanings.empty()) {
            // Beside the strokes when the readings have room there, else under them.
            const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
            if (right - ImGui::GetItemRectMax().x > 10.0f * ImGui::GetFontSize()) ImGui::SameLine();
            ImGui::BeginGroup();
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x);
            if (!row.kun.empty()) ImGui::TextUnformatted(row.kun.c_str());
            if (!row.on.empty()) ImGui::TextDisabled("%s", row.on.c_str());
            if (!row.meanings.empty()) ImGui::TextUnformatted(row.meanings.c_str());
            if (row.strokeCount != 0) {
                ImGui::TextDisabled("%s", Text::plural("card.kanji.strokes", row.strokeCount).c_str());
                veltoTipIfHovered(Text::tr("card.kanji.strokes.tip"));
            }
            ImGui::PopTextWrapPos();
            ImGui::EndGroup();
        }
        drawLookAlikes(row, sink);
        ImGui::Separator();
        ImGui::PopID();
    }
}

void drawExamplesPage(const View& view, State&, const Sink& sink) {
    // This repeats on each frame the page is drawn while the examples are pending, so the callback
    // has to bear being called again.
    if (view.examplesPending && sink.wantExampleWords) sink.wantExampleWords();
    // The checkbox works on a copy; the view stays as it is and the new value goes out only
    // through iPlusOneChanged.
    bool iPlusOne = view.iPlusOne;
    const std::string checkbox = std::string(Text::tr("card.examples.i_plus_one")) + "###card.examples.i_plus_one";
    if (ImGui::Checkbox(checkbox.c_str(), &iPlusOne) && sink.iPlusOneChanged) sink.iPlusOneChanged(iPlusOne);
    veltoTipIfHovered(Text::tr("card.examples.i_plus_one_tip"));
    if (view.iPlusOne && view.noKnownWords) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x);
        ImGui::TextDisabled("%s", Text::tr("card.examples.no_known_words"));
        ImGui::PopTextWrapPos();
    }
    const bool anyCounted = std::any_of(view.entries.begin(), view.entries.end(), [](const Entry& e) {
        return std::any_of(e.examples.begin(), e.examples.end(), [](const ExampleSentence& s) {
            return std::any_of(s.tokens.begin(), s.tokens.end(), [](const ExampleToken& t) { return t.counted; });
        });
    });
    if (anyCounted) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x);
        ImGui::TextDisabled("%s", Text::tr("card.examples.legend"));
        ImGui::PopTextWrapPos();
        veltoTipIfHovered(Text::tr("card.examples.known_tip"));
    }
    // Filled by a sentence when a word in it is chosen and acted on after the loops, so that a
    // lookup does not change the entries while they are being walked.
    std::string lookUpText;
    bool anySentence = false;
    bool firstHeading = true;
    for (const Entry& entry : view.entries) {
        if (entry.examples.empty()) continue;
        anySentence = true;
        // The count includes entries without examples, so with two entries a heading stands even
        // if only one of them has sentences, and the learner can tell which word they belong to.
        if (view.entries.size() > 1) {
            if (!firstHeading) ImGui::Separator();
            firstHeading = false;
            if (!entry.writings.empty()) {
                if (entry.readings.empty())
                    ImGui::TextUnformatted(entry.writings.front().c_str());
                else
                    drawFuriganaSegments(Nihongo::distributeFurigana(entry.writings.front(), entry.readings.front()),
                                         "head");
            } else if (!entry.readings.empty()) {
                ImGui::TextUnformatted(entry.readings.front().c_str());
            }
            if (!entry.meanings.empty()) {
                ImGui::SameLine();
                ImGui::TextDisabled("%s", entry.meanings.front().c_str());
            }
        }
        ImGui::PushID(static_cast<int>(entry.id));
        for (std::size_t k = 0; k < entry.examples.size(); ++k) {
            if (k > 0) ImGui::Separator();
            // The numbering starts at 1 again for each entry, so the entry's id is pushed to keep
            // the items of equally numbered sentences apart.
            drawExampleSentence(entry.examples[k], k + 1, lookUpText);
        }
        ImGui::PopID();
    }
    if (!anySentence) ImGui::TextDisabled("%s", Text::tr("card.no_examples"));
    if (!lookUpText.empty() && sink.lookUp) sink.lookUp(lookUpText);
}

} // namespace detail

} // namespace VeltoUI::Card
