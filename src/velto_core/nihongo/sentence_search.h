#pragma once
// Example sentences in the learner's order: the i+1 order puts first the sentences with
// exactly one counted word the learner does not know yet.
#include <cstdint>
#include <string>
#include <vector>

namespace Notes { class KnownWords; }

namespace Nihongo::SentenceSearch {

struct Word {
    std::string text;      // the dictionary word, or the token's text when it is none
    std::string reading;
    bool isWord = false;   // a dictionary word
};

// Which words count towards a sentence's difficulty: dictionary words that are not
// particles, copulas or auxiliaries, each distinct word once (its first occurrence).
std::vector<bool> counted(const std::vector<Word>& words);

// Sentence indices in the learner's order: one unknown counted word first, then none, then
// more (fewest first); within a group shorter sentences first, then the original order.
std::vector<std::size_t> rank(const std::vector<std::vector<Word>>& sentences,
                              const std::vector<std::uint64_t>& lengths, const Notes::KnownWords& known);
// The same against the learner's own known words.
std::vector<std::size_t> rank(const std::vector<std::vector<Word>>& sentences,
                              const std::vector<std::uint64_t>& lengths);

} // namespace Nihongo::SentenceSearch
