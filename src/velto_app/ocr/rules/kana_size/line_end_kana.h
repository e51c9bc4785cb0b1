#pragma once
// Small kana at a line's two ends, decided by the picture and the recogniser. Inside a line the
// words around a small kana tell it from its full-size twin, but a page wraps words anywhere: a
// line may start in the middle of one (シ|ェル, メニ|ュー) or end before its last kana (開花となっ|た),
// and there the recogniser's shape alone and the rule that no word starts with a small kana both
// fail. A small kana stands low in its cell, shorter and narrower than the line's characters; a
// full-size one reaches near the line's top. Where the end character's ink says which it is (at
// the line's end, and the recogniser weighed that twin too), the twin is kept; where it does not,
// the recogniser reads the kana again beside a neighbour of its line, against which it tells the
// twins apart.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::LineEndKana {

enum class Size { Unclear, Small, Full };

// The size of the character at the line's start (or end) against the line's own height, on the
// upright line's ink. `read` is the kana read there (either twin: its pair sets how far apart the
// twins stand).
Size firstSize(const Ink::Map& ink, char32_t read);
Size lastSize(const Ink::Map& ink, char32_t read);
// The size of the character in columns [begin, end) of the line (its cell) against the line's
// height, by the same limits.
Size sizeWithin(const Ink::Map& ink, int begin, int end, char32_t read);

// The other-sized twin of a kana (っ for つ, ア for ァ), or 0.
char32_t twinOf(char32_t c);
bool isSmall(char32_t c);
// Whether the kana is of a pair whose full-size twin stands low in the em (つ, ツ, ユ, ヨ, エ).
bool lowPair(char32_t c);
// The kana of the i row, which a small ゃ, ゅ or ょ (ャ, ュ, ョ) follows.
inline constexpr std::u32string_view kIRow = U"きぎしじちぢにひびぴみりキギシジチヂニヒビピミリ";
// What a small っ (ッ) never stands before: a vowel, ん, a small kana or the long-vowel mark.
inline constexpr std::u32string_view kNoSokuonBefore =
    U"あいうえおんぁぃぅぇぉっゃゅょゎアイウエオンァィゥェォッャュョヮー";

// Reads a picture with the line's recogniser and decoder.
using Reader = std::function<RecText(const cv::Mat&)>;

// `utf8`, a horizontal line, with its first and last kana settled by `line`'s picture and the
// recogniser. Where the picture is clear it decides (at the start, for the pairs whose full-size
// kana is low: ェ, ュ, ョ); where it leaves the size open, `read` reads the kana again beside a
// full-size neighbour from the line, and the small twin is taken where that reading weighs it more
// (without `read`, the kana stays as read). `choices` are the recogniser's for the line's
// characters: at the end a small kana needs the recogniser to have weighed it in the line too.
// `cells`, where they hold one cell per character, measure the first kana against the line's
// other kana as well (KanaBand): one they show full-size is taken as such, and not read again. (The
// last kana's cell is not: there a gothic's small っ measured full-size.)
std::string settled(const std::string& utf8, const LineChoices& choices, const cv::Mat& line, const Reader& read = {},
                    const std::vector<std::pair<int, int>>& cells = {});

} // namespace Velto::OCR::LineEndKana
