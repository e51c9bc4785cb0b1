#include "velto_app/ocr/rules/kana_size/spread_kana.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/rules/look_alikes/char_script.h"
#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/rules/kana_size/kana_band.h"
#include "velto_app/ocr/rules/kana_size/kana_em.h"
#include "velto_app/ocr/rules/kana_size/line_end_kana.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::SpreadKana {

namespace {

using CharScript::Script;

bool among(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

using LineEndKana::kIRow;
using LineEndKana::kNoSokuonBefore;

bool word(char32_t c) {
    const Script script = CharScript::scriptOf(c);
    return script == Script::Hiragana || script == Script::Katakana || script == Script::Kanji;
}

// Whether the full-size kana at `i` stands where its small twin is common: つ between a word's
// character and a consonant's kana, よ, や and ゆ after the i row, and the katakana vowels after
// the kana loanwords pair them with (ファ, ティ, トゥ, シェ, ウォ).
bool smallCommonAt(const std::u32string& text, std::size_t i) {
    const char32_t c = text[i], before = text[i - 1], after = text[i + 1];
    if (c == U'つ' || c == U'ツ') return word(before) && word(after) && !among(kNoSokuonBefore, after);
    if (among(U"よやゆヨヤ", c)) return among(kIRow, before);
    switch (c) {
    case U'ユ': return among(kIRow, before) || among(U"フヴテデ", before);
    case U'ア': return among(U"フヴ", before);
    case U'イ': return among(U"テデフウヴ", before);
    case U'ウ': return among(U"トド", before);
    case U'エ': return among(U"シジチウフヴ", before);
    case U'オ': return among(U"フウヴ", before);
    default: return false;
    }
}

int median(std::vector<int> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The median width of the cells of the line's kanji between its ends; none where it has too few.
std::optional<int> kanjiPitch(const std::u32string& text, const Cells& cells) {
    std::vector<int> kanji;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (CharScript::scriptOf(text[i]) == Script::Kanji) kanji.push_back(cells[i].second - cells[i].first);
    }
    if (static_cast<int>(kanji.size()) < kLeastKanji) return std::nullopt;
    const int pitch = median(kanji);
    return pitch > 0 ? std::optional<int>(pitch) : std::nullopt;
}

// Whether the kana at `i` shows itself full-size against the line's em: its top near the band's
// top (a hand-lettered つ), or a つ's ink as wide as a full-size one's (a mincho's つ stands as
// low and short as a gothic's large っ, but wider).
bool fullInPicture(const std::u32string& text, const cv::Mat& line, const Ink::Map& ink, const Cells& cells,
                   std::size_t i, const KanaEm::Yardstick& em, int pitch) {
    const std::optional<KanaBand::KanaInk> kana = KanaBand::kanaInkIn(line, ink, cells[i]);
    const std::optional<std::pair<int, int>> columns = KanaBand::inkColumnsIn(ink, cells[i].first, cells[i].second);
    if (!kana || !columns) return true;
    const float top = (static_cast<float>(kana->top) - em.band.top) / em.band.height;
    const bool tsu = text[i] == U'つ' || text[i] == U'ツ';
    const float wide = static_cast<float>(columns->second - columns->first + 1) / static_cast<float>(pitch);
    BT_DEBUG("Spread kana: kana {} top {:.2f} of the band, {:.2f} of the pitch wide\n", i, top, wide);
    if (top < (LineEndKana::lowPair(text[i]) ? kLeastLowTop : kLeastTop)) return true;
    return tsu && wide >= kWidestSmallTsu;
}

// The kana the spread reading may make small: those whose small twin is common there, in a cell
// clearly narrower than the kanji's, that the picture does not show full-size.
std::vector<std::size_t> narrowCandidates(const std::u32string& text, const cv::Mat& line, const Cells& cells, int pitch) {
    std::vector<std::size_t> out;
    std::optional<Ink::Map> ink; // mapped for the first kana that needs it
    std::optional<KanaEm::Yardstick> em;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (!smallCommonAt(text, i)) continue;
        const int width = cells[i].second - cells[i].first;
        BT_DEBUG("Spread kana: kana {} in a cell {} px wide, the kanji's {} px\n", i, width, pitch);
        if (static_cast<float>(width) >= kNarrowKana * static_cast<float>(pitch)) continue;
        if (!ink) {
            ink = Ink::mapOf(line);
            em = KanaEm::yardstickOf(text, *ink, cells);
        }
        if (!em || fullInPicture(text, line, *ink, cells, i, *em, pitch)) continue;
        out.push_back(i);
    }
    return out;
}

} // namespace

bool worthMeasuring(const std::u32string& text) {
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (smallCommonAt(text, i)) return true;
    }
    return false;
}

cv::Mat spread(const cv::Mat& line, const Cells& cells, int pitch) {
    if (line.empty() || line.type() != CV_8UC3 || cells.empty() || pitch <= 0) return {};
    const cv::Vec3b paper = line.at<cv::Vec3b>(0, 0);
    const cv::Scalar fill(paper[0], paper[1], paper[2]);
    std::vector<cv::Mat> parts;
    const auto blank = [&](int width) {
        if (width > 0) parts.emplace_back(line.rows, width, CV_8UC3, fill);
    };
    int from = 0; // the line's columns taken so far
    for (const auto& [first, last] : cells) {
        const int begin = std::clamp(std::max(first, from), 0, line.cols);
        const int end = std::clamp(last, begin, line.cols);
        // Before the first cell the line's margin as it stands; columns between cells stay too.
        if (begin > from) parts.push_back(line.colRange(from, begin));
        const int room = std::max(0, pitch - (end - begin));
        blank(room / 2);
        if (end > begin) parts.push_back(line.colRange(begin, end));
        blank(room - room / 2);
        from = std::max(from, end);
    }
    if (from < line.cols) parts.push_back(line.colRange(from, line.cols));
    cv::Mat out;
    cv::hconcat(parts, out);
    return out;
}

std::u32string settled(const std::u32string& text, const cv::Mat& line, const Cells& cells, const Reader& read) {
    if (!read || cells.size() != text.size() || !worthMeasuring(text)) return text;
    const std::optional<int> pitch = kanjiPitch(text, cells);
    if (!pitch) return text;
    const std::vector<std::size_t> candidates = narrowCandidates(text, line, cells, *pitch);
    if (candidates.empty()) return text;
    const cv::Mat picture = spread(line, cells, *pitch);
    if (picture.empty()) return text;
    RecText reading = read(picture);
    std::u32string again = UnicodeConvert::detail::utf8ToUtf32(reading.text);
    BT_DEBUG("Spread kana: \"{}\" read spread as \"{}\"\n", UnicodeConvert::detail::utf32ToUtf8(text), reading.text);
    if (reading.choices.size() != again.size()) return text;
    // The room between the cells may be read as spaces: no characters of the line.
    for (std::size_t i = again.size(); i-- > 0;) {
        if (again[i] != U' ' && again[i] != U'\u3000') continue;
        again.erase(i, 1);
        reading.choices.erase(reading.choices.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (again.size() != text.size()) return text;
    std::u32string out = text;
    for (const std::size_t i : candidates) {
        // The recogniser's own weights, not the character model's liking for the word: a full-size
        // つ after って (松葉杖ってつける) was decoded small where the recogniser saw it full-size.
        const char32_t small = LineEndKana::twinOf(text[i]);
        if (again[i] == small && probabilityOf(reading.choices[i], small) > probabilityOf(reading.choices[i], text[i])) {
            out[i] = small;
        }
    }
    return out;
}

} // namespace Velto::OCR::SpreadKana
