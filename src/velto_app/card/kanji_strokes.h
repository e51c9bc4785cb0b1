#pragma once
// Kanji stroke order: one process-wide cache of stroke lists per code point (entries never
// move, so callers may keep a pointer to a list across frames; an empty list fills in place
// once the dictionary answers), a box that draws the strokes written so far with their
// numbers, and an enlarged panel above everything.
#include <cstdint>
#include <vector>

#include <imgui.h>

#include "velto_core/nihongo/kanji_strokes.h"

namespace VeltoUI {

using KanjiStrokeList = std::vector<Nihongo::KanjiStroke>;

// The cached strokes of a code point; asks the dictionary at most every 0.25 s while empty.
const KanjiStrokeList& kanjiStrokesFor(std::uint32_t codePoint);

bool drawKanjiStrokes(std::uint32_t codePoint, float size, bool numbered, double progress);
// At the cursor; advances the layout. False (and nothing drawn) for no strokes or size <= 0.
bool drawKanjiStrokes(const KanjiStrokeList& strokes, float size, bool numbered, double progress);

void drawKanjiZoom(std::uint32_t codePoint, ImVec2 anchor);
void drawKanjiZoom(const KanjiStrokeList& strokes, ImVec2 anchor, ImVec2 boundsMin, ImVec2 boundsMax);

// A box of the strokes at the cursor in which a click on a stroke selects or deselects it:
// `selection` holds one byte per stroke (non-zero: selected) and is resized to the strokes.
// The number of strokes drawn; 0 (nothing drawn) for no strokes or size <= 0.
int drawKanjiStrokePicker(std::uint32_t codePoint, float size, std::vector<char>& selection);
int drawKanjiStrokePicker(const KanjiStrokeList& strokes, float size, std::vector<char>& selection);
// The stroke of a picker box at `origin` nearest the pointer within reach of it, the earlier one
// on a tie; -1 when none is.
int pickedStroke(const KanjiStrokeList& strokes, ImVec2 origin, float size, ImVec2 pointer);

// A square lens of side `lensSide` around the pointer, above everything, showing the strokes of
// the box at `origin` enlarged `zoom` times.
void drawKanjiLens(std::uint32_t codePoint, ImVec2 origin, float size, float lensSide, float zoom);
void drawKanjiLens(const KanjiStrokeList& strokes, ImVec2 origin, float size, float lensSide, float zoom);

// The stroke colour of stroke i of n in the numbered ramp (light blue first, orange last).
ImVec4 strokeRampColour(std::size_t i, std::size_t n);
// The side and top-left corner of the zoom panel for those bounds; side 0 when it does not fit.
float kanjiZoomSide(ImVec2 boundsMin, ImVec2 boundsMax);
ImVec2 kanjiZoomStart(ImVec2 anchor, ImVec2 boundsMin, ImVec2 boundsMax, float side);

} // namespace VeltoUI
