#include "velto_app/ocr/rules/kana_size/small_kana_text.h"

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/rules/kana_size/line_end_kana.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::SmallKanaText {

bool unsure(char32_t read, std::optional<float> smallness, const std::vector<CharChoice>& choices) {
    const char32_t twin = LineEndKana::twinOf(read);
    // The recogniser's own doubt first: a kana whose twin it never weighed is as drawn, however
    // much likelier the text finds the twin (待つ時 beside the many 待って).
    if (twin == 0 || probabilityOf(choices, twin) < kLeastWeight) return false;
    if (!smallness) return true;
    // A full-size kana just short of the em rule's limit, or past it where another measure of the
    // picture made it full-size (against the line's kana, a neighbour's stroke in its cell); a
    // small one short of standing clear past it.
    return LineEndKana::isSmall(read) ? *smallness < kUnsureBand : *smallness >= -kUnsureBand;
}

std::u32string settled(const std::u32string& text, const std::vector<std::size_t>& doubtful,
                       const LineDecoder& decoder) {
    std::u32string out = text;
    for (const std::size_t at : doubtful) {
        if (at >= out.size()) continue;
        const char32_t twin = LineEndKana::twinOf(out[at]);
        if (twin == 0) continue;
        // Kana settled before stand as the context of later ones (いつしよ).
        const float win = decoder.winWith(out, at, twin);
        BT_DEBUG("Kana {} of \"{}\": its twin {:+.2f} by the text\n", at, UnicodeConvert::detail::utf32ToUtf8(out), win);
        if (win > kTextWin) out[at] = twin;
    }
    return out;
}

} // namespace Velto::OCR::SmallKanaText
