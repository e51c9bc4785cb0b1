/*
 * Turns input on a box's words into a Decision that the caller carries out. A click is the base
 * case: it prefers the grammar key a word points to and falls back to a scan from the word. A
 * hover takes that same decision and drops it when it repeats what was shown last. Stepping gives
 * only a position, which the caller then puts through the click rule.
 */
#include "velto_app/word_boxes/popup_interaction.h"

#include <cstddef>

#include "velto_app/text/popup_text.h"

namespace PopupInteraction {

namespace {
constexpr unsigned kEnter = 13;
constexpr unsigned kEscape = 27;
} // namespace

bool isWord(const std::string& text) { return PopupText::hasJapanese(text); }

Decision onClick(const std::vector<Word>& words, int i, const std::vector<std::string>& keys) {
    Decision decision;
    if (i < 0 || static_cast<std::size_t>(i) >= words.size()) return decision;
    const Word& w = words[static_cast<std::size_t>(i)];
    if (!w.partial && w.keyIndex >= 0 && static_cast<std::size_t>(w.keyIndex) < keys.size() &&
        !keys[static_cast<std::size_t>(w.keyIndex)].empty()) {
        decision.kind = kLookupKey;
        decision.key = keys[static_cast<std::size_t>(w.keyIndex)];
        decision.shown = decision.key;
        return decision;
    }
    if (w.isWord) {
        decision.kind = kScanLookup;
        // The key runs from the clicked word to the end of the line, so that a longer word split
        // over several tokens can still be found: 二 in 一 二 三 gives 二三.
        for (std::size_t j = static_cast<std::size_t>(i); j < words.size(); ++j) decision.key += words[j].text;
        decision.text = w.text;
        decision.shown = w.text;
    }
    return decision;
}

Decision onHover(const std::vector<Word>& words, int i, const std::vector<std::string>& keys,
                 const std::string& lastShown) {
    Decision decision = onClick(words, i, keys);
    if (decision.kind != kNothing && !decision.shown.empty() && decision.shown == lastShown) return Decision{};
    return decision;
}

WordPosition stepWord(const std::vector<std::vector<bool>>& map, WordPosition current, int direction) {
    std::vector<WordPosition> places;
    std::vector<bool> flags;
    long found = -1;
    for (std::size_t line = 0; line < map.size(); ++line) {
        for (std::size_t index = 0; index < map[line].size(); ++index) {
            const WordPosition here{static_cast<int>(line), static_cast<int>(index)};
            if (here == current) found = static_cast<long>(places.size());
            places.push_back(here);
            flags.push_back(map[line][index]);
        }
    }
    const long n = static_cast<long>(places.size());
    if (n == 0) return {};
    const bool forward = direction >= 0;
    // An unknown current position starts at the first place going forward and at the last going
    // back. With 3 places, forward from place 2 gives 3, which wraps to 0; back from 0 gives -1,
    // which wraps to 2.
    long at = forward ? (found < 0 ? 0 : found + 1) : (found < 0 ? n - 1 : found - 1);
    // The n-th step lands on the current place itself, so a lone flagged word is found again.
    for (long walked = 0; walked < n; ++walked) {
        const long place = ((at % n) + n) % n;
        if (flags[static_cast<std::size_t>(place)]) return places[static_cast<std::size_t>(place)];
        at += forward ? 1 : -1;
    }
    return {};
}

Decision onKey(unsigned key, bool flag, const std::string& hoveredKey) {
    Decision decision;
    if (key == kEnter && !hoveredKey.empty()) {
        decision.kind = kLookupKey;
        decision.key = hoveredKey;
        decision.shown = hoveredKey;
    } else if (key == kEscape) {
        decision.kind = flag ? kLeaveCard : kCloseBoxes;
    }
    return decision;
}

} // namespace PopupInteraction
