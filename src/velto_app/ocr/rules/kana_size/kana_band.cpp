#include "velto_app/ocr/rules/kana_size/kana_band.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "brisktrace/brisktrace.h"

#include "velto_app/ocr/rules/look_alikes/char_script.h"

namespace Velto::OCR::KanaBand {

namespace {

using LineEndKana::Size;

// Lowness is top - kWidthWeight * width, as shares of the band's height. The limits lie 0.02 beyond
// the highest full-size kana and the lowest small one of each kind of pair of the tuning faces at
// 16-32 px, drawn in sentences and measured in their cells (against the line's whole height the
// two kinds overlapped by 0.04-0.07); a hand-lettered full-size ア at 18 px stood at -0.05.
constexpr float kWidthWeight = 0.25f;
struct Limits {
    float small; // at least: small
    float full;  // at most: full-size
};
constexpr Limits kLowPair{0.02f, -0.04f};
constexpr Limits kFillingPair{-0.03f, -0.19f};
// The full-size kana that reach the band's top in every tuning face (あ, お, や, ゆ, よ, わ and オ)
// stood at -0.16 and below in sentences drawn and cut at their cells, a 28 px よ in the cell the
// recogniser gave it at -0.13; their small twins drawn as the full-size ones shrunk to 0.82, larger
// than those faces draw them, from -0.14 up, most above -0.08. (Short full-size kana of the other
// pairs, い and イ, stood at -0.08.)
constexpr Limits kTallPair{-0.08f, -0.19f};
// Ink wider than this many band heights took in some of a neighbour, whose height says nothing.
constexpr float kWidest = 1.3f;
// Against another kana of its pair in the line, a kana is the smaller twin where its ink is at
// most kShorter of the other's height and kLeastRowsShorter rows shorter, their feet within
// kFootSlack of the other's height (both stand on the baseline). The same kana drawn twice in a
// line, cut at the recogniser's cells, differed by 1.4 rows at most in the tuning faces at 16-28 px
// (a stroke broken apart, its foot off the baseline, aside); a small kana drawn as its twin shrunk
// to 0.78-0.82, as some faces draw them, stood 1.6 rows and more apart from 18 px text up.
constexpr float kShorter = 0.88f;
// A full-size つ is half as wide again as it is high; ink wider than this took in a neighbour.
constexpr float kWidestForHeight = 1.8f;
constexpr float kLeastRowsShorter = 1.5f;
constexpr float kFootSlack = 0.15f;
// A neighbour's stroke taken in by a cell reaches this close to the cell's edge (its columns).
constexpr int kEdgeColumns = 1;
// The share of a cell's width at either side where its kana's main piece is not looked for first.
constexpr float kCellSide = 1.0f / 6.0f;

struct Rows {
    int first = -1;
    int last = -1;
    int left = -1; // the first of the ink's columns
    int width = 0; // of the ink's columns
};

// The rows and width of all ink in columns [begin, end).
Rows allInkIn(const Ink::Map& ink, int begin, int end) {
    Rows out;
    int left = -1, right = -1;
    for (int y = 0; y < ink.height; ++y) {
        const std::uint8_t* row = ink.row(y);
        for (int x = begin; x < end; ++x) {
            if (row[x] == 0) continue;
            if (out.first < 0) out.first = y;
            out.last = y;
            if (left < 0 || x < left) left = x;
            right = std::max(right, x);
        }
    }
    out.left = left;
    out.width = left < 0 ? 0 : right - left + 1;
    return out;
}

// The pieces of ink around columns [begin, end), found in a cell's width to either side, in the
// map's columns.
std::vector<Ink::Piece> piecesAround(const Ink::Map& ink, int begin, int end) {
    const int from = std::max(0, 2 * begin - end), to = std::min(ink.width, 2 * end - begin);
    std::vector<int> labels;
    std::vector<Ink::Piece> pieces = Ink::piecesIn(ink, from, to, Ink::RowSpan{0, ink.height}, labels);
    for (Ink::Piece& piece : pieces) piece.left += from, piece.right += from;
    return pieces;
}

bool middleWithin(const Ink::Piece& piece, float left, float right) { return piece.cx() >= left && piece.cx() <= right; }

// The rows and width of `pieces` whose middles lie in [left, right].
Rows rowsOf(const std::vector<Ink::Piece>& pieces, float left, float right) {
    Rows out;
    int last = -1;
    for (const Ink::Piece& piece : pieces) {
        if (!middleWithin(piece, left, right)) continue;
        out.first = out.first < 0 ? piece.top : std::min(out.first, piece.top);
        out.last = std::max(out.last, piece.bottom);
        out.left = out.left < 0 ? piece.left : std::min(out.left, piece.left);
        last = std::max(last, piece.right);
    }
    out.width = out.left < 0 ? 0 : last - out.left + 1;
    return out;
}

// The rows and width of the character in columns [begin, end): the pieces of ink whose middles
// lie in them, so that a neighbour's stroke reaching into the cell (the bar of 行 over the っ after
// it) does not raise its top. Where none does, all the ink in the columns.
Rows inkIn(const Ink::Map& ink, int begin, int end) {
    begin = std::max(0, begin);
    end = std::min(ink.width, end);
    if (begin >= end) return {};
    const Rows out = rowsOf(piecesAround(ink, begin, end), static_cast<float>(begin), static_cast<float>(end) - 0.5f);
    return out.first < 0 ? allInkIn(ink, begin, end) : out;
}

// The same for one kana measured against another of its pair: the piece with the most ink whose
// middle lies in the cell, with the pieces whose middles lie above or below it (the tick of ょ), so
// that a neighbour's stroke standing in the cell (the right stroke of り before ょ) stays out.
Rows kanaIn(const Ink::Map& ink, int begin, int end) {
    begin = std::max(0, begin);
    end = std::min(ink.width, end);
    if (begin >= end) return {};
    const std::vector<Ink::Piece> pieces = piecesAround(ink, begin, end);
    const auto largestWithin = [&](float left, float right) {
        const Ink::Piece* out = nullptr;
        for (const Ink::Piece& piece : pieces) {
            if (!middleWithin(piece, left, right)) continue;
            if (out == nullptr || piece.pixels > out->pixels) out = &piece;
        }
        return out;
    };
    // First in the cell's middle: a loosely cut cell holds a neighbour's long stroke at its edge
    // (懐's 忄 beside ゃ), which may outweigh a thin kana's pieces.
    const float side = static_cast<float>(end - begin) * kCellSide;
    const Ink::Piece* main = largestWithin(static_cast<float>(begin) + side, static_cast<float>(end) - 0.5f - side);
    if (main == nullptr) main = largestWithin(static_cast<float>(begin), static_cast<float>(end) - 0.5f);
    if (main == nullptr) return {};
    return rowsOf(pieces, static_cast<float>(main->left), static_cast<float>(main->right));
}

// The height of the character whose ink is `rows`, to a fraction of a row: from the first row to
// the last where its strongest ink in the character's columns is at least half the character's
// strongest, with the rows beyond counted by their share of that. Thresholded ink gains or loses
// an edge row wherever the crop's resampling leaves one near the threshold (the same っ twice in a
// line measured 11 and 13 rows).
float heightOf(const cv::Mat& line, const Ink::Map& ink, const Rows& rows) {
    const int channels = line.channels();
    const int top = std::max(0, rows.first - 1), bottom = std::min(ink.height - 1, rows.last + 1);
    std::vector<float> strongest(static_cast<std::size_t>(bottom - top + 1), 0.0f);
    for (int y = top; y <= bottom; ++y) {
        const std::uint8_t* row = line.ptr<std::uint8_t>(y);
        int most = 0;
        for (int x = rows.left; x < rows.left + rows.width; ++x) {
            most = std::max(most, std::abs(Ink::brightness(row + x * channels, channels) - ink.background));
        }
        strongest[static_cast<std::size_t>(y - top)] = static_cast<float>(most);
    }
    const float peak = *std::max_element(strongest.begin(), strongest.end());
    if (peak <= 0.0f) return 0.0f;
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(strongest.size()); ++i) {
        if (strongest[static_cast<std::size_t>(i)] < 0.5f * peak) continue;
        if (first < 0) first = i;
        last = i;
    }
    const auto share = [&](int i) {
        return i < 0 || i >= static_cast<int>(strongest.size()) ? 0.0f : strongest[static_cast<std::size_t>(i)] / peak;
    };
    return static_cast<float>(last - first + 1) + share(first - 1) + share(last + 1);
}

// Whether the kana's pieces `rows` (kanaIn) reach as high and as low as all the pieces in its
// cell, a row either way: where they do not, a neighbour's stroke stands in the cell or the kana's
// thin strokes broke apart (a 16 px よ of a thin face measured half its height), and which of them
// is the kana's the cell does not say. A piece at the cell's edge, apart from the kana's columns
// by paper and farther from the cell's middle than the kana, is a neighbour's stroke the cell took
// in (に's first stroke beside a proportionally set ょ): it does not count. Where the kana's pieces
// are the ones off the middle (a neighbour's tall stroke taken for the kana), the cell stays unclear.
bool plain(const Rows& rows, const Ink::Map& ink, const std::pair<int, int>& cell) {
    if (rows.first < 0) return false;
    const int begin = std::max(0, cell.first), end = std::min(ink.width, cell.second);
    std::vector<Ink::Piece> pieces = piecesAround(ink, begin, end);
    const int kanaLeft = rows.left, kanaRight = rows.left + rows.width - 1;
    const float middle = static_cast<float>(begin + end - 1) / 2.0f;
    const float kanaOff = std::abs(static_cast<float>(kanaLeft + kanaRight) / 2.0f - middle);
    const auto neighbours = [&](const Ink::Piece& piece) {
        const bool atEdge = piece.left <= begin + kEdgeColumns || piece.right >= end - 1 - kEdgeColumns;
        const bool apart = piece.right < kanaLeft - 1 || piece.left > kanaRight + 1;
        return atEdge && apart && std::abs(piece.cx() - middle) > kanaOff;
    };
    std::erase_if(pieces, neighbours);
    Rows all = rowsOf(pieces, static_cast<float>(begin), static_cast<float>(end) - 0.5f);
    if (all.first < 0) all = allInkIn(ink, begin, end);
    return std::abs(all.first - rows.first) <= 1 && std::abs(all.last - rows.last) <= 1;
}

float median(std::vector<int> values) {
    const std::size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half), values.end());
    const float upper = static_cast<float>(values[half]);
    if (values.size() % 2 == 1) return upper;
    const float lower = static_cast<float>(*std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half)));
    return (lower + upper) / 2.0f;
}

