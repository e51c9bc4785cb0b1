#include "velto_app/ocr/rules/kana_size/wrapped_kana.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/rules/look_alikes/char_script.h"
#include "velto_app/ocr/rules/kana_size/line_end_kana.h"
#include "velto_app/ocr/rules/kana_size/small_kana_text.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::WrappedKana {

namespace {

using CharScript::Script;
using CharScript::scriptOf;

// Lines of one paragraph are about as high as one another (columns as wide); the next starts
// within this many of its heights of the one before.
constexpr float kLeastSizeRatio = 0.6f;
constexpr float kMostGap = 1.2f;
constexpr float kMostOverlap = 0.3f;
// Where the paragraph's lines start: the first may be indented by an em.
constexpr float kMostStartShift = 1.5f;

// How far `b` stands after `a` in reading order, in `a`'s line sizes; negative where it does not
// carry on from `a`.
float gapAfter(const OCRTextResult& a, const OCRTextResult& b) {
    if (a.vertical != b.vertical || a.box.size() != 4 || b.box.size() != 4) return -1.0f;
    const BoxBounds p = boundsOf(DetectedBox{a.box, 0, 0});
    const BoxBounds n = boundsOf(DetectedBox{b.box, 0, 0});
    // Across the lines: heights of horizontal lines, widths of columns.
    const float ps = a.vertical ? p.width : p.height;
    const float ns = a.vertical ? n.width : n.height;
    const float size = std::max(ps, ns);
    if (size <= 0.0f || std::min(ps, ns) < kLeastSizeRatio * size) return -1.0f;
    const float gap = a.vertical ? p.x - (n.x + n.width) : n.y - (p.y + p.height);
    const float shift = a.vertical ? std::fabs(n.y - p.y) : std::fabs(n.x - p.x);
    if (gap < -kMostOverlap * size || gap > kMostGap * size || shift > kMostStartShift * size) return -1.0f;
    return gap / size + kMostOverlap;
}

// Whether the small kana `small` completes the kana `before` into one sound: ゃ, ゅ and ょ after
// the i row and in loanwords after フ, ヴ, テ and デ (フュ, テュ); the small vowels after any
// full-size kana of their script (ティ, ファ, ウィ, シェ).
bool completes(char32_t before, char32_t small) {
    if (std::u32string_view(U"ゃゅょャュョ").find(small) != std::u32string_view::npos)
        return LineEndKana::kIRow.find(before) != std::u32string_view::npos ||
               std::u32string_view(U"ふゔてでフヴテデ").find(before) != std::u32string_view::npos;
    return scriptOf(before) == scriptOf(small) && !LineEndKana::isSmall(before) && before != U'ー';
}

} // namespace

std::vector<int> linesBefore(const std::vector<OCRTextResult>& lines) {
    std::vector<int> out(lines.size(), -1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        float nearest = 0.0f;
        for (std::size_t j = 0; j < lines.size(); ++j) {
            if (j == i) continue;
            const float gap = gapAfter(lines[j], lines[i]);
            if (gap >= 0.0f && (out[i] < 0 || gap < nearest)) {
                out[i] = static_cast<int>(j);
                nearest = gap;
            }
        }
    }
    return out;
}

std::u32string settled(const std::u32string& before, const std::u32string& text, const LineChoices& choices,
                       const LineDecoder& decoder) {
    if (before.empty() || text.empty() || choices.size() != text.size()) return text;
    const char32_t first = text.front();
    const char32_t small = LineEndKana::twinOf(first);
    if (small == 0 || LineEndKana::isSmall(first) || small == U'っ' || small == U'ッ') return text;
    if (!completes(before.back(), small)) return text;
    if (probabilityOf(choices.front(), small) < SmallKanaText::kLeastWeight) return text;
    const std::u32string across = before + text;
    const float win = decoder.winWith(across, before.size(), small);
    BT_DEBUG("Wrapped kana after \"{}\": {} small {:+.2f} by the text\n", UnicodeConvert::detail::utf32ToUtf8(before),
             UnicodeConvert::detail::utf32ToUtf8(text), win);
    if (win <= SmallKanaText::kTextWin) return text;
    std::u32string out = text;
    out.front() = small;
    return out;
}

void settleAll(std::vector<OCRTextResult>& lines, const std::vector<LineChoices>& choices, const LineDecoder& decoder) {
    if (choices.size() != lines.size()) return;
    const std::vector<int> before = linesBefore(lines);
    // Each line against the line before as it was read, so the order the lines are settled in
    // does not matter.
    std::vector<std::u32string> read;
    for (const OCRTextResult& line : lines) read.push_back(UnicodeConvert::detail::utf8ToUtf32(line.text));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (before[i] < 0) continue;
        const std::u32string settledText = settled(read[static_cast<std::size_t>(before[i])], read[i], choices[i], decoder);
        if (settledText != read[i]) lines[i].text = UnicodeConvert::detail::utf32ToUtf8(settledText);
    }
}

} // namespace Velto::OCR::WrappedKana
