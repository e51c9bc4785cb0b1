/*
 * Turns す into ず where the recogniser gave ず some probability and the ink reaches the top right of
 * the character's box. worthMeasuring answers from the text and choices alone whether any
 * character is a candidate; settled asks it first, then measures each candidate's cell in the ink
 * map.
 */
#include "velto_app/ocr/touching_marks.h"

#include <algorithm>
#include <cmath>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/ink.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::TouchingMarks {

namespace {

bool inkTopRightIn(const Ink::Map& ink, int begin, int end) {
    begin = std::max(begin, 0), end = std::min(end, ink.width);
    if (end - begin < 3) return false;
    // The character's own box inside its cell.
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
    // A cell without ink leaves the box inverted, with a negative width, and stops here before any
    // row or column is taken from it.
    if (height < kLeastHeight || width < 3) return false;
    // The rightmost share of the box, at least one column. If the share comes to 6 columns and
    // right is 29, from is 24 and columns 24 to 29 are searched.
    const int from = right + 1 - std::max(1, static_cast<int>(std::lround(kRightPart * static_cast<float>(width))));
    const int last = top + static_cast<int>(kDotsAtTop * static_cast<float>(height));
    for (int y = top; y <= last; ++y) {
        const std::uint8_t* row = ink.row(y);
        if (std::any_of(row + from, row + right + 1, [](std::uint8_t c) { return c != 0; })) return true;
    }
    return false;
}

// Indexes choices unchecked; worthMeasuring's size test must have passed first, as it has in both
// callers.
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
    // Cells pair with characters by index, so a differing count leaves the text as it was read.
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

} // namespace Velto::OCR::TouchingMarks
