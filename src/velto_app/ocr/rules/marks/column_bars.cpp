#include "velto_app/ocr/rules/marks/column_bars.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/rules/look_alikes/char_script.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::ColumnBars {

namespace {

// The strokes the recogniser gives a standing bar, half-width and full-width. Not !: a column's
// ！ stands after a kana at a sentence's end, and the faint ink can join its dot to its stroke.
constexpr std::u32string_view kStrokes = U"1lI|１ｌＩ｜リ";
// A serif face's bar, its ends swelling, the recogniser also reads as ！ (ニュ！ス): after katakana or
// ー, where the ink over the floor (not the faint ink) is one stroke without a break, it is the bar.
constexpr char32_t kExclamation = U'！';

// Of the band's height: a bar reaches through at least this much of it, is no wider than this, and
// breaks (a thin face's anti-aliased stroke at a small size) by no more than this.
constexpr float kLeastReach = 0.6f;
constexpr float kWidest = 0.22f;
constexpr float kWidestBreak = 0.1f;
// A bar is as wide along its length: a 1's flag or foot, an l's tail, an I's serifs are wider
// than this many times its stroke.
constexpr float kSwell = 2.0f;

bool kana(char32_t c) {
    const CharScript::Script script = CharScript::scriptOf(c);
    return script == CharScript::Script::Hiragana || script == CharScript::Script::Katakana;
}

// A stroke after a kana (the sound ー draws out), and before a kana, a mark or the column's end: a
// number's digit stands before its counter's kanji (1章, 1時, 1杯), the end of a word drawn out
// mostly before a kana.
bool betweenJapanese(const std::u32string& text, std::size_t i) {
    if (kStrokes.find(text[i]) == std::u32string_view::npos || i == 0 || !kana(text[i - 1])) return false;
    if (i + 1 == text.size()) return true;
    const char32_t next = text[i + 1];
    return kana(next) || (CharScript::japanese(next) && CharScript::scriptOf(next) == CharScript::Script::Other &&
                          !(next >= U'０' && next <= U'９'));
}

// A ！ after katakana or ー, where a bar drawing out the sound may have been read.
bool afterKatakana(const std::u32string& text, std::size_t i) {
    if (text[i] != kExclamation || i == 0) return false;
    return text[i - 1] == U'ー' || CharScript::scriptOf(text[i - 1]) == CharScript::Script::Katakana;
}

} // namespace

bool worthMeasuring(const std::u32string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (betweenJapanese(text, i) || afterKatakana(text, i)) return true;
    }
    return false;
}

bool barIn(const Ink::Map& ink, int begin, int end, const KanaBand::Band& band, bool unbroken) {
    begin = std::max(0, begin), end = std::min(ink.width, end);
    if (end - begin < 3 || band.height <= 0.0f) return false;
    // The ink wholly inside the cell: a neighbour's stroke its edge cuts through is not the bar.
    std::vector<int> labels;
    const std::vector<Ink::Piece> pieces = Ink::piecesIn(ink, begin, end, Ink::RowSpan{0, ink.height}, labels);
    std::vector<char> inside(pieces.size() + 1, 0);
    int left = end, right = -1, top = ink.height, bottom = -1;
    for (const Ink::Piece& piece : pieces) {
        if (Ink::runsOut(ink, begin, end, piece)) continue;
        inside[static_cast<std::size_t>(piece.label)] = 1;
        left = std::min(left, piece.left), right = std::max(right, piece.right);
        top = std::min(top, piece.top), bottom = std::max(bottom, piece.bottom);
    }
    if (right < 0) return false;
    const float width = static_cast<float>(right - left + 1), height = static_cast<float>(bottom - top + 1);
    if (width > kWidest * band.height || height < kLeastReach * band.height) return false;
    // Every row of the stroke holds ink but for short breaks, and as wide a run of it.
    const int w = end - begin;
    std::vector<int> spans;
    int gap = 0, widestGap = 0;
    for (int y = top; y <= bottom; ++y) {
        int from = w, to = -1;
        for (int x = left; x <= right; ++x) {
            if (inside[static_cast<std::size_t>(labels[static_cast<std::size_t>(y) * w + x])] == 0) continue;
            from = std::min(from, x), to = std::max(to, x);
        }
        if (to < 0) {
            widestGap = std::max(widestGap, ++gap);
            continue;
        }
        gap = 0;
        spans.push_back(to - from + 1);
    }
    if (static_cast<float>(widestGap) > (unbroken ? 0.0f : kWidestBreak * band.height)) return false;
    std::nth_element(spans.begin(), spans.begin() + static_cast<std::ptrdiff_t>(spans.size() / 2), spans.end());
    const int typical = spans[spans.size() / 2];
    return width <= kSwell * static_cast<float>(typical) + 1.0f;
}

std::u32string settled(const std::u32string& text, const cv::Mat& line, const Ink::Map& ink, const Cells& cells) {
    if (cells.size() != text.size() || !worthMeasuring(text)) return text;
    const std::optional<KanaBand::Band> band = KanaBand::charactersBandOf(text, ink, cells);
    if (!band) return text;
    // A hairline keeps only a few pixels of the full map: the stroke is looked for in the faint one.
    const Ink::Map faint = Ink::faintOf(line);
    std::u32string out = text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool bar = betweenJapanese(text, i) ? barIn(faint, cells[i].first, cells[i].second, *band)
                         : afterKatakana(text, i) && barIn(ink, cells[i].first, cells[i].second, *band, true);
        if (!bar) continue;
        out[i] = U'ー';
        BT_DEBUG("Stroke {} of column \"{}\" is a bar: ー\n", i, UnicodeConvert::detail::utf32ToUtf8(text));
    }
    return out;
}

} // namespace Velto::OCR::ColumnBars