// The band of the characters `counted` takes: the median top and foot of their ink; none where
// fewer than `least` have ink or the band is under `leastHeight` rows.
template <class Counted>
std::optional<Band> medianBandOf(const std::u32string& text, const Ink::Map& ink, const Cells& cells, Counted counted,
                                 int least, float leastHeight) {
    std::vector<int> tops, bottoms;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!counted(i)) continue;
        const Rows rows = inkIn(ink, cells[i].first, cells[i].second);
        if (rows.first < 0) continue;
        tops.push_back(rows.first);
        bottoms.push_back(rows.last);
    }
    if (static_cast<int>(tops.size()) < least) return std::nullopt;
    const float top = median(tops);
    const float height = median(bottoms) - top + 1.0f;
    if (height < leastHeight) return std::nullopt;
    return Band{top, height};
}

} // namespace

std::optional<Band> bandOf(const std::u32string& text, const Ink::Map& ink, const Cells& cells, std::size_t except) {
    if (cells.size() != text.size() || Ink::inkRows(ink).height < kLeastLineRows) return std::nullopt;
    const auto plainKana = [&](std::size_t i) {
        const CharScript::Script script = CharScript::scriptOf(text[i]);
        if (i == except || text[i] == U'ー' || LineEndKana::twinOf(text[i]) != 0) return false;
        return script == CharScript::Script::Hiragana || script == CharScript::Script::Katakana;
    };
    return medianBandOf(text, ink, cells, plainKana, kLeastKana, 1.0f);
}

