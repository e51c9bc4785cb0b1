#include "velto_app/ocr/rules/kana_size/kana_em.h"

#include <algorithm>
#include <string_view>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/rules/look_alikes/char_script.h"

namespace Velto::OCR::KanaEm {

namespace {

using LineEndKana::Size;

// A kana is measured by its ink's width against the pitch (wide), its height against the band
// (tall) and its top below the band's top (top), both as shares of the band's height. The limits
// lie 0.08 beyond every full-size kana of the studied and tuning faces in sentences at 14-32 px,
// light and dark, unless said otherwise. (A mincho's full-size つ stands as low and short in the
// band as a gothic's large っ, but is wider.)
// っ, ッ and ュ, whose full-size twins stand low: top - wide - tall / 2 at least kLowLeast
// (full-size つ, ツ, ユ: -0.85 at most, a 16 px mincho's つ). Small kana drawn as their twins
// shrunk to 0.82 on the baseline passed it 75-95 in 100 times, at 0.86 20-65, the faces' own 80-99.
constexpr float kLowLeast = -0.76f;
// ゃ, ゅ, ょ and ャ: top - tall - wide / 2 at least kTallWideLeast (full-size よ, や, ゆ, ヤ: -1.13
// at most). In text of a few rows the top and height move by a row; the width keeps them apart.
constexpr float kTallWideLeast = -1.04f;
// In bands of kSureBandRows and more, ゃ, ゅ and ょ also where top - tall is at least kTallLeast
// (full-size よ, や, ゆ there: -0.85 at most, a bold serif's; in the thinner faces -0.89). Under it
// a thin face's ゆ lost its faint top row and stood at -0.76.
constexpr float kTallLeast = -0.81f;
constexpr float kSureBandRows = 16.0f;

using LineEndKana::kIRow;
using LineEndKana::kNoSokuonBefore;

float median(std::vector<float> values) {
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2.0f;
}

} // namespace

// ヨ is left as read: a full-size ヨ stands as narrow and short in the em as a small ョ drawn
// large, and no limit kept clear of every face's passed more than two in three of the faces' own.
bool measures(char32_t c) { return std::u32string_view(U"つよやゆツヤユ").find(c) != std::u32string_view::npos; }

bool smallAllowed(const std::u32string& text, std::size_t at) {
    if (at == 0 || at + 1 >= text.size()) return false;
    if (text[at] == U'つ' || text[at] == U'ツ') {
        const CharScript::Script before = CharScript::scriptOf(text[at - 1]);
        const bool afterWord = before == CharScript::Script::Hiragana || before == CharScript::Script::Kanji ||
                               before == CharScript::Script::Katakana;
        return afterWord && kNoSokuonBefore.find(text[at + 1]) == std::u32string_view::npos;
    }
    return kIRow.find(text[at - 1]) != std::u32string_view::npos;
}

std::optional<Yardstick> yardstickOf(const std::u32string& text, const Ink::Map& ink, const KanaBand::Cells& cells) {
    if (cells.size() != text.size() || text.size() < 3) return std::nullopt;
    const std::optional<KanaBand::Band> band = KanaBand::charactersBandOf(text, ink, cells);
    if (!band || band->height < kLeastBandRows) return std::nullopt;
    // The kanji's cells where the line has enough of them: a page may set its kana
    // proportionally, each in a cell as narrow as its ink, but its kanji stand a full em apart.
    std::vector<float> widths, kanji;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (!KanaBand::fullSize(text[i]) || LineEndKana::twinOf(text[i]) != 0) continue;
        const float width = static_cast<float>(cells[i].second - cells[i].first);
        widths.push_back(width);
        if (CharScript::scriptOf(text[i]) == CharScript::Script::Kanji) kanji.push_back(width);
    }
    if (static_cast<int>(widths.size()) < kLeastPitchCells) return std::nullopt;
    const float pitch = median(static_cast<int>(kanji.size()) >= kLeastPitchCells ? kanji : widths);
    if (pitch <= 0.0f) return std::nullopt;
    return Yardstick{pitch, *band};
}

std::optional<float> smallnessOf(const std::u32string& text, const cv::Mat& line, const Ink::Map& ink,
                                 const KanaBand::Cells& cells, std::size_t at, const Yardstick& em) {
    if (cells.size() != text.size() || at >= text.size() || !measures(text[at]) || !smallAllowed(text, at)) {
        return std::nullopt;
    }
    const std::optional<KanaBand::KanaInk> kana = KanaBand::kanaInkIn(line, ink, cells[at]);
    const std::optional<std::pair<int, int>> columns = KanaBand::inkColumnsIn(ink, cells[at].first, cells[at].second);
    if (!kana || !columns) return std::nullopt;
    // The width of all the ink whose pieces centre in the cell: a thin stroke broken apart
    // leaves the kana's largest piece narrower than the kana.
    const float wide = static_cast<float>(columns->second - columns->first + 1) / em.pitch;
    const float tall = kana->height / em.band.height;
    const float top = (static_cast<float>(kana->top) - em.band.top) / em.band.height;
    BT_DEBUG("Kana {} against the line's em ({:.1f} px, band {:.1f} px): wide {:.2f}, tall {:.2f}, top {:.2f}\n", at,
             em.pitch, em.band.height, wide, tall, top);
    if (LineEndKana::lowPair(text[at])) return top - wide - tall / 2.0f - kLowLeast;
    float smallness = top - tall - wide / 2.0f - kTallWideLeast;
    if (text[at] != U'ヤ' && em.band.height >= kSureBandRows) smallness = std::max(smallness, top - tall - kTallLeast);
    return smallness;
}

Size sizeOf(const std::u32string& text, const cv::Mat& line, const Ink::Map& ink, const KanaBand::Cells& cells,
            std::size_t at, const Yardstick& em) {
    const std::optional<float> smallness = smallnessOf(text, line, ink, cells, at, em);
    return smallness && *smallness >= 0.0f ? Size::Small : Size::Unclear;
}

} // namespace Velto::OCR::KanaEm
