#pragma once
// Latin inside Japanese lines (addresses, options, file names) kept as Latin. The recogniser
// knows Latin letters in their half-width and full-width forms and Japanese characters drawn
// like Latin marks, and where a run of Latin is short it picks among them by shape alone:
// "ｈttps", "example。jp", "ーーhelp", "examp1e", "2O25". Within a run of Latin:
// - full-width forms become half-width where the run is mostly half-width already, or holds
//   an address's "://" (a run written wholly full-width, ＵＲＬ, stays);
// - a Japanese mark between two Latin letters or digits is the Latin mark it looks like
//   (ー 一 － to -, 。 to ., ノ to /), and dash-likes opening a word of Latin letters after a
//   space or the line's start are the hyphens of an option (--help);
// - inside a word of letters a lone digit drawn like a letter is that letter (1 | to l, 0 to
//   o); inside a number a lone letter drawn like a digit is that digit (O o to 0, l I | to 1).
//   I between lower-case letters is l only where the recogniser also weighed l (getId stays);
// - a ] with no [ before it is a slash ("org]docs"), and an address's host is lower-case
//   where one capital stands alone among lower-case letters (".Org").
// The line keeps its length, so the choices stay with their characters.
#include <string>

#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::LatinRuns {

// `choices`: one list per character of `text`; another count counts as none.
std::u32string settled(const std::u32string& text, const LineChoices& choices);

// A line holding Latin without the half-width spaces read between two Japanese characters: a
// face's Latin sets its Japanese apart too, and the recogniser reads the wider gaps as
// spaces ("公式サイ トhttp", "を 見て"); Japanese words are not spaced so. Changes the length.
std::u32string withoutGapsInJapanese(const std::u32string& text);

} // namespace Velto::OCR::LatinRuns