bool fullSize(char32_t c) {
    const CharScript::Script script = CharScript::scriptOf(c);
    if (script == CharScript::Script::Kanji) return true;
    const bool kana = script == CharScript::Script::Hiragana || script == CharScript::Script::Katakana;
    return kana && c != U'ー' && !LineEndKana::isSmall(c);
}

std::optional<std::pair<int, int>> inkColumnsIn(const Ink::Map& ink, int begin, int end) {
    const Rows rows = inkIn(ink, begin, end);
    if (rows.first < 0) return std::nullopt;
    return std::make_pair(rows.left, rows.left + rows.width - 1);
}

std::optional<Band> charactersBandOf(const std::u32string& text, const Ink::Map& ink, const Cells& cells) {
    if (cells.size() != text.size()) return std::nullopt;
    return medianBandOf(text, ink, cells, [&](std::size_t i) { return fullSize(text[i]); }, kLeastCharacters,
                        kLeastBandRows);
}

std::optional<float> lownessIn(const Ink::Map& ink, int begin, int end, const Band& band) {
    const Rows rows = inkIn(ink, begin, end);
    if (rows.first < 0 || band.height <= 0.0f || static_cast<float>(rows.width) > kWidest * band.height) {
        return std::nullopt;
    }
    return (static_cast<float>(rows.first) - band.top - kWidthWeight * static_cast<float>(rows.width)) / band.height;
}

