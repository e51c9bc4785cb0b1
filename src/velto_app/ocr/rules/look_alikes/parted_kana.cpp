/*
 * Changes ま to き where both the recogniser's choices and the ink in the character's cell speak for
 * it. The choices are asked first, as they need no labelling of pieces, and strokeApartBelow()
 * measures just the characters that pass. The text keeps its length, so one index serves
 * characters, choices and cells.
 */
#include "velto_app/ocr/rules/look_alikes/parted_kana.h"

#include <algorithm>

#include "brisktrace/brisktrace.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::PartedKana {

namespace {

bool weighedAsTwin(char32_t read, const std::vector<CharChoice>& choices) {
    return read == U'ま' && probabilityOf(choices, U'き') >= kWeighed;
}

} // namespace

bool strokeApartBelow(const Ink::Map& ink, int begin, int end) {
    begin = std::max(begin, 0), end = std::min(end, ink.width);
    const Ink::RowSpan rows = Ink::inkRows(ink);
    if (end - begin < 3 || rows.height < 6) return false;
    std::vector<int> labels;
    std::vector<Ink::Piece> pieces = Ink::piecesIn(ink, begin, end, rows, labels);
    if (pieces.size() < 2) return false;
    std::sort(pieces.begin(), pieces.end(), [](const Ink::Piece& a, const Ink::Piece& b) { return a.pixels > b.pixels; });
    const Ink::Piece& body = pieces[0];
    // A body of 80 pixels asks for 10 in the other piece; one of 16 would ask for only 2, so the
    // fixed floor of 3 decides there.
    const float least = kLeastShare * static_cast<float>(body.pixels);
    return std::any_of(pieces.begin() + 1, pieces.end(), [&](const Ink::Piece& piece) {
        return static_cast<float>(piece.pixels) >= least && piece.pixels >= 3 && piece.cy() > body.cy() &&
               piece.cx() >= static_cast<float>(body.left) && piece.cx() <= static_cast<float>(body.right);
    });
}

bool worthMeasuring(const std::u32string& text, const LineChoices& choices) {
    if (choices.size() != text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (weighedAsTwin(text[i], choices[i])) return true;
    }
    return false;
}

std::u32string settled(const std::u32string& text, const LineChoices& choices, const Ink::Map& ink, const Cells& cells) {
    // worthMeasuring() also turns down choices of another count, so past this line both choices[i]
    // and cells[i] are in range.
    if (cells.size() != text.size() || !worthMeasuring(text, choices)) return text;
    std::u32string out = text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!weighedAsTwin(text[i], choices[i]) || !strokeApartBelow(ink, cells[i].first, cells[i].second)) continue;
        out[i] = U'き';
        BT_DEBUG("Kana {} of \"{}\" read as ま, its lower curve stands apart as き's does\n", i,
                 UnicodeConvert::detail::utf32ToUtf8(text));
    }
    return out;
}

} // namespace Velto::OCR::PartedKana
