#include "velto_app/ocr/rules/marks/mark_place.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "brisktrace/brisktrace.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::MarkPlace {

namespace {

constexpr char32_t kComma = U'、';
constexpr char32_t kDot = U'・';
constexpr char32_t kStop = U'。';

// A mark is no wider or higher than this share of the band (a bold 、 at 14 px is a third of it).
constexpr float kLargestMark = 0.45f;
// The places, in the band's height. Over the studied faces at 14-32 px, light and dark, in lines and
// in columns (as cells, with the face's vertical forms and without), ・ stood at 0.36-0.62 high and
// -0.29-0.19 across; 、 at 0.75 and lower in lines, 0.61 and lower in columns, and left of the gap's
// middle by 0.24 or more. A ・ is taken only where the mark stands in the middle both ways, a 、 where
// it stands low, or (a column's, where the cells left it in its corner) high and to a side. How far
// left a face sets its comma varies more than that (some put it nearly under the gap's middle),
// while no ・ stands that low: a low mark is a comma unless it stands right of the middle.
constexpr float kMiddleFrom = 0.35f;
constexpr float kMiddleTo = 0.65f;
constexpr float kMiddleAcross = 0.2f;
constexpr float kLowFrom = 0.7f;
constexpr float kLowWithoutNeighbours = 0.72f;
constexpr float kHighTo = 0.3f;
constexpr float kAside = 0.2f;

// The longer side of a mark is at most this many times the shorter, and a pixel: a bar laid down
// (a column's ー) is longer.
constexpr float kMostElongated = 2.0f;

bool middle(const Place& place) {
    return place.height >= kMiddleFrom && place.height <= kMiddleTo && place.across &&
           std::abs(*place.across) <= kMiddleAcross;
}

bool commaPlace(const Place& place, bool column) {
    if (!place.across) return place.height >= kLowWithoutNeighbours;
    if (place.height >= kLowFrom) return *place.across <= kAside;
    return column && place.height <= kHighTo && std::abs(*place.across) >= kAside;
}

} // namespace

bool worthMeasuring(const std::u32string& text) {
    return text.find(kComma) != std::u32string::npos || text.find(kDot) != std::u32string::npos;
}

std::optional<Place> placeOf(const std::u32string& text, const Ink::Map& ink, const Cells& cells, std::size_t i) {
    if (cells.size() != text.size() || i >= text.size() || ink.width == 0) return std::nullopt;
    const std::optional<KanaBand::Band> band = KanaBand::charactersBandOf(text, ink, cells);
    if (!band) return std::nullopt;
    const int begin = std::max(0, cells[i].first), end = std::min(ink.width, cells[i].second);
    if (end - begin < 3) return std::nullopt;
    // The pieces wholly inside the cell: a neighbour's stroke its edge cuts through is not the mark.
    std::vector<int> labels;
    const std::vector<Ink::Piece> pieces = Ink::piecesIn(ink, begin, end, Ink::RowSpan{0, ink.height}, labels);
    const Ink::Piece* mark = nullptr;
    const Ink::Piece* second = nullptr;
    for (const Ink::Piece& piece : pieces) {
        if (Ink::runsOut(ink, begin, end, piece)) continue;
        if (mark == nullptr || piece.pixels > mark->pixels) second = mark, mark = &piece;
        else if (second == nullptr || piece.pixels > second->pixels) second = &piece;
    }
    if (mark == nullptr) return std::nullopt;
    if (static_cast<float>(mark->width()) > kLargestMark * band->height ||
        static_cast<float>(mark->height()) > kLargestMark * band->height) {
        return std::nullopt;
    }
    // Two pieces alike (a voicing mark's dots, a broken stroke) are no single mark.
    if (second != nullptr && 2 * second->pixels >= mark->pixels) return std::nullopt;
    const int longer = std::max(mark->width(), mark->height()), shorter = std::min(mark->width(), mark->height());
    if (static_cast<float>(longer) > kMostElongated * static_cast<float>(shorter) + 1.0f) return std::nullopt;
    Place place;
    place.ring = Ink::enclosesPaper(*mark, labels, end - begin);
    place.height = (mark->cy() + 0.5f - band->top) / band->height;
    if (i > 0 && i + 1 < text.size() && KanaBand::fullSize(text[i - 1]) && KanaBand::fullSize(text[i + 1])) {
        const std::optional<std::pair<int, int>> before = KanaBand::inkColumnsIn(ink, cells[i - 1].first, cells[i - 1].second);
        const std::optional<std::pair<int, int>> after = KanaBand::inkColumnsIn(ink, cells[i + 1].first, cells[i + 1].second);
        if (before && after) {
            const float middle = (static_cast<float>(before->second) + static_cast<float>(after->first)) / 2.0f;
            place.across = (static_cast<float>(begin) + mark->cx() - middle) / band->height;
        }
    }
    return place;
}

std::u32string settled(const std::u32string& text, const Ink::Map& ink, const Cells& cells, bool column) {
    if (cells.size() != text.size() || !worthMeasuring(text)) return text;
    std::u32string out = text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != kComma && text[i] != kDot) continue;
        const std::optional<Place> place = placeOf(text, ink, cells, i);
        if (!place) continue;
        BT_DEBUG("Mark {} of \"{}\" stands at {:.2f} across {:.2f} of the line's characters\n", i,
                 UnicodeConvert::detail::utf32ToUtf8(text), place->height, place->across ? *place->across : 9.0f);
        if (text[i] == kComma && middle(*place)) out[i] = kDot;
        else if (text[i] == kDot && commaPlace(*place, column)) out[i] = place->ring ? kStop : kComma;
    }
    return out;
}

} // namespace Velto::OCR::MarkPlace
