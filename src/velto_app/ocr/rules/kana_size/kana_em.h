#pragma once
// Small っ, ゃ, ゅ and ょ (ッ, ャ and ュ) inside a line told by the line's em, a yardstick every
// line has. Faces that draw their small kana large (rounded gothics, at 0.82-0.86 of the
// full-size twin) have them read full-size surely, and most lines hold no full-size kana of the
// pair to measure them against. Against the line's pitch and the band of its kanji and full-size kana, though, a small
// kana stays narrower, shorter and lower than its twin: a full-size つ is nearly as wide as the
// em, a full-size よ, や or ゆ reaches the band's top and foot and is as wide.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/rules/kana_size/kana_band.h"
#include "velto_app/ocr/rules/kana_size/line_end_kana.h"

namespace Velto::OCR::KanaEm {

// The line's em: its pitch (the median width of the cells of its kanji other than its two ends',
// or of its kanji and full-size kana where it has too few kanji: a page may set its kana
// proportionally, but its kanji a full em apart) and the band those characters' ink spans.
struct Yardstick {
    float pitch = 0.0f;
    KanaBand::Band band;
};

// Fewer cells than this give no pitch: one may be a narrow kana's of a proportional face.
inline constexpr int kLeastPitchCells = 2;
// A band fewer rows high than this is not measured: 14 px text has bands of 10-14 rows, where a
// row is about the limits' margin.
inline constexpr float kLeastBandRows = 10.0f;

// Whether `c` is a full-size kana the em can find small: つ, よ, や, ゆ, ツ, ヤ or ユ.
bool measures(char32_t c);

// Whether the kana around `at` allow the small twin of the kana there: ゃ, ゅ, ょ after a kana of
// the i row, っ after a word's kana or kanji and before no vowel (the same in katakana).
bool smallAllowed(const std::u32string& text, std::size_t at);

// The line's yardstick; none where it has too few characters or too low a band.
std::optional<Yardstick> yardstickOf(const std::u32string& text, const Ink::Map& ink, const KanaBand::Cells& cells);

// How far the full-size kana read at `at` (measures()) stands beyond the limit its full-size
// twins keep within, against `em`, in the limits' own measure (shares of the band's height and
// the pitch): small from 0 on, the nearer 0 the less sure its picture is of either size. None
// where the kana around do not allow its small twin (see sizeOf) or its cell holds no ink.
std::optional<float> smallnessOf(const std::u32string& text, const cv::Mat& line, const Ink::Map& ink,
                                 const KanaBand::Cells& cells, std::size_t at, const Yardstick& em);

// The size of the full-size kana read at `at` (measures()), against `em`: Small where its ink in
// its cell stands beyond every full-size one's, and the kana around allow its small twin (ゃ, ゅ,
// ょ after a kana of the i row, っ before no vowel, and the same in katakana); else Unclear.
// `line` is the picture whose ink is `ink`.
LineEndKana::Size sizeOf(const std::u32string& text, const cv::Mat& line, const Ink::Map& ink,
                         const KanaBand::Cells& cells, std::size_t at, const Yardstick& em);

} // namespace Velto::OCR::KanaEm
