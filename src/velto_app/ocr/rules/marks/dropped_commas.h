#pragma once
// 、 the recogniser let go. Where kana are set proportionally (palt) the comma takes half an em,
// tight against the character before it, and in small text the recogniser reads the steps over it
// as blank (時間がないので問題を, ニュースによるとここは). It still weighs 、 a little there. Between two
// characters of a line, at blank steps where it weighed 、 at least kLeastWeight, a comma goes in
// where the picture holds a comma there (a small piece of ink apart, in the lower part of the
// line's text) and the decoder's knowledge of text does not find the line less likely with it by
// more than kTextCost: a character put in costs its own likelihood, which a comma the words call
// for keeps small.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/ocr/engine/line_decoder.h"

namespace Velto::OCR::DroppedCommas {

// The least the recogniser weighed the 、 it let go: 5e-4 in the tuning part's lines, 2e-5 in 14 px
// lines of the sans; the picture and the text decide.
inline constexpr float kLeastWeight = 1e-5f;
// What the comma may cost the line's log score: commas the words call for cost 0.73 at most in the
// tuning part's lines, those they do not 5.6 and more.
inline constexpr float kTextCost = 2.0f;
// The comma's ink is looked for in the ink's core (Ink::coreOf, this share of the way to the
// strongest ink): set tight, it touches the character before it only by their faint edges.
inline constexpr float kCoreShare = 0.5f;
// A comma's ink, as a share of the height of the line's text: no wider or taller than this.
inline constexpr float kMostSize = 0.45f;
// Its top stands below this share of the text's height, its foot below kLeastFoot.
inline constexpr float kLeastTop = 0.45f;
inline constexpr float kLeastFoot = 0.7f;

// `text`, read from the upright horizontal `line` with the recogniser's `scores` (`steps` x
// `classes`, the classes named by `characters`), with the commas it let go put back.
std::u32string settled(const std::u32string& text, const cv::Mat& line, const float* scores, int steps, int classes,
                       const std::vector<std::string>& characters, const LineDecoder& decoder);

} // namespace Velto::OCR::DroppedCommas
