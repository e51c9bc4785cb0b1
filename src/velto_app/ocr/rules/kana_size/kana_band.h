#pragma once
// The height a line's full-size kana stand at, and a kana's size against it. Faces draw their
// small kana at different sizes: M+ kana fill more of the em than the kanji beside them, so a
// gothic's small っ reaches as high in its line as a serif's full-size つ. Against the line's own
// full-size kana (the median top and bottom of their cells' ink) far more small kana stand clear of
// every full-size one: in sentences of the tuning faces at 16-32 px, 596 of 612 small kana whose
// full-size twin is low (つ, ユ) and 438 of 540 of the others, against 556 and 175 by the line's
// height.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/rules/kana_size/line_end_kana.h"

namespace Velto::OCR::KanaBand {

// The columns [first, second) of each character of a line.
using Cells = std::vector<std::pair<int, int>>;

// A band of rows: its top and its height, in pixels.
struct Band {
    float top = 0.0f;
    float height = 0.0f;
};

// Fewer measured kana than this give no band: one or two may be short (へ) or tall (く).
inline constexpr int kLeastKana = 3;
// A line whose ink is fewer rows high than this is not measured: a row is more than the limits'
// margin (14 px text, whose ュ measured full-size).
inline constexpr int kLeastLineRows = 15;

// The band of the full-size kana of `text` (one cell each) other than the one at `except`: the
// kana that have no other-sized twin, ー left out. None where fewer than kLeastKana are measured
// or the line's ink is under kLeastLineRows high.
std::optional<Band> bandOf(const std::u32string& text, const Ink::Map& ink, const Cells& cells, std::size_t except);

// The band of the kanji and full-size kana of `text` (ー left out), for the marks placed against
// the em's body. None where fewer than kLeastCharacters are measured or the band is fewer than
// kLeastBandRows high (a row is then over a tenth of it).
inline constexpr int kLeastCharacters = 2;
inline constexpr float kLeastBandRows = 9.0f;
// Kanji and full-size kana other than ー: their ink spans the em's body.
bool fullSize(char32_t c);
// The first and last columns in [begin, end) that hold ink; none where none does.
std::optional<std::pair<int, int>> inkColumnsIn(const Ink::Map& ink, int begin, int end);
std::optional<Band> charactersBandOf(const std::u32string& text, const Ink::Map& ink, const Cells& cells);

// How low the ink in columns [begin, end) stands for its width against `band`: its top below the
// band's, less a quarter of its width, both as shares of the band's height (a small kana is a
// full-size one shrunk towards the baseline: low and narrow). None where the columns hold no ink
// or more than a character's width of it.
std::optional<float> lownessIn(const Ink::Map& ink, int begin, int end, const Band& band);

// The size of the kana at `at` against the other kana of its pair in `text` (either twin, one
// cell each): Small where its ink is clearly shorter than one of theirs, their feet level, else
// Unclear. Where a face draws its small kana nearly as large as their twins, no limit on the
// line's band tells them apart in every face, but the line's own full-size つ stands clearly taller
// than its っ. (A kana clearly taller than another of its pair is not made full-size by it: two
// small ones, one cut with a neighbour's stroke, stood so.) `line` is the picture whose ink is
// `ink`: the heights are measured in its shades.
LineEndKana::Size sizeAgainstTwins(const std::u32string& text, const cv::Mat& line, const Ink::Map& ink,
                                   const Cells& cells, std::size_t at);

// The ink of the kana in `cell` as sizeAgainstTwins measures it (its own pieces, its height from
// `line`'s shades): none where the cell holds none, or a neighbour's stroke or a broken stroke
// makes it unclear which ink is the kana's.
struct KanaInk {
    int top = 0;
    int bottom = 0;
    int width = 0;
    float height = 0.0f;
};
std::optional<KanaInk> kanaInkIn(const cv::Mat& line, const Ink::Map& ink, const std::pair<int, int>& cell);

// The size of kana `read` (either twin) whose lowness is `lowness`: beyond the limits of its kind
// of pair (whether its full-size twin stands low in the em, as つ, ユ and エ do), else Unclear.
LineEndKana::Size sizeOf(float lowness, char32_t read);

} // namespace Velto::OCR::KanaBand
