/*
 * Draws one frame of the pretend desktop with ImGui and reports what the learner did on it.
 * drawScreen is the entry: it lays down the canvas, draws the page, player or desktop, then the
 * capture box, panels, card and demo pointer on top. The PretendScreen is only read; clicks, drags
 * and typing come back as a list of acts, and the picture changes once these are applied to the
 * screen. SceneGeometry is refilled on the way, and later steps of the same frame read the text
 * rectangles that the scene step stored. ScreenDrawState carries what must outlast a frame, such
 * as a drag's start and the search text.
 */
#include "velto_app/tour/tour_screen.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string_view>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "velto_app/theme/velto_theme.h"
#include "velto_app/tour/tour_card_view.h"
#include "velto_app/tour/tour_scene_models.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/watch/reading_strip.h"

namespace Tour {

namespace {

// Floor for scaled panel, strip and card type, in pixels: at scale 0.5 a 15 unit font would be
// 7.5, so 9 is used.
constexpr float kSmallestFont = 9.0f;

// Layout numbers in these functions are canvas units, and this turns them into pixels. With the
// origin at (100, 50) and scale 0.5, the point (640, 400) lands on (420, 250).
ImVec2 toScreen(const Canvas& canvas, CanvasPoint p) {
    return ImVec2(canvas.origin.x + p.x * canvas.scale, canvas.origin.y + p.y * canvas.scale);
}

ImVec2 toScreen(const Canvas& canvas, float x, float y) { return toScreen(canvas, CanvasPoint{x, y}); }

// The inverse of toScreen. It divides by the scale, which drawScreen has checked to be above zero.
CanvasPoint toCanvas(const Canvas& canvas, ImVec2 q) {
    return CanvasPoint{(q.x - canvas.origin.x) / canvas.scale, (q.y - canvas.origin.y) / canvas.scale};
}

CanvasRect toCanvas(const Canvas& canvas, ImVec2 min, ImVec2 max) {
    const CanvasPoint a = toCanvas(canvas, min);
    const CanvasPoint b = toCanvas(canvas, max);
    return CanvasRect{a.x, a.y, b.x, b.y};
}

ImU32 colour(const ImVec4& c) { return ImGui::ColorConvertFloat4ToU32(c); }

ImVec4 mix(const ImVec4& a, const ImVec4& b, float t) {
    return ImVec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
}

// Pixel size of the text on one line, without wrapping. Passing both ends lets it measure part of
// a string, which has no terminator of its own.
ImVec2 textSize(float size, std::string_view text) {
    return ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

// Puts the corners in order, so a drag up or to the left gives the same box as one down and to the
// right; touches relies on x0 <= x1 and y0 <= y1.
CanvasRect boxBetween(CanvasPoint a, CanvasPoint b) {
    return CanvasRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Shared edges count as touching, so a box that ends exactly where a text line begins still
// catches it.
bool touches(const CanvasRect& box, const CanvasRect& r) {
    return box.x0 <= r.x1 && r.x0 <= box.x1 && box.y0 <= r.y1 && r.y0 <= box.y1;
}

// The outline grows with the canvas but stays at least 1.5 pixels wide, so it does not vanish on a
// small one. Learner and demo drags share this look.
void drawBox(ImDrawList* drawList, const Canvas& canvas, const VeltoPalette& palette, CanvasRect box) {
    ImVec4 fill = palette.accent;
    fill.w *= 0.12f;
    const ImVec2 a = toScreen(canvas, box.x0, box.y0);
    const ImVec2 b = toScreen(canvas, box.x1, box.y1);
    drawList->AddRectFilled(a, b, colour(fill));
    drawList->AddRect(a, b, colour(palette.accent), 0.0f, 0, std::max(1.5f, 2.5f * canvas.scale));
}

void drawPage(ImDrawList* drawList, const Canvas& canvas, const VeltoPalette& palette, const MockSet& mockSet,
              SceneGeometry& geometry) {
    // Both lists are rebuilt each frame, since the measured widths follow the scale. textRects
    // gets exactly one entry per page line in page order, and drawWordBoxes pairs the two by
    // index.
    geometry.textRects.clear();
    geometry.words.clear();
    const float s = canvas.scale;
    const float size = 42.0f * s;
    ImFont* font = ImGui::GetFont();
    for (std::size_t i = 0; i < mockSet.page.size(); ++i) {
        const MockLine& line = mockSet.page[i];
        // Lines stand 96 units apart: the third, i = 2, starts at y = 190 + 192 = 382.
        const CanvasPoint at{110.0f, 190.0f + 96.0f * static_cast<float>(i)};
        drawList->AddText(font, size, toScreen(canvas, at), colour(palette.text), line.text.c_str());
        const ImVec2 measured = textSize(size, line.text);
        const float height = measured.y / s;
        geometry.textRects.push_back(CanvasRect{at.x, at.y, at.x + measured.x / s, at.y + height});

        // The same forward search as in popupWordsOf: a repeated surface finds its next
        // occurrence, and a token that is not in the line is left out without moving pos.
        std::size_t pos = 0;
        for (const MockToken& token : line.tokens) {
            std::size_t found = std::string::npos;
            if (token.surface.empty()) {
                if (pos <= line.text.size()) found = pos;
            } else {
                found = line.text.find(token.surface, pos);
            }
            if (found == std::string::npos) continue;
            // The word starts where the text before it ends, so that prefix is measured; dividing
            // by the scale brings pixels back to canvas units.
            const float left = at.x + textSize(size, std::string_view(line.text).substr(0, found)).x / s;
            const float width = textSize(size, token.surface).x / s;
            geometry.words.push_back(SceneWord{token.word, CanvasRect{left, at.y, left + width, at.y + height}});
            pos = found + token.surface.size();
        }
    }
}

// Stores the rectangle of the last ImGui item under a name, so it has to follow directly after the
// item it is meant for.
void place(SceneGeometry& geometry, const Canvas& canvas, const char* name) {
    geometry.named[name] = toCanvas(canvas, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

// The caller pops the font and ends the child whatever this returns.
bool beginPanel(const char* id, const Canvas& canvas, const CanvasRect& rect) {
    const float s = canvas.scale;
    ImGui::SetCursorScreenPos(toScreen(canvas, rect.x0, rect.y0));
    // The colour is needed only while BeginChild runs. Popping it straight away keeps it off child
    // windows opened inside the panel.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, veltoTheme().ground);
    const bool visible = ImGui::BeginChild(id, ImVec2((rect.x1 - rect.x0) * s, (rect.y1 - rect.y0) * s),
                                           ImGuiChildFlags_Borders | ImGuiChildFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleColor();
    // A null font keeps the current face and changes only its size. The push happens inside the
    // child, so endPanel pops it before ending the child.
    ImGui::PushFont(nullptr, std::max(kSmallestFont, 15.0f * s));
    return visible;
}

void endPanel() {
    ImGui::PopFont();
    ImGui::EndChild();
}

// Folds any index, negative ones included, into 0 to count - 1: for count 3, index 4 gives 1 and
// -1 gives (-1 + 3) % 3 = 2. The count must not be zero, and both callers return early on an empty
// subtitle list.
std::size_t wrapIndex(std::int32_t index, std::size_t count) {
    const auto n = static_cast<std::int64_t>(count);
    return static_cast<std::size_t>(((static_cast<std::int64_t>(index) % n) + n) % n);
}

void drawPlayer(ImDrawList* drawList, const Canvas& canvas, const VeltoPalette& palette, const PretendScreen& screen,
                const MockSet& mockSet, SceneGeometry& geometry) {
    const float s = canvas.scale;
    const ImVec2 a = toScreen(canvas, 60, 50);
    const ImVec2 b = toScreen(canvas, 1220, 560);
    const ImU32 top = colour(ImVec4(0.18f, 0.22f, 0.30f, 1.0f));
    const ImU32 bottom = colour(ImVec4(0.06f, 0.07f, 0.10f, 1.0f));
    drawList->AddRectFilledMultiColor(a, b, top, top, bottom, bottom);
    drawList->AddRect(a, b, colour(palette.border), 10.0f * s, 0, std::max(1.5f, 3.0f * s));

    const ImVec2 trackA = toScreen(canvas, 90, 538);
    const ImVec2 trackB = toScreen(canvas, 1190, 543);
    drawList->AddRectFilled(trackA, trackB, colour(ImVec4(1, 1, 1, 0.25f)), 2.0f);
    const std::size_t count = mockSet.subtitles.size();
    // The bar shows the current subtitle as already reached: index 1 of 4 fills (1 + 1) / 4, half
    // the track. Adding in double keeps the largest index from overflowing.
    const float f = count == 0 ? 0.0f
                               : static_cast<float>(static_cast<double>(screen.subtitleIndex) + 1.0) /
                                     static_cast<float>(count);
    // Skips the filled part when there are no subtitles or the index is negative, where the width
    // would be zero or run backwards.
    if (f > 0) {
        drawList->AddRectFilled(trackA, ImVec2(trackA.x + (trackB.x - trackA.x) * f, trackB.y),
                                colour(palette.accent), 2.0f);
    }

    // Cleared before the early return, so a video without subtitles does not keep the rectangles
    // of an earlier page.
    geometry.textRects.clear();
    geometry.words.clear();
    if (count == 0) return;
    const MockLine& line = mockSet.subtitles[wrapIndex(screen.subtitleIndex, count)];
    const float size = 40.0f * s;
    const ImVec2 measured = textSize(size, line.text);
    const float width = measured.x / s;
    const float height = measured.y / s;
    // Centred in the player frame, with its lower edge 70 units above the frame's: a 400 unit wide
    // subtitle starts at x = (1280 - 400) / 2 = 440 and ends at y = 490.
    const CanvasPoint at{(60.0f + 1220.0f - width) / 2.0f, 560.0f - 70.0f - height};
    const ImVec2 q = toScreen(canvas, at);
    const float shadow = std::max(1.0f, 2.0f * s);
    // The dark copy goes first, because a draw list paints in order and the white text has to lie
    // over its shadow.
    drawList->AddText(ImGui::GetFont(), size, ImVec2(q.x + shadow, q.y + shadow), colour(ImVec4(0, 0, 0, 0.8f)),
                      line.text.c_str());
    drawList->AddText(ImGui::GetFont(), size, q, colour(ImVec4(1, 1, 1, 1)), line.text.c_str());
    // The one rectangle a capture box can hit on the video. No word rectangles are stored here.
    geometry.textRects.push_back(CanvasRect{at.x, at.y, at.x + width, at.y + height});
}

void drawBrowser(ImDrawList* drawList, const Canvas& canvas, const VeltoPalette& palette, const MockSet& mockSet,
                 SceneGeometry& geometry) {
    const float s = canvas.scale;
    const ImVec2 a = toScreen(canvas, 60, 80);
    const ImVec2 b = toScreen(canvas, 690, 640);
    drawList->AddRectFilled(a, b, colour(palette.surface), 8.0f * s);
    drawList->AddRectFilled(a, toScreen(canvas, 690, 120), colour(palette.control), 8.0f * s,
                            ImDrawFlags_RoundCornersTop);
    drawList->AddRect(a, b, colour(palette.border), 8.0f * s, 0, 1.0f);
    for (const float x : {82.0f, 102.0f, 122.0f}) {
        drawList->AddCircleFilled(toScreen(canvas, x, 100), 6.0f * s, colour(palette.border));
    }
    // The page text comes last so that it lies over the window's surface, and it also fills the
    // geometry for this scene.
    drawPage(drawList, canvas, palette, mockSet, geometry);
}

// Follows one learner drag over several frames. The first frame with the canvas held stores the
// start, later ones redraw the box, and the release frame turns it into an act. Losing the armed
// state drops a drag that is under way.
void drawCaptureBox(const PretendScreen& screen, const Canvas& canvas, const VeltoPalette& palette, bool active,
                    bool released, CanvasPoint mouse, SceneGeometry& geometry, ScreenDrawState& state,
                    std::vector<LearnerAct>& acts) {
    if (!screen.pageArmed && !screen.videoArmed) {
        state.dragging = false;
        return;
    }
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    // Dims the whole canvas before the box is drawn, so the box stays bright on top.
    drawList->AddRectFilled(canvas.origin, toScreen(canvas, kCanvasWidth, kCanvasHeight),
                            colour(ImVec4(0, 0, 0, 0.28f)), 18.0f * canvas.scale);
    if (active && !state.dragging) {
        state.dragging = true;
        state.dragStart = mouse;
    }
    if (!state.dragging) return;
    const CanvasRect box = boxBetween(state.dragStart, mouse);
    drawBox(drawList, canvas, palette, box);
    // On the release frame the canvas is no longer active but dragging is still true, so the final
    // box is computed once more before the drag ends.
    if (!released) return;
    state.dragging = false;
    const bool overText = std::any_of(geometry.textRects.begin(), geometry.textRects.end(),
                                      [&](const CanvasRect& r) { return touches(box, r); });
    // Both sides must be more than 8 units, so a plain click or a sliver sends nothing and the
    // screen stays armed for another try: 8 by 40 is ignored, 9 by 9 counts.
    if (!(box.x1 - box.x0 > 8.0f && box.y1 - box.y0 > 8.0f)) return;
    // When both are armed the video wins. A box that misses the text sends the same act in either
    // case.
    if (screen.videoArmed) {
        acts.push_back({overText ? Event::SubtitleBoxDrawn : Event::BoxMissedText, {}});
    } else {
        acts.push_back({overText ? Event::BoxOverText : Event::BoxMissedText, {}});
    }
}

void drawNothingFound(const Canvas& canvas, const VeltoPalette& palette) {
    const float s = canvas.scale;
    const char* text = VeltoUI::Text::tr("tour.screen.nothing_found");
    const float size = 28.0f * s;
    const ImVec2 measured = textSize(size, text);
    const float w = measured.x / s + 24.0f;
    const float h = measured.y / s + 24.0f;
    // Centred on (375, 590); 375 is the middle of the browser window, which runs from 60 to 690.
    // The 24 units added above leave 12 around the text.
    const CanvasRect note{375.0f - w / 2, 590.0f - h / 2, 375.0f + w / 2, 590.0f + h / 2};
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    const ImVec2 a = toScreen(canvas, note.x0, note.y0);
    const ImVec2 b = toScreen(canvas, note.x1, note.y1);
    drawList->AddRectFilled(a, b, colour(palette.control), 6.0f * s);
    drawList->AddRect(a, b, colour(palette.border), 6.0f * s, 0, 1.0f);
    drawList->AddText(ImGui::GetFont(), size, toScreen(canvas, note.x0 + 12, note.y0 + 12), colour(palette.text), text);
}

void drawWordBoxes(const Canvas& canvas, const MockSet& mockSet, const SceneGeometry& geometry,
                   ScreenDrawState& state, std::vector<LearnerAct>& acts) {
    const float s = canvas.scale;
    std::vector<VeltoUI::Popups::Model> models;
    // Needs the rectangles drawPage stored in this same frame; the second bound keeps the index
    // inside both lists.
    for (std::size_t i = 0; i < mockSet.page.size() && i < geometry.textRects.size(); ++i) {
        const CanvasRect& r = geometry.textRects[i];
        VeltoUI::PopupHost::Rect rect;
        // The word box widget takes whole screen pixels, so the line's rectangle is converted and
        // widened by 4 pixels on each side. With the origin at 100 and scale 0.5, x0 = 110 gives
        // 100 + 55 - 4 = 151.
        rect.left = static_cast<std::int32_t>(canvas.origin.x + r.x0 * s - 4);
        rect.top = static_cast<std::int32_t>(canvas.origin.y + r.y0 * s - 4);
        rect.right = static_cast<std::int32_t>(canvas.origin.x + r.x1 * s + 4);
        rect.bottom = static_cast<std::int32_t>(canvas.origin.y + r.y1 * s + 4);
        models.push_back(popupOf(mockSet.page[i], rect));
    }
    // A box keeps its text laid out for the size it had; a canvas drawn at another scale needs
    // the layouts made again, or the words would spill out of their boxes.
    if (state.boxesScale != s) {
        state.boxes.caches.clear();
        state.boxesScale = s;
    }
    // Only the text of the word comes back, so the page's lines are searched in order and the
    // first token with that surface supplies the id. A word that stands twice therefore resolves
    // to its first place, and text between tokens matches nothing and sends no act.
    const auto pointed = [&](const PopupInteraction::Word& word) {
        for (const MockLine& line : mockSet.page) {
            std::string id = wordIdAt(line, word.text);
            if (!id.empty()) {
                acts.push_back({Event::WordPointed, std::move(id)});
                return;
            }
        }
    };
    VeltoUI::Popups::Sink sink;
    // Hovering and clicking count as the same act. The callback holds references to this call's
    // locals, so the sink must not be used after the function returns.
    sink.onWordHover = pointed;
    sink.onWordClick = pointed;
    VeltoUI::Popups::drawSet(models, ImVec2(0, 0), 0.92f, sink, state.boxes);
}

void drawStrip(const PretendScreen& screen, const Canvas& canvas, const MockSet& mockSet, SceneGeometry& geometry,
               std::vector<LearnerAct>& acts) {
    if (mockSet.subtitles.empty()) return;
    const float s = canvas.scale;
    const MockLine& line = mockSet.subtitles[wrapIndex(screen.subtitleIndex, mockSet.subtitles.size())];
    const VeltoUI::Strip::Line strip = stripLineOf(mockSet, line);
    // The strip's translation row at the size of the tour's own texts: at half the strip's
    // scaled type it came out at a few pixels.
    const float noteSize = ImGui::GetFontSize();
    // noteSize had to be read before this push, or it would be the strip's own size.
    ImGui::PushFont(nullptr, std::max(kSmallestFont, 22.0f * s));
    const std::string noNote;
    // Measured while the strip's font is pushed, so the size fits the type it is drawn with. The
    // clamp keeps both sides at 1 pixel or more and at most 960 by 180 units.
    const VeltoUI::Strip::Rect desired = VeltoUI::Strip::desiredSize(strip, 960.0f * s, noNote, noteSize);
    const float width = std::clamp(desired.width, 1.0f, 960.0f * s);
    const float height = std::clamp(desired.height, 1.0f, 180.0f * s);
    // Centres the strip between x = 160 and 1120. At scale 0.5 a width of 300 pixels is 600 units,
    // so it starts at 160 + 180 = 340.
    ImGui::SetCursorScreenPos(toScreen(canvas, 160.0f + (960.0f - width / s) / 2.0f, 590.0f));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, veltoTheme().ground);
    // With no padding the child gives the strip the full size measured for it.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    if (ImGui::BeginChild("##tour_strip", ImVec2(width, height), ImGuiChildFlags_Borders,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        const VeltoUI::Strip::Hover hover = VeltoUI::Strip::draw(strip, noNote, noteSize);
        // The strip holds one token per mock token in the same order, so its index fits
        // line.tokens; a negative index means no word is under the mouse.
        if (hover.token >= 0 && static_cast<std::size_t>(hover.token) < line.tokens.size()) {
            acts.push_back({Event::WordPointed, line.tokens[static_cast<std::size_t>(hover.token)].word});
        }
        const VeltoUI::Strip::Rect& row = hover.translationRow;
        // The row is named only when it has a width, so a strip without one leaves no empty
        // rectangle behind.
        if (row.width > 0)
            geometry.named["strip.translation"] =
                toCanvas(canvas, ImVec2(row.x, row.y), ImVec2(row.x + row.width, row.y + row.height));
    }
    // ImGui wants EndChild even when BeginChild returned false. It also makes the child the last
    // item, which is what the place call below records as the strip.
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGui::PopFont();
    place(geometry, canvas, "strip");
}

void drawCard(const PretendScreen& screen, const Canvas& canvas, const ScreenContext& context,
              SceneGeometry& geometry, ScreenDrawState& state, std::vector<LearnerAct>& acts) {
    if (!screen.cardWord) return;
    const MockSet& mockSet = *context.mockSet;
    const std::string& wordId = *screen.cardWord;
    const MockWord* word = mockSet.word(wordId);
    // An id missing from the mock set draws no card at all.
    if (word == nullptr) return;

    const std::string label = word->inflection.empty() ? std::string() : VeltoUI::Text::tr(word->inflection);
    VeltoUI::Card::View view = cardViewOf(mockSet, wordId, context.language, label);
    // HearItClicked sets the limit 1.5 seconds ahead: clicked at 10.0, the card shows as speaking
    // until 11.5.
    view.speaking = context.now < screen.speakingUntil;
    view.pitchTooltipOpen = screen.pitchPointed;
    view.zoomKanji = screen.strokesPointed ? 0 : -1;
    view.zoomBoundsSet = true;
    // The same rectangle as the card child below, 530 by 680 units from (720, 60); change the two
    // together.
    view.zoomBoundsMin = toScreen(canvas, 720, 60);
    view.zoomBoundsMax = toScreen(canvas, 1250, 740);

    VeltoUI::Card::Sink sink;
    sink.speak = [&acts] { acts.push_back({Event::HearItClicked, {}}); };
    // Going back to the word page is reported as CardOpened with the id, because apply sets page 0
    // only for a word it is given. The other two pages act on the card already open and need no
    // detail.
    sink.pageChanged = [&acts, &wordId](VeltoUI::Card::Page page) {
        switch (page) {
        case VeltoUI::Card::Page::Word: acts.push_back({Event::CardOpened, wordId}); break;
        case VeltoUI::Card::Page::Kanji: acts.push_back({Event::KanjiPageOpened, {}}); break;
        case VeltoUI::Card::Page::Examples: acts.push_back({Event::ExamplesOpened, {}}); break;
        }
    };
    sink.pitchPointed = [&acts] { acts.push_back({Event::PitchPointed, {}}); };
    sink.strokesPointed = [&acts] { acts.push_back({Event::StrokesPointed, {}}); };
    sink.placed = [&geometry, &canvas](const char* name, ImVec2 min, ImVec2 max) {
        geometry.named[name] = toCanvas(canvas, min, max);
    };

    // The page is set from the screen on each frame, so a page change made inside the card lasts
    // only once its act has been applied.
    state.card.page = screen.cardPage == 1   ? VeltoUI::Card::Page::Kanji
                      : screen.cardPage == 2 ? VeltoUI::Card::Page::Examples
                                             : VeltoUI::Card::Page::Word;

    const float s = canvas.scale;
    ImGui::SetCursorScreenPos(toScreen(canvas, 720, 60));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, veltoTheme().ground);
    const bool visible = ImGui::BeginChild("##tour_card", ImVec2(530.0f * s, 680.0f * s), ImGuiChildFlags_Borders);
    ImGui::PopStyleColor();
    if (visible) {
        // Pushed and popped only when the child is visible, unlike beginPanel, which pushes in
        // both cases.
        ImGui::PushFont(nullptr, std::max(kSmallestFont, 16.0f * s));
        VeltoUI::Card::drawBody(view, state.card, sink);
        ImGui::PopFont();
    }
    ImGui::EndChild();
}

void drawDemoPointer(const Canvas& canvas, const VeltoPalette& palette, const ScreenContext& context) {
    // The caller has to make sure that a demo frame exists.
    const Frame& frame = *context.demoFrame;
    const float s = canvas.scale;
    // The foreground list lies over all windows, so the pointer is not hidden by the card or a
    // panel, which are child windows.
    ImDrawList* drawList = ImGui::GetForegroundDrawList();
    // The key badge needs both a chord and a function that gives its shown text; an empty text
    // draws no badge.
    if (!frame.chord.empty() && context.shownKey) {
        const std::string text = context.shownKey(frame.chord);
        if (!text.empty()) {
            const float size = 34.0f * s;
            const ImVec2 measured = textSize(size, text);
            const float w = measured.x / s;
            const float h = measured.y / s;
            // The badge is centred on x = 640 with 16 units beside the text and 8 above and below.
            const CanvasRect badge{640.0f - w / 2 - 16, 40.0f - 8, 640.0f + w / 2 + 16, 40.0f + h + 8};
            drawList->AddRectFilled(toScreen(canvas, badge.x0, badge.y0), toScreen(canvas, badge.x1, badge.y1),
                                    colour(palette.accent), 8.0f * s);
            drawList->AddText(ImGui::GetFont(), size, toScreen(canvas, 640.0f - w / 2, 40.0f), colour(palette.onAccent),
                              text.c_str());
        }
    }
    const ImVec2 p = toScreen(canvas, frame.pointer);
    const float k = 1.4f * s;
    // The first point is the tip and lies exactly on the pointer position. Offsets are scaled by
    // k, so at scale 0.5 k is 0.7 and the left edge is 15.4 pixels long.
    const ImVec2 arrow[] = {p,
                            ImVec2(p.x, p.y + 22 * k),
                            ImVec2(p.x + 6 * k, p.y + 17 * k),
                            ImVec2(p.x + 10 * k, p.y + 26 * k),
                            ImVec2(p.x + 14 * k, p.y + 24 * k),
                            ImVec2(p.x + 10 * k, p.y + 15 * k),
                            ImVec2(p.x + 17 * k, p.y + 15 * k)};
    // The arrow has inward corners, which the convex fill cannot handle.
    drawList->AddConcavePolyFilled(arrow, 7, colour(palette.text));
    drawList->AddPolyline(arrow, 7, colour(palette.surface), ImDrawFlags_Closed, std::max(1.0f, 1.5f * k));
    if (frame.pressed) drawList->AddCircle(p, 12 * k, colour(palette.accent), 0, 2 * k);
}

} // namespace

std::vector<LearnerAct> drawScreen(const PretendScreen& screen, const Canvas& canvas, const ScreenContext& context,
                                   SceneGeometry& geometry, ScreenDrawState& state) {
    std::vector<LearnerAct> acts;
    // Written as a negated test so that a NaN scale is refused along with zero and negative ones;
    // toCanvas divides by it.
    if (context.mockSet == nullptr || !(canvas.scale > 0)) return acts;
    const MockSet& mockSet = *context.mockSet;
    const float s = canvas.scale;

    // Has to come before the palette is read and live to the end of the function, since the panels
    // and the card call veltoTheme() again while they draw.
    const VeltoUI::ScopedPalette theme(screen.dark ? VeltoThemeMode::Dark : VeltoThemeMode::Light);
    const VeltoPalette& palette = veltoTheme();

    ImGui::SetCursorScreenPos(canvas.origin);
    // Without this the canvas button, which covers everything, would keep the mouse from items
    // placed over it later, such as the tray icon.
    ImGui::SetNextItemAllowOverlap();
    ImGui::InvisibleButton("##tour_canvas", ImVec2(kCanvasWidth * s, kCanvasHeight * s));
    // These two queries refer to the last item, so they must stay directly behind the button.
    const bool active = ImGui::IsItemActive();
    const bool released = ImGui::IsItemDeactivated();
    const CanvasPoint mouse = toCanvas(canvas, ImGui::GetIO().MousePos);

    ImDrawList* drawList = ImGui::GetWindowDrawList();
    const ImVec2 canvasEnd = toScreen(canvas, kCanvasWidth, kCanvasHeight);
    drawList->AddRectFilled(canvas.origin, canvasEnd, colour(mix(palette.control, palette.accent, 0.12f)), 18.0f * s);
    drawList->AddRect(canvas.origin, canvasEnd, colour(palette.border), 18.0f * s, 0, std::max(2.0f, 6.0f * s));

    // Only parts drawn in this frame put their names back, so a closed menu or card leaves no old
    // rectangle to point at.
    geometry.named.clear();
    switch (screen.kind) {
    case PretendScreen::Video: drawPlayer(drawList, canvas, palette, screen, mockSet, geometry); break;
    case PretendScreen::Desktop:
        // The bare desktop has no text, so rectangles of an earlier scene must not remain.
        geometry.textRects.clear();
        geometry.words.clear();
        break;
    // Page and any unknown kind are drawn as the browser.
    default: drawBrowser(drawList, canvas, palette, mockSet, geometry); break;
    }
    geometry.drawn = true;
    geometry.pointerStart = CanvasPoint{640, 736};

    // Must follow the scene, whose text rectangles decide whether the box hit anything.
    drawCaptureBox(screen, canvas, palette, active, released, mouse, geometry, state, acts);

    // A demo's drag is only drawn here and sends no act. The first pressed frame fixes the start,
    // and a frame without a press forgets it, so the next press begins a new box.
    if (context.demoFrame != nullptr && context.demoFrame->pressed) {
        if (!state.demoDragging) {
            state.demoDragging = true;
            state.demoDragStart = context.demoFrame->pointer;
        }
        drawBox(drawList, canvas, palette, boxBetween(state.demoDragStart, context.demoFrame->pointer));
    } else {
        state.demoDragging = false;
    }

    if (screen.nothingFound) drawNothingFound(canvas, palette);
    if (screen.boxesShown && screen.kind == PretendScreen::Page) drawWordBoxes(canvas, mockSet, geometry, state, acts);

    if (screen.kind == PretendScreen::Video && screen.following) {
        drawStrip(screen, canvas, mockSet, geometry, acts);
    } else if (screen.kind == PretendScreen::Desktop) {
        // Search comes before settings and the tray last, so an open tray menu is submitted after
        // the panels it may overlap.
        if (screen.searchOpen) drawSearch(screen, canvas, context, geometry, state, acts);
        if (screen.settingsOpen) drawSettings(screen, canvas, context, geometry, state, acts);
        drawTrayArea(screen, canvas, context.trayPlace, geometry, acts);
    }

    // Not tied to a scene kind: words pointed at in the page's boxes and in the video's strip open
    // the same card.
    drawCard(screen, canvas, context, geometry, state, acts);
    if (context.demoFrame != nullptr) drawDemoPointer(canvas, palette, context);

    // The canvas item already covers the whole canvas; leave the cursor below it.
    ImGui::SetCursorScreenPos(ImVec2(canvas.origin.x, canvasEnd.y));
    // ImGui expects an item after a cursor move before it lets the move extend the window; the
    // empty one serves that.
    ImGui::Dummy(ImVec2(0, 0));
    return acts;
}

// The desktop without tray icons. The bar is drawn in any case, the window only while the menu is
// open, and there is no icon here that could open it.
void drawMenuWindow(const PretendScreen& screen, const Canvas& canvas, SceneGeometry& geometry,
                    std::vector<LearnerAct>& acts) {
    const float s = canvas.scale;
    const VeltoPalette& palette = veltoTheme();
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    // A top bar with no tray icons in it.
    drawList->AddRectFilled(toScreen(canvas, 0, 0), toScreen(canvas, 1280, 34), colour(ImVec4(0.08f, 0.08f, 0.09f, 1.0f)));
    if (!screen.trayMenuOpen) return;
    // The program's menu in its own window, with a title bar as the desktop draws it.
    const CanvasRect frame{380, 70, 900, 730};
    drawList->AddRectFilled(toScreen(canvas, frame.x0, frame.y0), toScreen(canvas, frame.x1, frame.y0 + 34),
                            colour(palette.control), 6.0f * s, ImDrawFlags_RoundCornersTop);
    const float titleSize = std::max(kSmallestFont, 15.0f * s);
    drawList->AddText(ImGui::GetFont(), titleSize, toScreen(canvas, frame.x0 + 14, frame.y0 + 8), colour(palette.text),
                      "Veltoscope");
    // The panel starts 34 units below the frame's top, just under the title bar: y = 104 to 730.
    if (beginPanel("##tour_menu_window", canvas, CanvasRect{frame.x0, frame.y0 + 34, frame.x1, frame.y1})) {
        const float width = ImGui::GetContentRegionAvail().x;
        ImGui::Button(VeltoUI::Text::label("tray.show_tour"), ImVec2(width, 0));
        // Only this button sends an act. The others are there to be seen, and their clicks are
        // ignored.
        if (ImGui::Button(VeltoUI::Text::label("tray.settings"), ImVec2(width, 0))) acts.push_back({Event::SettingsOpened, {}});
        place(geometry, canvas, "tray.settings");
        ImGui::Button(VeltoUI::Text::label("tray.anki"), ImVec2(width, 0));
        ImGui::Separator();
        ImGui::Button(VeltoUI::Text::label("tray.exit"), ImVec2(width, 0));
    }
    endPanel();
    // Taken from the fixed frame, title bar included, so it does not depend on the panel being
    // visible.
    geometry.named["menu.window"] = frame;
}

void drawTrayArea(const PretendScreen& screen, const Canvas& canvas, TrayPlace trayPlace, SceneGeometry& geometry,
                  std::vector<LearnerAct>& acts) {
    const float s = canvas.scale;
    const VeltoPalette& palette = veltoTheme();
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    if (trayPlace == TrayPlace::None) {
        drawMenuWindow(screen, canvas, geometry, acts);
        return;
    }
    const bool bottom = trayPlace == TrayPlace::BottomBar;
    if (bottom) {
        drawList->AddRectFilled(toScreen(canvas, 0, 744), toScreen(canvas, 1280, 800), colour(palette.surface));
        drawList->AddLine(toScreen(canvas, 0, 744), toScreen(canvas, 1280, 744), colour(palette.border), 1.0f);
    } else {
        const ImVec4 bar = trayPlace == TrayPlace::DarkTopBar ? ImVec4(0.08f, 0.08f, 0.09f, 1.0f) : palette.surface;
        drawList->AddRectFilled(toScreen(canvas, 0, 0), toScreen(canvas, 1280, 34), colour(bar));
        drawList->AddLine(toScreen(canvas, 0, 34), toScreen(canvas, 1280, 34), colour(palette.border), 1.0f);
    }
    // Bar height and its middle line: the lower bar runs from 744 to 800, so 772, and the upper
    // one from 0 to 34, so 17.
    const float iconSize = bottom ? 56.0f : 34.0f;
    const float middle = bottom ? 772.0f : 17.0f;

    // The clickable square is a little larger than the tile drawn in it: in the lower bar 0.72 *
    // 56 = 40.32 units against 0.6 * 56 = 33.6.
    const float half = 0.36f * iconSize;
    const CanvasRect square{1170.0f - half, middle - half, 1170.0f + half, middle + half};
    ImGui::SetCursorScreenPos(toScreen(canvas, square.x0, square.y0));
    if (ImGui::InvisibleButton("##tour_tray_icon", ImVec2(2 * half * s, 2 * half * s))) {
        acts.push_back({Event::TrayIconClicked, {}});
    }
    // Recorded whether or not the icon was clicked, so a demo can find it on any frame that shows
    // it.
    geometry.named["tray.icon"] = square;

    // A magnifying glass on an accent tile.
    const float d = 0.6f * iconSize;
    const ImVec2 c = toScreen(canvas, 1170.0f, middle);
    const float dp = d * s;
    drawList->AddRectFilled(ImVec2(c.x - dp / 2, c.y - dp / 2), ImVec2(c.x + dp / 2, c.y + dp / 2),
                            colour(palette.accent), 0.22f * dp);
    drawList->AddCircle(ImVec2(c.x - 0.06f * dp, c.y - 0.06f * dp), 0.22f * dp, colour(palette.onAccent), 0,
                        std::max(1.0f, 0.08f * dp));
    drawList->AddLine(ImVec2(c.x + 0.1f * dp, c.y + 0.1f * dp), ImVec2(c.x + 0.28f * dp, c.y + 0.28f * dp),
                      colour(palette.onAccent), std::max(1.0f, 0.09f * dp));

    if (!screen.trayMenuOpen) return;
    // The menu keeps 8 units from its bar: above the lower one it ends at 736, below the upper one
    // it starts at 42.
    const CanvasRect menu = bottom ? CanvasRect{920, 536, 1220, 736} : CanvasRect{920, 42, 1220, 242};
    if (beginPanel("##tour_tray_menu", canvas, menu)) {
        if (ImGui::Selectable(VeltoUI::Text::label("tray.settings"))) acts.push_back({Event::SettingsOpened, {}});
        place(geometry, canvas, "tray.settings");
        ImGui::Selectable(VeltoUI::Text::label("tray.anki"));
        ImGui::Selectable(VeltoUI::Text::label("tray.check_updates"));
        ImGui::Separator();
        ImGui::Selectable(VeltoUI::Text::label("tray.exit"));
    }
    endPanel();
}

void drawSearch(const PretendScreen& screen, const Canvas& canvas, const ScreenContext& context,
                SceneGeometry& geometry, ScreenDrawState& state, std::vector<LearnerAct>& acts) {
    if (beginPanel("##tour_search", canvas, CanvasRect{240, 140, 1040, 640})) {
        veltoSectionHeader(VeltoUI::Text::tr("dictionary.search"), 1.0f);
        ImGui::SetNextItemWidth(-FLT_MIN);
        // During a demo the field mirrors the text the demo has typed so far. Otherwise the
        // learner's own text lives in the state, since ImGui needs a string it can edit and the
        // screen is read-only here.
        if (context.demoFrame != nullptr) state.searchText = screen.searchText;
        if (ImGui::InputText("##tour_search_field", &state.searchText)) {
            // The results are not searched here: apply fills them from this text, so the list
            // follows once the act has been applied.
            acts.push_back({Event::SearchTyped, state.searchText});
        }
        place(geometry, canvas, "search.field");
        ImGui::Spacing();
        for (const std::string& id : screen.searchResults) {
            const MockWord* word = context.mockSet != nullptr ? context.mockSet->word(id) : nullptr;
            // Ids without a mock word are passed over, which also covers a missing mock set.
            if (word == nullptr) continue;
            ImGui::TextUnformatted(word->dictionary_form.c_str());
            ImGui::SameLine();
            // The reading goes in as an argument rather than as the format, so a percent sign in
            // it would be shown as it is.
            ImGui::TextDisabled("%s", word->reading.c_str());
            auto meanings = word->meanings.find(context.language);
            // English stands in only when the language has no entry; an entry with an empty list
            // shows no meaning.
            if (meanings == word->meanings.end()) meanings = word->meanings.find("en");
            if (meanings != word->meanings.end() && !meanings->second.empty()) {
                ImGui::SameLine();
                ImGui::TextUnformatted(meanings->second.front().c_str());
            }
            ImGui::Separator();
        }
        // Says so only after something was typed, so an untouched field shows no message.
        if (!screen.searchText.empty() && screen.searchResults.empty()) {
            ImGui::TextDisabled("%s", VeltoUI::Text::tr("tour.search.no_result"));
        }
    }
    endPanel();
}

void drawSettings(const PretendScreen& screen, const Canvas& canvas, const ScreenContext& context,
                  SceneGeometry& geometry, ScreenDrawState& state, std::vector<LearnerAct>& acts) {
    if (beginPanel("##tour_settings", canvas, CanvasRect{240, 90, 1040, 720})) {
        ImGui::TextUnformatted(VeltoUI::Text::tr("settings.heading"));
        ImGui::Separator();
        veltoSectionHeader(VeltoUI::Text::tr("settings.appearance"), 1.0f);
        ImGui::TextUnformatted(VeltoUI::Text::tr("settings.theme"));
        ImGui::SameLine();
        // The group makes both radio buttons one item, so the name stored below covers the pair.
        ImGui::BeginGroup();
        // The act flips the theme whatever it is, so clicking the choice that is already on must
        // send nothing; otherwise Light on a light screen would turn it dark.
        if (ImGui::RadioButton(VeltoUI::Text::label("settings.theme.light"), !screen.dark) && screen.dark) {
            acts.push_back({Event::SettingsThemeSwitched, {}});
        }
        ImGui::SameLine();
        if (ImGui::RadioButton(VeltoUI::Text::label("settings.theme.dark"), screen.dark) && !screen.dark) {
            acts.push_back({Event::SettingsThemeSwitched, {}});
        }
        ImGui::EndGroup();
        place(geometry, canvas, "settings.theme");
        // Changes only the drawing state, so the box can be ticked, but no act is sent.
        ImGui::Checkbox(VeltoUI::Text::label("settings.strip.enabled"), &state.stripEnabled);

        veltoSectionHeader(VeltoUI::Text::tr("settings.dictionaries"), 1.0f);
        if (veltoBeginLabelValueTable("##tour_addresses")) {
            // Here the text key comes first and the value second; the shortcut pairs below hold
            // them the other way round.
            for (const auto& [labelKey, value] : context.addresses) veltoLabelValue(VeltoUI::Text::tr(labelKey), value);
            ImGui::EndTable();
        }
        veltoSectionHeader(VeltoUI::Text::tr("settings.hotkeys"), 1.0f);
        if (ImGui::BeginTable("##tour_shortcuts", 2, ImGuiTableFlags_SizingFixedFit)) {
            for (const auto& [shown, descriptionKey] : context.shortcuts) {
                veltoLabelValue(VeltoUI::Text::tr(descriptionKey), shown);
            }
            // Unlike a child window, a table is ended only when its begin call returned true.
            ImGui::EndTable();
        }
        place(geometry, canvas, "settings.shortcuts");
    }
    endPanel();
}

} // namespace Tour
