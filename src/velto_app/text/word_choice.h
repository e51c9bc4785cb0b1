#pragma once
// The entry the word splitting chose for a word of a line, and its reading there: a card
// opened from that word shows the same entry and reading, whatever the word alone would be.
#include <cstdint>
#include <string>

struct WordChoice {
    std::uint32_t entryId = 0; // 0: no choice, the card decides from the text alone
    std::string reading;       // may be empty
    std::string sense;         // the first meaning of the sense the word's place asks for; may be empty
    bool operator==(const WordChoice&) const = default;
};

// A text to look up together with the choice its line made.
struct ChosenText {
    std::string text;
    WordChoice choice;
};
