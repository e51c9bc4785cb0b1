/*
 * Replaces short runs of Latin letters between kana or kanji with the kana found among the
 * recogniser's choices. The scan reads neighbours and letters from the untouched original and
 * writes into a copy, so one replacement cannot change how a later run is judged.
 */
#include "velto_app/ocr/rules/latin/upright_letters.h"

#include "velto_app/ocr/rules/look_alikes/char_script.h"
#include "velto_app/ocr/rules/latin/latin_chars.h"

namespace Velto::OCR::UprightLetters {

namespace {

using CharScript::Script;
using CharScript::scriptOf;

// The longest run of upright letters taken for kana.
constexpr std::size_t kLongestRun = 2;

bool kana(char32_t c) { return scriptOf(c) == Script::Hiragana || scriptOf(c) == Script::Katakana; }
bool kanaOrKanji(char32_t c) { return scriptOf(c) != Script::Other; }
bool letter(char32_t c) { return LatinChars::letter(LatinChars::folded(c)); }
bool lowerLetter(char32_t c) { return LatinChars::lowerLetter(LatinChars::folded(c)); }

// The likeliest kana among the choices, or 0.
char32_t likeliestKana(const std::vector<CharChoice>& choices) {
    char32_t best = 0;
    float weight = 0.0f;
    for (const CharChoice& c : choices) {
        // The strict comparison keeps the earlier of two equal kana, and one weighed at zero is
        // not taken.
        if (kana(c.code) && c.probability > weight) best = c.code, weight = c.probability;
    }
    return best;
}

} // namespace

std::u32string settled(const std::u32string& original, const LineChoices& choices) {
    if (choices.size() != original.size()) return original;
    std::u32string text = original;
    // Starts at 1 because a run needs a character before it.
    for (std::size_t start = 1; start < original.size(); ++start) {
        if (!letter(original[start]) || !kanaOrKanji(original[start - 1])) continue;
        std::size_t end = start;
        bool lower = false;
        for (; end < original.size() && letter(original[end]); ++end) lower = lower || lowerLetter(original[end]);
        const bool between = end < original.size() && kanaOrKanji(original[end]);
        if (between && lower && end - start <= kLongestRun) {
            std::u32string kanaRun;
            for (std::size_t i = start; i < end; ++i) {
                if (const char32_t k = likeliestKana(choices[i]); k != 0) kanaRun += k;
            }
            // Equal sizes mean that each letter had a kana: two letters with one kana found stay
            // as read.
            if (kanaRun.size() == end - start) text.replace(start, end - start, kanaRun);
        }
        // The character at `end` is no letter, so the loop's increment can pass it; it still
        // serves as the next run's left neighbour.
        start = end;
    }
    return text;
}

} // namespace Velto::OCR::UprightLetters
