#pragma once
// Where a run of Latin meets the Japanese around it. A full-width sign fills a whole em, its
// mark in the middle: the recogniser reads the blank halves as spaces ("せ ： https"), the mark
// between two of them as a letter ("せ a https") or not at all, and a kana just before the
// sign as the Latin letter it is drawn like (せ as t). Inside a path or an address the gaps of
// a face's wide letters are read as spaces ("example. jp"), a host's l as the capital I drawn
// alike, and the line's last slash, cut short, as "!".
#include <string>

#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::LatinEdges {

// Keeps the length, so the choices stay with their characters: a lone lower-case letter after
// a kana and before a space or a sign is the kana the recogniser weighed there; a lone letter
// or a space between Japanese and Latin is the colon it weighed there.
// `choices`: one list per character of `text`; another count counts as none.
std::u32string lettersAtTheEdge(const std::u32string& text, const LineChoices& choices);

// Changes the length: the spaces read beside a full-width sign are dropped, a colon after
// Japanese with a space read beside it is the full-width one; a word holding a slash or an @
// loses the spaces read after its dots and slashes, an address's host is lower-case and its
// "!" a slash; a number's dot read as ".," is one dot, and a full stop after Japanese at the
// line's end or before Japanese is "。".
std::u32string marksAndSpaces(const std::u32string& text);

} // namespace Velto::OCR::LatinEdges
