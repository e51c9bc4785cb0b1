#include "velto_app/ocr/rules/look_alikes/uncertain_spans.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/rules/look_alikes/char_script.h"
#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/engine/raster.h"
#include "velto_app/ocr/rules/symbols/symbol_check.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::UncertainSpans {

namespace {

// Sure characters read again each side of a hesitant one: the recogniser reads lines, and the
// second reading must match the first on them to be placed.
constexpr std::size_t kContext = 2;
// Hesitant characters this close share one span.
constexpr std::size_t kJoin = 2;
// How much more likely (as a log ratio) the second opinion's choice must be than the first's:
// about twice, as a nearer call is as often a wrong stroke read in as a right one.
constexpr float kClearWin = 0.7f;

struct Span {
    std::size_t first = 0; // inclusive, in characters
    std::size_t last = 0;
};

// Columns [begin, end) of the line with `room` columns of its background each side, stretched.
cv::Mat windowOf(const cv::Mat& line, int begin, int end, int room) {
    const int from = std::max(0, begin - room), to = std::min(line.cols, end + room);
    cv::Mat window;
    cv::copyMakeBorder(line(cv::Rect(from, 0, to - from, line.rows)), window, 0, 0, room - (begin - from),
                       room - (to - end), cv::BORDER_CONSTANT | cv::BORDER_ISOLATED, cv::mean(line.row(0)));
    const int wider = static_cast<int>(std::lround(kStretch * window.cols));
    const Raster::Image stretched = Raster::resizeBilinear(viewOf(window), wider, window.rows);
    return cv::Mat(stretched.height, stretched.width, CV_MAKETYPE(CV_8U, stretched.channels),
                   const_cast<std::uint8_t*>(stretched.pixels.data()))
        .clone();
}

float weightOf(const std::vector<CharChoice>& choices, char32_t code) { return probabilityOf(choices, code); }

// The kana without its voicing marks, as hiragana: か for が, ガ and カ; は for ぱ.
char32_t plainKana(char32_t c) {
    if (c >= U'ァ' && c <= U'ヶ') c -= U'ァ' - U'ぁ';
    static const std::u32string_view voiced = U"がぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽゔ";
    static const std::u32string_view plain = U"かきくけこさしすせそたちつてとはひふへほはひふへほう";
    const std::size_t at = voiced.find(c);
    return at == std::u32string_view::npos ? c : plain[at];
}

// Characters drawn alike, which another look at the picture does not tell apart: kana that differ
// only by their script (へ/ヘ, り/リ) or voicing marks (で/て, the marks being the first thing a
// wider reading blurs), and two marks of punctuation (、/・). The look-alike rules and the decoder
// settle those by the text around them.
bool drawnAlike(char32_t a, char32_t b) {
    const auto kana = [](char32_t c) { return (c >= U'ぁ' && c <= U'ゖ') || (c >= U'ァ' && c <= U'ヶ'); };
    if (kana(a) && kana(b)) return plainKana(a) == plainKana(b);
    return CharScript::boundary(a) && CharScript::boundary(b);
}

// Where the span's characters stand in `second`, the reading of the window around characters
// [from, to] of `text`: right after the sure characters before the span and right before those
// after it, as the first reading has them (the window's edges may add a piece of a character
// beyond them). None where the second reading does not hold them so.
std::optional<std::size_t> placeOf(const std::u32string& text, std::size_t from, const Span& span, std::size_t to,
                                   const std::u32string& second) {
    const std::u32string before = text.substr(from, span.first - from);
    const std::u32string after = text.substr(span.last + 1, to - span.last);
    const std::size_t length = span.last - span.first + 1;
    if (second.size() < before.size() + length + after.size()) return std::nullopt;
    for (std::size_t p = 0; p + before.size() + length + after.size() <= second.size(); ++p) {
        if (second.compare(p, before.size(), before) != 0) continue;
        if (second.compare(p + before.size() + length, after.size(), after) != 0) continue;
        return p + before.size();
    }
    return std::nullopt;
}

} // namespace

