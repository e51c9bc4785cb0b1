/*
 * Orders example sentences by how many words in them the learner does not know. rank() asks
 * counted() which words of a sentence matter, looks those up in the known words and turns the
 * number of unknown ones into a group. It then sorts by group and length. The result is a list of
 * indices into the caller's sentences, which stay where they are.
 */
#include "velto_core/nihongo/sentence_search.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "velto_core/notes/known_words.h"

namespace Nihongo::SentenceSearch {
namespace {

// Function words every sentence has; knowing them says nothing about a sentence's difficulty.
const std::unordered_set<std::string>& functionWords() {
    static const std::unordered_set<std::string> words = {
        "は", "が", "を", "に", "で", "と", "も", "の", "へ", "や", "か", "ね", "よ", "な", "から", "まで", "より",
        "だ", "です", "ます", "た", "て", "ない", "ぬ", "ん", "う", "よう", "だろう", "でしょう", "けど", "けれど",
        "ので", "のに", "って", "ば", "し", "わ", "ぞ", "さ", "する", "いる", "ある", "なる", "こと", "もの", "の",
    };
    return words;
}

} // namespace

std::vector<bool> counted(const std::vector<Word>& words) {
    std::vector<bool> out(words.size(), false);
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const Word& w = words[i];
        // The match is on the text alone, so する or ある is left out even as the main verb of its
        // sentence.
        if (!w.isWord || w.text.empty() || functionWords().count(w.text)) continue;
        // insert() reports true only for a text not seen before: 猫, 犬, 猫 gives true, true, false.
        out[i] = seen.insert(w.text).second;
    }
    return out;
}

std::vector<std::size_t> rank(const std::vector<std::vector<Word>>& sentences, const std::vector<std::uint64_t>& lengths,
                              const Notes::KnownWords& known) {
    struct Key {
        int group;
        std::uint64_t length;
        std::size_t index;
    };
    std::vector<Key> keys;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        const auto flags = counted(sentences[i]);
        int unknown = 0;
        for (std::size_t k = 0; k < flags.size(); ++k) {
            if (!flags[k]) continue;
            const Word& w = sentences[i][k];
            // The reading is a second chance for a word whose writing is not in the set.
            const bool isKnown = known.contains(w.text) || (!w.reading.empty() && known.contains(w.reading));
            unknown += isKnown ? 0 : 1;
        }
        // i+1 first, then sentences with nothing new, then ever more new words.
        const int group = unknown == 1 ? 0 : (unknown == 0 ? 1 : unknown);
        // A sentence without a length gets 0 and so comes first within its group.
        keys.push_back(Key{group, i < lengths.size() ? lengths[i] : 0, i});
    }
    // The sort must be stable to keep ties in their original order. Unknown counts 0, 1, 3, 1 with
    // lengths 5, 9, 4, 7 give groups 1, 0, 3, 0 and the order 3, 1, 0, 2.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.group != b.group) return a.group < b.group;
        return a.length < b.length;
    });
    std::vector<std::size_t> order;
    for (const Key& k : keys) order.push_back(k.index);
    return order;
}

std::vector<std::size_t> rank(const std::vector<std::vector<Word>>& sentences,
                              const std::vector<std::uint64_t>& lengths) {
    return rank(sentences, lengths, Notes::KnownWords::shared());
}

} // namespace Nihongo::SentenceSearch
