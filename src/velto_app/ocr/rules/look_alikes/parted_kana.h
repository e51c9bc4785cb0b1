#pragma once
// き read as ま. Both draw two bars crossed by a stroke down; ま ends that stroke in a loop joined
// to it, while き draws its lower curve as a stroke of its own, apart below the bars. A
// hand-lettered face draws き's curve small and close under its crossing (出てまた for 出てきた,
// 好まで for 好きで). Where a character read as ま has a second piece of ink of some size below
// the largest, under its span, and the recogniser weighed き at all, it is き. ま's ink is one
// piece in every tuning face at every size; a face that joins き's curve to its stroke (a serif
// face, VL Gothic) is read well and left as it is.
#include <string>
#include <utility>
#include <vector>

#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::PartedKana {

// A piece counts as a stroke of the character from this share of the largest piece's pixels
// (き's curve is a fifth to a quarter of its upper part's; crumbs of a neighbour are less).
inline constexpr float kLeastShare = 0.125f;
// The recogniser weighed き at least this much (among its choices at all).
inline constexpr float kWeighed = kChoiceFloor;

// The columns [first, second) of each character of a line.
using Cells = std::vector<std::pair<int, int>>;

// Whether the character in columns [begin, end) of the line whose ink is `ink` has a stroke apart
// below its largest piece, under its span.
bool strokeApartBelow(const Ink::Map& ink, int begin, int end);

// Whether `text` holds a character this settles, weighed by the recogniser as its twin.
bool worthMeasuring(const std::u32string& text, const LineChoices& choices);

// `text` with each ま the recogniser weighed as き, whose ink has a stroke apart below, made き.
// `cells` and `choices` hold one entry per character; another count changes nothing.
std::u32string settled(const std::u32string& text, const LineChoices& choices, const Ink::Map& ink, const Cells& cells);

} // namespace Velto::OCR::PartedKana
