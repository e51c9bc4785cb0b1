#pragma once
// Small kana at a line's two ends, decided by the picture. Inside a line the words around a small
// kana tell it from its full-size twin, but a page wraps words anywhere: a line may start in the
// middle of one (シ|ェル, メニ|ュー) or end before its last kana (開花となっ|た), and there the
// recogniser's shape alone and the rule that no word starts with a small kana both fail. A small
// kana stands low in its cell, shorter and narrower than the line's characters; a full-size one
// reaches near the line's top. Where the end character's ink says which it is (at the line's end,
// and the recogniser weighed that twin too), the twin is kept.
#include <string>

#include <opencv2/core.hpp>

#include "velto_app/ocr/ink.h"
#include "velto_app/ocr/postprocess.h"

namespace Velto::OCR::LineEndKana {

enum class Size { Unclear, Small, Full };

// The size of the character at the line's start (or end) against the line's own height, on the
// upright line's ink. `read` is the kana read there (either twin: its pair sets how far apart the
// twins stand).
Size firstSize(const Ink::Map& ink, char32_t read);
Size lastSize(const Ink::Map& ink, char32_t read);

// `utf8`, a horizontal line, with its first and last kana settled by `line`'s picture. `choices`
// are the recogniser's for the line's characters (the back ones are used): at the end a small kana
// needs the recogniser to have weighed it as well as the picture showing it; at the start the
// picture alone decides, for the pairs whose full-size kana is low (ェ, ュ, ョ).
std::string settled(const std::string& utf8, const LineChoices& choices, const cv::Mat& line);

} // namespace Velto::OCR::LineEndKana
