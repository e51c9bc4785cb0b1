#include "velto_app/ocr/rules/kana_size/inner_kana.h"

#include <optional>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/rules/kana_size/kana_band.h"
#include "velto_app/ocr/rules/kana_size/kana_em.h"
#include "velto_app/ocr/rules/kana_size/line_end_kana.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::InnerKana {

namespace {

using LineEndKana::Size;

// A kana between the line's ends whose other-sized twin the recogniser weighed too.
bool weighedBoth(const std::u32string& text, const LineChoices& choices, std::size_t i) {
    if (i == 0 || i + 1 >= text.size()) return false;
    const char32_t twin = LineEndKana::twinOf(text[i]);
    return twin != 0 && probabilityOf(choices[i], twin) > 0.0f;
}

// Against the line's other kana where it has enough of them: there a kana is small only by that
// measure (against the line's height a serif's full-size つ stands as low as a gothic's small っ),
// and full-size by either. Without them, against the line's height.
Size sizeInCell(const std::u32string& text, const Ink::Map& ink, const Cells& cells, std::size_t i) {
    const auto [begin, end] = cells[i];
    const Size byHeight = LineEndKana::sizeWithin(ink, begin, end, text[i]);
    const std::optional<KanaBand::Band> band = KanaBand::bandOf(text, ink, cells, i);
    if (!band) return byHeight;
    const std::optional<float> lowness = KanaBand::lownessIn(ink, begin, end, *band);
    if (!lowness) return Size::Unclear;
    BT_DEBUG("Kana {} against the line's kana ({:.1f} px high): lowness {:.3f}\n", i, band->height, *lowness);
    const Size byKana = KanaBand::sizeOf(*lowness, text[i]);
    if (byKana != Size::Unclear) return byKana;
    return byHeight == Size::Full ? Size::Full : Size::Unclear;
}

// The full-size kana of a pair (つ for っ and つ), or 0.
char32_t pairOf(char32_t c) {
    if (LineEndKana::isSmall(c)) return LineEndKana::twinOf(c);
    return LineEndKana::twinOf(c) != 0 ? c : 0;
}

// A kana between the line's ends with another of its pair elsewhere in the line.
bool hasTwinInLine(const std::u32string& text, std::size_t i) {
    if (i == 0 || i + 1 >= text.size()) return false;
    const char32_t pair = pairOf(text[i]);
    if (pair == 0) return false;
    for (std::size_t j = 0; j < text.size(); ++j) {
        if (j != i && pairOf(text[j]) == pair) return true;
    }
    return false;
}

// A full-size kana between the line's ends that the line's em may find small.
bool measuredByEm(const std::u32string& text, std::size_t i) {
    return i > 0 && i + 1 < text.size() && KanaEm::measures(text[i]);
}

} // namespace

bool worthMeasuring(const std::u32string& text, const LineChoices& choices) {
    if (choices.size() != text.size()) return false;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (weighedBoth(text, choices, i) || hasTwinInLine(text, i) || measuredByEm(text, i)) return true;
    }
    return false;
}

std::u32string settled(const std::u32string& text, const LineChoices& choices, const cv::Mat& line,
                       const Ink::Map& ink, const Cells& cells) {
    if (cells.size() != text.size() || !worthMeasuring(text, choices)) return text;
    std::u32string out = text;
    std::optional<std::optional<KanaEm::Yardstick>> em; // measured for the first kana that needs it
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        // Against the line's other kana of its pair the picture is clearest: a kana clearly
        // shorter than one of them is small, whatever the recogniser weighed (a face whose っ is
        // nearly as large as its つ has it read つ surely). Then the line's em; otherwise only a
        // kana whose twin the recogniser weighed too is measured, against the line's band.
        Size size = hasTwinInLine(text, i) ? KanaBand::sizeAgainstTwins(text, line, ink, cells, i) : Size::Unclear;
        // Most lines hold no other kana of the pair: a full-size one is measured against the
        // line's em, which finds it small where it stands clear of every face's full-size twin.
        if (size == Size::Unclear && measuredByEm(text, i)) {
            if (!em) em = KanaEm::yardstickOf(text, ink, cells);
            if (*em) size = KanaEm::sizeOf(text, line, ink, cells, i, **em);
        }
        if (size == Size::Unclear) {
            if (!weighedBoth(text, choices, i)) continue;
            size = sizeInCell(text, ink, cells, i);
        }
        const bool small = LineEndKana::isSmall(text[i]);
        if (size == Size::Unclear || (size == Size::Small) == small) continue;
        out[i] = LineEndKana::twinOf(text[i]);
        BT_DEBUG("Kana {} of \"{}\" read {}, its picture {}\n", i, UnicodeConvert::detail::utf32ToUtf8(text),
                 UnicodeConvert::detail::utf32ToUtf8(std::u32string(1, text[i])), small ? "full-size" : "small");
    }
    return out;
}

} // namespace Velto::OCR::InnerKana