Size sizeAgainstTwins(const std::u32string& text, const cv::Mat& line, const Ink::Map& ink, const Cells& cells,
                      std::size_t at) {
    if (cells.size() != text.size() || at >= text.size() || line.cols != ink.width || line.rows != ink.height ||
        Ink::inkRows(ink).height < kLeastLineRows) {
        return Size::Unclear;
    }
    const char32_t pair = LineEndKana::isSmall(text[at]) ? LineEndKana::twinOf(text[at]) : text[at];
    if (LineEndKana::twinOf(pair) == 0) return Size::Unclear;
    const Rows own = kanaIn(ink, cells[at].first, cells[at].second);
    if (!plain(own, ink, cells[at])) return Size::Unclear;
    const float ownHeight = heightOf(line, ink, own);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == at || (text[i] != pair && LineEndKana::twinOf(text[i]) != pair)) continue;
        const Rows other = kanaIn(ink, cells[i].first, cells[i].second);
        if (!plain(other, ink, cells[i])) continue;
        const float otherHeight = heightOf(line, ink, other);
        BT_DEBUG("Kana {} ({:.2f} rows high) against kana {} of its pair ({:.2f} rows), feet {} and {}\n", at, ownHeight, i,
                 otherHeight, own.last, other.last);
        // Ink of two characters' width, or feet apart, is no kana standing on the line.
        if (static_cast<float>(std::max(own.width, other.width)) > kWidestForHeight * otherHeight) continue;
        if (static_cast<float>(std::abs(own.last - other.last)) > kFootSlack * otherHeight) continue;
        if (otherHeight - ownHeight >= kLeastRowsShorter && ownHeight <= kShorter * otherHeight) return Size::Small;
    }
    return Size::Unclear;
}

std::optional<KanaInk> kanaInkIn(const cv::Mat& line, const Ink::Map& ink, const std::pair<int, int>& cell) {
    if (line.cols != ink.width || line.rows != ink.height) return std::nullopt;
    const Rows rows = kanaIn(ink, cell.first, cell.second);
    if (!plain(rows, ink, cell)) return std::nullopt;
    return KanaInk{rows.first, rows.last, rows.width, heightOf(line, ink, rows)};
}

Size sizeOf(float lowness, char32_t read) {
    const bool tall = std::u32string_view(U"あぁおぉやゃゆゅよょわゎオォ").find(read) != std::u32string_view::npos;
    const Limits& limits = LineEndKana::lowPair(read) ? kLowPair : tall ? kTallPair : kFillingPair;
    if (lowness >= limits.small) return Size::Small;
    if (lowness <= limits.full) return Size::Full;
    return Size::Unclear;
}

} // namespace Velto::OCR::KanaBand
