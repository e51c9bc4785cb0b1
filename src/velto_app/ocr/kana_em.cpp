#include "velto_app/ocr/kana_em.h"

#include <algorithm>
#include <string_view>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/char_script.h"

namespace Velto::OCR::KanaEm {

namespace {

using LineEndKana::Size;

// A kana is measured by its ink's width against the pitch (wide), its height against the band
// (tall) and its top below the band's top (top), both as shares of the band's height. The limits
// lie 0.08 beyond every full-size つ, よ, や and ゆ of the studied faces in sentences at 18-32 px,
// light and dark. Small kana drawn as their twins shrunk to 0.82 on the baseline passed them 93
// in 100 times (っ) and 99 (ゃ, ゅ, ょ), at 0.86 66 and 87, the faces' own 99. (A mincho's
// full-size つ stands as low and short in the band as a gothic's large っ, but is wider.)
// っ: top - wide - tall / 2 at least kLowLeast (full-size つ: -0.86 at most).
constexpr float kLowLeast = -0.78f;
// ゃ, ゅ, ょ: top - tall at least kTallLeast (full-size よ, や, ゆ: -0.89 at most).
constexpr float kTallLeast = -0.81f;

constexpr std::u32string_view kIRow = U"きぎしじちぢにひびぴみり";
constexpr std::u32string_view kNoSokuonBefore = U"あいうえおんぁぃぅぇぉっゃゅょゎー";

float median(std::vector<float> values) {
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2.0f;
}

// Whether the kana around `at` allow its small twin.
bool smallAllowed(const std::u32string& text, std::size_t at) {
    if (at == 0 || at + 1 >= text.size()) return false;
    if (text[at] == U'つ') {
        const CharScript::Script before = CharScript::scriptOf(text[at - 1]);
        const bool afterWord = before == CharScript::Script::Hiragana || before == CharScript::Script::Kanji ||
                               before == CharScript::Script::Katakana;
        return afterWord && kNoSokuonBefore.find(text[at + 1]) == std::u32string_view::npos;
    }
    return kIRow.find(text[at - 1]) != std::u32string_view::npos;
}

} // namespace

bool measures(char32_t c) { return std::u32string_view(U"つよやゆ").find(c) != std::u32string_view::npos; }

std::optional<Yardstick> yardstickOf(const std::u32string& text, const Ink::Map& ink, const KanaBand::Cells& cells) {
    if (cells.size() != text.size() || text.size() < 3) return std::nullopt;
    const std::optional<KanaBand::Band> band = KanaBand::charactersBandOf(text, ink, cells);
    if (!band || band->height < kLeastBandRows) return std::nullopt;
    std::vector<float> widths;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (!KanaBand::fullSize(text[i]) || LineEndKana::twinOf(text[i]) != 0) continue;
        widths.push_back(static_cast<float>(cells[i].second - cells[i].first));
    }
    if (static_cast<int>(widths.size()) < kLeastPitchCells) return std::nullopt;
    const float pitch = median(widths);
    if (pitch <= 0.0f) return std::nullopt;
    return Yardstick{pitch, *band};
}

Size sizeOf(const std::u32string& text, const cv::Mat& line, const Ink::Map& ink, const KanaBand::Cells& cells,
            std::size_t at, const Yardstick& em) {
    if (cells.size() != text.size() || at >= text.size() || !measures(text[at]) || !smallAllowed(text, at)) {
        return Size::Unclear;
    }
    const std::optional<KanaBand::KanaInk> kana = KanaBand::kanaInkIn(line, ink, cells[at]);
    const std::optional<std::pair<int, int>> columns = KanaBand::inkColumnsIn(ink, cells[at].first, cells[at].second);
    if (!kana || !columns) return Size::Unclear;
    // The width of all the ink whose pieces centre in the cell: a thin stroke broken apart
    // leaves the kana's largest piece narrower than the kana.
    const float wide = static_cast<float>(columns->second - columns->first + 1) / em.pitch;
    const float tall = kana->height / em.band.height;
    const float top = (static_cast<float>(kana->top) - em.band.top) / em.band.height;
    BT_DEBUG("Kana {} against the line's em ({:.1f} px, band {:.1f} px): wide {:.2f}, tall {:.2f}, top {:.2f}\n", at,
             em.pitch, em.band.height, wide, tall, top);
    const bool small = text[at] == U'つ' ? top - wide - tall / 2.0f >= kLowLeast : top - tall >= kTallLeast;
    return small ? Size::Small : Size::Unclear;
}

} // namespace Velto::OCR::KanaEm
