#pragma once
// The rule book of the word boxes: pure functions that turn a click, a hover, a key or a
// keyboard step on a box's words into a decision. No state, no windows, no services; any thread.
#include <string>
#include <vector>

#include "velto_app/text/word_choice.h"

namespace PopupInteraction {

// One space-separated token of a box's line.
struct Word {
    std::string text;
    bool isWord = false;  // holds Japanese: only such tokens react and get word colours
    int keyIndex = -1;    // index into the box's lookup keys, -1 for none
    bool partial = false; // the key covers only part of this word: scan from the word instead
    WordChoice choice;    // the entry the line's splitting chose for the word
};

struct WordPosition {
    int line = -1;  // box index
    int index = -1; // word index within the box
    bool operator==(const WordPosition&) const = default;
};

enum DecisionKind : int {
    kNothing = 0,
    kLookupKey = 1,  // look up `key` unchanged
    kScanLookup = 2, // look up the word that begins `key`, `text` as the fallback
    kCloseBoxes = 3,
    kLeaveCard = 4,
};

struct Decision {
    int kind = kNothing;
    std::string key;
    std::string text;
    std::string shown; // what the box records as shown once the decision is carried out
};

bool isWord(const std::string& text);
Decision onClick(const std::vector<Word>& words, int i, const std::vector<std::string>& keys);
// The click decision, unless it would show again exactly what the box showed last.
Decision onHover(const std::vector<Word>& words, int i, const std::vector<std::string>& keys,
                 const std::string& lastShown);
// The next flagged position after `current` (wrapping), forward for direction >= 0; (-1, -1) when none.
WordPosition stepWord(const std::vector<std::vector<bool>>& map, WordPosition current, int direction);
Decision onKey(unsigned key, bool flag, const std::string& hoveredKey);

} // namespace PopupInteraction
