#pragma once
// Small kana of a line whose kana are set proportionally (a page with the palt feature on, or a
// face whose kana have proportional advances). There each kana stands in a cell as narrow as its
// ink and a little, and the recogniser, which tells a small kana by the room around it in a full
// em, reads っ, ょ and ァ as つ, よ and ア surely; the same glyphs set a full em apart read right.
// Where a full-size kana stands where its small twin is common (つ before a consonant's kana, よ
// after the i row, ア after フ) in a cell clearly narrower than the line's kanji's, the line is
// read again with every character's cell centred in an em of the kanji's pitch, and that kana
// is taken small where the second reading finds it so. Set full-width, a kana's cell is as wide
// as a kanji's: such lines are left as read, and not read again.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::SpreadKana {

using Cells = std::vector<std::pair<int, int>>;
using Reader = std::function<RecText(const cv::Mat&)>;

// A kana's cell narrower than this share of the kanji's pitch stands in a line set
// proportionally: the recogniser's cells of the small kana it read full-size there stood at
// 0.78-0.93 of the kanji's in the tuning faces at 14-32 px; set full-width, a kana's at about 1.
inline constexpr float kNarrowKana = 0.95f;
// A つ or ツ whose ink is at least this share of the kanji's pitch wide is full-size: the small
// っ of the faces that draw it largest (M+: VL Gothic, MigMix) stood at 0.62-0.67, the full-size
// つ of a mincho at 0.71 (16 px) to 0.78.
inline constexpr float kWidestSmallTsu = 0.69f;
// A kana whose top stands less than this below the top of the band of the line's kanji and
// full-size kana (a share of the band's height) is full-size: small っ of the M+ faces stood at
// 0.22-0.28, a hand-lettered full-size つ at 0.10-0.18 (kLeastLowTop, the low pairs つ, ツ, ユ);
// MigMix's small ょ at 0.17, full-size よ, や, ゆ and ア reach the band's top (kLeastTop).
inline constexpr float kLeastLowTop = 0.2f;
inline constexpr float kLeastTop = 0.12f;
// Fewer kanji than this between the line's ends give no pitch.
inline constexpr int kLeastKanji = 2;

// Whether `text` holds, between its ends, a full-size kana where its small twin is common.
bool worthMeasuring(const std::u32string& text);

// The line `line` (B, G, R) with its characters' cells `cells` spread to `pitch` columns each,
// centred, on the line's paper.
cv::Mat spread(const cv::Mat& line, const Cells& cells, int pitch);

// `text`, read from `line` whose characters stand in `cells` (one per character), with the
// full-size kana between its ends that `read`, reading the line spread to its kanji's pitch,
// finds small made small. Another count of cells, a line set full-width, or a reading of another
// length changes nothing.
std::u32string settled(const std::u32string& text, const cv::Mat& line, const Cells& cells, const Reader& read);

} // namespace Velto::OCR::SpreadKana
