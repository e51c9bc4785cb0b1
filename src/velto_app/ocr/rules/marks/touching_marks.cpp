/*
 * Decides from the ink in the right part of a character's box whether a す is really ず. Both ways
 * in share the same box measure: one trusts ink at the very top once the recogniser gave ず some
 * weight, the other accepts ink lower down too, ignores the recogniser's weights and asks the
 * decoder instead. Neither changes any other character, and a cell too small to measure leaves its
 * す alone.
 */
#include "velto_app/ocr/rules/marks/touching_marks.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/layout/ink.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::TouchingMarks {

namespace {

// The character's own box inside its cell, and where its right part begins.
struct Box {
    // `top` and `height` are rows of the whole ink map; `from` and `right` are its columns, both
    // inclusive.
    int top = 0, height = 0, from = 0, right = 0;
};

// The cell is clamped to the map, then shrunk to its ink. Ink in columns 10 to 29 is 20 wide, so
// the right part is 6 columns, 24 to 29. A cell without ink keeps the starting extremes, which
// give a negative height and so no box.
std::optional<Box> boxIn(const Ink::Map& ink, int begin, int end) {
    begin = std::max(begin, 0), end = std::min(end, ink.width);
    if (end - begin < 3) return std::nullopt;
    int top = ink.height, bottom = -1, left = end, right = begin - 1;
    for (int y = 0; y < ink.height; ++y) {
        const std::uint8_t* row = ink.row(y);
        for (int x = begin; x < end; ++x) {
            if (row[x] == 0) continue;
            top = std::min(top, y), bottom = std::max(bottom, y);
            left = std::min(left, x), right = std::max(right, x);
        }
    }
    const int height = bottom - top + 1, width = right - left + 1;
    if (height < kLeastHeight || width < 3) return std::nullopt;
    const int from = right + 1 - std::max(1, static_cast<int>(std::lround(kRightPart * static_cast<float>(width))));
    return Box{top, height, from, right};
}

bool inkInRightPart(const Ink::Map& ink, const Box& box, int y) {
    const std::uint8_t* row = ink.row(y);
    return std::any_of(row + box.from, row + box.right + 1, [](std::uint8_t c) { return c != 0; });
}

// The share is cut down to whole rows: a box 20 high has only its top row looked at (0.8 becomes
// 0), one 30 high its top two.
bool inkAtTop(const Ink::Map& ink, const Box& box) {
    const int last = box.top + static_cast<int>(kDotsAtTop * static_cast<float>(box.height));
    for (int y = box.top; y <= last; ++y) {
        if (inkInRightPart(ink, box, y)) return true;
    }
    return false;
}

bool inkTopRightIn(const Ink::Map& ink, int begin, int end) {
    const std::optional<Box> box = boxIn(ink, begin, end);
    return box && inkAtTop(ink, *box);
}

// Ink at the top of the right part, or in enough rows of it down the box's upper half.
bool risesAsDots(const Ink::Map& ink, int begin, int end) {
    const std::optional<Box> box = boxIn(ink, begin, end);
    if (!box) return false;
    if (inkAtTop(ink, *box)) return true;
    int rows = 0;
    // Rows are counted wherever they lie in the upper half, not as one unbroken run. In a box 20
    // high, 5 of the upper 10 rows must hold ink, more than a thin bar fills by itself.
    for (int y = box->top; y < box->top + box->height / 2; ++y) rows += inkInRightPart(ink, *box, y) ? 1 : 0;
    return static_cast<float>(rows) >= kDotsDepth * static_cast<float>(box->height);
}

// Any weight above zero counts, however small, since the ink has to agree before anything changes.
bool weighedVoiced(const LineChoices& choices, std::size_t i) { return probabilityOf(choices[i], U'ず') > 0.0f; }

} // namespace

bool inkTopRight(const cv::Mat& line, int begin, int end) {
    if (line.empty()) return false;
    return inkTopRightIn(Ink::mapOf(line), begin, end);
}

bool worthMeasuring(const std::u32string& text, const LineChoices& choices) {
    if (choices.size() != text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'す' && weighedVoiced(choices, i)) return true;
    }
    return false;
}

std::u32string settled(const std::u32string& text, const LineChoices& choices, const Ink::Map& ink,
                       const Cells& cells) {
    // The counts are compared first because the loop indexes `cells` and `choices` by the
    // character's position.
    if (cells.size() != text.size() || !worthMeasuring(text, choices) || ink.width == 0) return text;
    std::u32string out = text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != U'す' || !weighedVoiced(choices, i)) continue;
        if (!inkTopRightIn(ink, cells[i].first, cells[i].second)) continue;
        out[i] = U'ず';
        BT_DEBUG("Kana {} of \"{}\" read as す, its box rises at the top right as ず's dots do\n", i,
                 UnicodeConvert::detail::utf32ToUtf8(text));
    }
    return out;
}

std::u32string settledByText(const std::u32string& text, const Ink::Map& ink, const Cells& cells,
                             const LineDecoder& decoder) {
    if (cells.size() != text.size() || ink.width == 0) return text;
    std::u32string out = text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (out[i] != U'す') continue;
        // The ink is tested first, so the decoder scores only those す whose picture already fits.
        // It scores `out`, where an earlier す may already be ず, and an even score keeps す.
        if (!risesAsDots(ink, cells[i].first, cells[i].second) || decoder.winWith(out, i, U'ず') <= kTextWin) continue;
        out[i] = U'ず';
        BT_DEBUG("Kana {} of \"{}\" read as す, its right part rises as ず's dots do and its words call for ず\n", i,
                 UnicodeConvert::detail::utf32ToUtf8(text));
    }
    return out;
}

} // namespace Velto::OCR::TouchingMarks
