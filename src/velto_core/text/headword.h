#pragma once
// The spelling a learner sees at the head of a word's card: the kanji spelling the text on
// screen used (見る stays 見る, not 観る), else, for a word usually written in kana, its kana
// as the text wrote it (これ stays これ, not 此れ), else its first writing (ねこ in kana is 猫,
// read ねこ). The entry's other kanji spellings follow it as other forms.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Search { class DictSearch; }

namespace Headword {

struct Spelling {
    std::string text;                    // the headword
    std::string reading;                 // its reading (the text itself when it is kana)
    std::vector<std::string> otherForms; // the entry's kanji writings other than the headword
    bool usuallyKana = false;            // headed by its kana as the dictionary notes the word
};

struct EntryForms {
    std::vector<std::string> writings;   // in the dictionary's order
    std::vector<std::string> readings;
    // The first sense is usually written in kana (これ, 事); a word that is kana only in a later
    // sense (猫 as the shamisen, 見る as "to try") keeps its kanji.
    bool usuallyKana = false;
    // The writings are kept only so that a search finds the word (乃 and 之 for the particle の):
    // the word is headed by its kana unless the text itself used one of them, and they are
    // never offered as other spellings.
    bool writingsSearchOnly = false;
};

// `matched` is the form of the entry the text wrote (its dictionary form), empty when none
// (a search by meaning); `reading` the reading the text has there, empty when unknown.
Spelling choose(const EntryForms& entry, std::string_view matched, std::string_view reading);

// The same for an entry of the dictionary.
EntryForms formsOf(const Search::DictSearch& search, std::uint32_t id);
Spelling ofEntry(const Search::DictSearch& search, std::uint32_t id, std::string_view matched,
                 std::string_view reading);

} // namespace Headword
