#pragma once
// Kana with a voicing mark, told from their plain twins by the picture. A face that draws the two
// dots (゛) or the ring (゜) small, or tucks them in beside the body (VL Gothic's ず under its bar),
// has the recogniser read the plain kana almost surely: すっと for ずっと, a different word. The
// mark stands apart from the body in the upper right of the character's cell: two short strokes
// side by side, or a small ring, each a fraction of the line's
// height. Where the cell of a kana read without a mark shows them, the kana takes its marked twin.
// The cell is studied enlarged, in the core of its ink, where strokes a pixel apart come apart; a
// core that falls apart into more pieces than the ink with its faint edges holds (a thin face's
// strokes broken) shows no mark. Two dots run together into one small blot (a hand-lettered face's,
// at screen sizes) mark only the kana that have nothing of their own apart in their upper right
// (し, く, そ: 重んじる read as 重んしる), and only where the core broke nothing of the ink apart. A
// mark that touches the body is not seen here, nor one blot on て or と, whose bar a serif face
// ends in a knob and whose first stroke a thin face sets apart.
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::VoicedMarks {

// Blot: one small piece where the dots would be (two dots run together, or a kana's own stroke).
enum class Mark { None, Dots, Ring, Blot };

// A mark's strokes are at most this share of the line's height on either side ...
inline constexpr float kMarkSpan = 0.3f;
// ... their centres in this upper share of the line's rows ...
inline constexpr float kMarkHigh = 0.55f;
// ... right of this share of the character's own width, and at most this many times as wide as
// high.
inline constexpr float kMarkRight = 0.5f;
inline constexpr float kMarkFlat = 1.5f;
// The two dots stand side by side: centres at most this share of the line's height apart
// across, and no further off level than kDotsLevel.
inline constexpr float kDotsApart = 0.3f;
inline constexpr float kDotsLevel = 0.15f;

// The twin of `plain` with `mark` (ず for す and Dots, ぱ for は and Ring, じ for し and Blot), or 0.
char32_t markedTwin(char32_t plain, Mark mark);
// The plain twin of a kana with a voicing mark (ひ for び and ぴ), or 0.
char32_t plainTwin(char32_t marked);

// The columns [first, second) of each character of a line.
using Cells = std::vector<std::pair<int, int>>;

// Cells are studied enlarged to about this height, in the core of their ink (pixels at least
// kCoreShare of the way to the strongest ink).
inline constexpr int kStudiedHeight = 48;
inline constexpr float kCoreShare = 0.5f;

// What stands in the upper right of columns [begin, end) of an upright line, apart from the body.
Mark markWithin(const cv::Mat& line, int begin, int end);

// Whether `text` holds a kana that has a marked twin: only then is the line's picture measured.
bool worthMeasuring(const std::u32string& text);

// `text` (read from the upright `line`) with each plain kana whose cell shows a
// mark replaced by its marked twin. `cells` holds one entry per character; another count
// changes nothing.
std::u32string settled(const std::u32string& text, const cv::Mat& line, const Ink::Map& ink, const Cells& cells);

} // namespace Velto::OCR::VoicedMarks
