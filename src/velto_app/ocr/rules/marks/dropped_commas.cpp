#include "velto_app/ocr/rules/marks/dropped_commas.h"

#include <algorithm>
#include <optional>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/rules/look_alikes/char_script.h"
#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/rules/symbols/symbol_check.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::DroppedCommas {

namespace {

bool letter(char32_t c) { return CharScript::scriptOf(c) != CharScript::Script::Other; }

// Whether columns [from, to) of the line, between the middles of two characters, hold a comma's
// ink: a small piece, low in the text and alone in its columns.
bool commaInk(const Ink::Map& ink, Ink::RowSpan text, int from, int to) {
    const float h = static_cast<float>(text.height);
    const int begin = std::max(0, from), end = std::min(ink.width, to);
    if (end - begin < 2) return false;
    std::vector<int> labels;
    for (const Ink::Piece& piece : Ink::piecesIn(ink, begin, end, text, labels)) {
        // A piece the window cuts is a character's.
        const bool cut = piece.left == 0 || piece.right == end - begin - 1;
        if (cut || static_cast<float>(piece.width()) > kMostSize * h || static_cast<float>(piece.height()) > kMostSize * h) {
            continue;
        }
        if (static_cast<float>(piece.top) < kLeastTop * h || static_cast<float>(piece.bottom + 1) < kLeastFoot * h) continue;
        // A comma stands alone in its columns: a stroke with ink above it belongs to a character.
        bool alone = true;
        for (int y = text.top; y < text.top + piece.top && alone; ++y) {
            const std::uint8_t* row = ink.row(y);
            for (int c = begin + piece.left; c <= begin + piece.right; ++c) alone = alone && row[c] == 0;
        }
        if (alone) return true;
    }
    return false;
}

} // namespace

std::u32string settled(const std::u32string& text, const cv::Mat& line, const float* scores, int steps, int classes,
                       const std::vector<std::string>& characters, const LineDecoder& decoder) {
    if (text.size() < 2 || line.empty() || scores == nullptr || steps <= 0) return text;
    const auto found = std::find(characters.begin(), characters.end(), "、");
    if (found == characters.end()) return text;
    const int comma = static_cast<int>(found - characters.begin()) + 1;
    if (comma >= classes) return text;
    // Most lines hold no step where the recogniser weighed 、 at all: they cost one look at each step.
    bool weighed = false;
    for (int t = 0; t < steps && !weighed; ++t) weighed = scores[static_cast<std::ptrdiff_t>(t) * classes + comma] >= kLeastWeight;
    if (!weighed) return text;
    const std::vector<SymbolCheck::Run> runs = SymbolCheck::runsOf(scores, steps, classes);
    const std::vector<long> runOf = SymbolCheck::runOfEach(text, runs, characters);
    std::u32string out;
    std::optional<Ink::Map> ink;
    Ink::RowSpan rows;
    const double perStep = static_cast<double>(line.cols) / steps;
    for (std::size_t j = 0; j < text.size(); ++j) {
        out += text[j];
        if (j + 1 >= text.size() || !letter(text[j]) || !letter(text[j + 1])) continue;
        const long r = runOf[j];
        if (r < 0 || runOf[j + 1] != r + 1) continue;
        // The most the recogniser weighed 、 at the blank steps between the two characters.
        float weight = 0.0f;
        for (int t = runs[static_cast<std::size_t>(r)].last + 1; t < runs[static_cast<std::size_t>(r) + 1].first; ++t) {
            weight = std::max(weight, scores[static_cast<std::ptrdiff_t>(t) * classes + comma]);
        }
        if (weight < kLeastWeight) continue;
        if (!ink) {
            ink = Ink::coreOf(line, kCoreShare);
            rows = Ink::inkRows(*ink);
        }
        const auto middle = [&](const SymbolCheck::Run& run) {
            return static_cast<int>((run.first + run.last + 1) * 0.5 * perStep);
        };
        if (rows.height <= 0 ||
            !commaInk(*ink, rows, middle(runs[static_cast<std::size_t>(r)]), middle(runs[static_cast<std::size_t>(r) + 1]))) {
            continue;
        }
        const std::u32string with = out + U'、' + text.substr(j + 1);
        const std::u32string without = out + text.substr(j + 1);
        const float win = decoder.textScore(with, 0, with.size()) - decoder.textScore(without, 0, without.size());
        BT_DEBUG("A comma after character {} of \"{}\": weighed {:.4f}, {:+.2f} by the text\n", j,
                 UnicodeConvert::detail::utf32ToUtf8(text), weight, win);
        if (win > -kTextCost) out += U'、';
    }
    return out;
}

} // namespace Velto::OCR::DroppedCommas
