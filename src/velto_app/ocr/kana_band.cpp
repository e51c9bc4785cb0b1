#include "velto_app/ocr/kana_band.h"

#include <algorithm>

#include "velto_app/ocr/char_script.h"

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
// Ink wider than this many band heights took in some of a neighbour, whose height says nothing.
constexpr float kWidest = 1.3f;

struct Rows {
    int first = -1;
    int last = -1;
    int width = 0; // of the ink's columns
    int left = 0;  // the first of them
};

// The rows and width of the ink in columns [begin, end).
Rows inkIn(const Ink::Map& ink, int begin, int end) {
    Rows out;
    begin = std::max(0, begin);
    end = std::min(ink.width, end);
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
    out.width = left < 0 ? 0 : right - left + 1;
    out.left = std::max(0, left);
    return out;
}

float median(std::vector<int> values) {
    const std::size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half), values.end());
    const float upper = static_cast<float>(values[half]);
    if (values.size() % 2 == 1) return upper;
    const float lower = static_cast<float>(*std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half)));
    return (lower + upper) / 2.0f;
}

} // namespace

std::optional<Band> bandOf(const std::u32string& text, const Ink::Map& ink, const Cells& cells, std::size_t except) {
    if (cells.size() != text.size() || Ink::inkRows(ink).height < kLeastLineRows) return std::nullopt;
    std::vector<int> tops, bottoms;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const CharScript::Script script = CharScript::scriptOf(text[i]);
        if (i == except || text[i] == U'ー' || LineEndKana::twinOf(text[i]) != 0) continue;
        if (script != CharScript::Script::Hiragana && script != CharScript::Script::Katakana) continue;
        const Rows rows = inkIn(ink, cells[i].first, cells[i].second);
        if (rows.first < 0) continue;
        tops.push_back(rows.first);
        bottoms.push_back(rows.last);
    }
    if (static_cast<int>(tops.size()) < kLeastKana) return std::nullopt;
    const float top = median(tops);
    const float height = median(bottoms) - top + 1.0f;
    if (height < 1.0f) return std::nullopt;
    return Band{top, height};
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
    std::vector<int> tops, bottoms;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!fullSize(text[i])) continue;
        const Rows rows = inkIn(ink, cells[i].first, cells[i].second);
        if (rows.first < 0) continue;
        tops.push_back(rows.first);
        bottoms.push_back(rows.last);
    }
    if (static_cast<int>(tops.size()) < kLeastCharacters) return std::nullopt;
    const float top = median(tops);
    const float height = median(bottoms) - top + 1.0f;
    if (height < kLeastBandRows) return std::nullopt;
    return Band{top, height};
}

std::optional<float> lownessIn(const Ink::Map& ink, int begin, int end, const Band& band) {
    const Rows rows = inkIn(ink, begin, end);
    if (rows.first < 0 || band.height <= 0.0f || static_cast<float>(rows.width) > kWidest * band.height) {
        return std::nullopt;
    }
    return (static_cast<float>(rows.first) - band.top - kWidthWeight * static_cast<float>(rows.width)) / band.height;
}

Size sizeOf(float lowness, char32_t read) {
    const Limits& limits = LineEndKana::lowPair(read) ? kLowPair : kFillingPair;
    if (lowness >= limits.small) return Size::Small;
    if (lowness <= limits.full) return Size::Full;
    return Size::Unclear;
}

} // namespace Velto::OCR::KanaBand