std::vector<std::size_t> hesitant(const RecText& text) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < text.choices.size(); ++i) {
        const std::vector<CharChoice>& c = text.choices[i];
        if (c.size() < 2) continue;
        if (c[0].probability - c[1].probability < kMargin) out.push_back(i);
    }
    return out;
}

RecText settled(const RecText& first, const cv::Mat& line, const float* scores, int steps, int classes,
                const Reader& read, const LineDecoder* decoder) {
    const std::vector<std::size_t> unsure = hesitant(first);
    if (unsure.empty() || line.empty()) return first;
    std::u32string text = UnicodeConvert::detail::utf8ToUtf32(first.text);
    // The plain reading places each character on the line's steps; where the decoder read
    // another number of characters, the places are unknown.
    const std::vector<SymbolCheck::Run> runs = SymbolCheck::runsOf(scores, steps, classes);
    if (runs.size() != text.size() || first.choices.size() != text.size()) return first;

    std::vector<int> ink;
    int textHeight = 0;
    Ink::columnProfile(line, ink, textHeight);
    if (textHeight < kLeastTextHeight) return first;

    std::vector<Span> spans;
    for (const std::size_t i : unsure) {
        if (!spans.empty() && i <= spans.back().last + kJoin) spans.back().last = i;
        else spans.push_back({i, i});
    }
    RecText out = first;
    for (const Span& span : spans) {
        const std::size_t from = span.first > kContext ? span.first - kContext : 0;
        const std::size_t to = std::min(text.size() - 1, span.last + kContext);
        const int begin = SymbolCheck::cellOf(runs, from, steps, ink, textHeight).first;
        const int end = SymbolCheck::cellOf(runs, to, steps, ink, textHeight).second;
        if (end - begin < 2) continue;
        const RecText again = read(windowOf(line, begin, end, std::max(2, textHeight / 2)));
        const std::u32string second = UnicodeConvert::detail::utf8ToUtf32(again.text);
        const std::optional<std::size_t> at = placeOf(text, from, span, to, second);
        if (!at || again.choices.size() != second.size()) {
            BT_DEBUG("Second opinion: \"{}\" read again as \"{}\", not placed\n", first.text, again.text);
            continue;
        }
        for (std::size_t i = span.first; i <= span.last; ++i) {
            const char32_t other = second[*at + (i - span.first)];
            if (other == text[i] || drawnAlike(other, text[i])) continue;
            const std::vector<CharChoice>& mine = first.choices[i];
            const std::vector<CharChoice>& theirs = again.choices[*at + (i - span.first)];
            // A second reading as hesitant as the first tells nothing.
            if (theirs.size() > 1 && theirs[0].probability - theirs[1].probability < kMargin) continue;
            // The two readings' weights, and the text around the character with each choice.
            const auto score = [&](char32_t c) {
                std::u32string with = text;
                with[i] = c;
                const float weight = weightOf(mine, c) + weightOf(theirs, c);
                const float model = decoder != nullptr ? decoder->textScore(with, i, i + kContext + 1) : 0.0f;
                return std::log(std::max(weight, kChoiceFloor)) + model;
            };
            // The first reading stands unless the second opinion clearly outweighs it.
            const float kept = score(text[i]);
            const float taken = score(other);
            if (taken <= kept + kClearWin) continue;
            BT_DEBUG("Second opinion: {} ({:.2f}) read as {} ({:.2f}), character {} of \"{}\", text {} px high\n",
                     UnicodeConvert::detail::utf32ToUtf8(std::u32string(1, text[i])), kept,
                     UnicodeConvert::detail::utf32ToUtf8(std::u32string(1, other)), taken, i, first.text, textHeight);
            text[i] = other;
            std::vector<CharChoice> both = mine;
            for (const CharChoice& c : theirs) keepChoice(both, c);
            sortChoices(both);
            out.choices[i] = std::move(both);
        }
    }
    out.text = UnicodeConvert::detail::utf32ToUtf8(text);
    return out;
}

} // namespace Velto::OCR::UncertainSpans
