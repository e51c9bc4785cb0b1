#pragma once
// Turns the recogniser's per-step class scores into text. Greedy decoding (recPostprocess)
// is the plain form; a decoder may also weigh what Japanese text allows.
#include <cstddef>
#include <string>
#include <vector>

#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR {

class LineDecoder {
public:
    virtual ~LineDecoder() = default;
    // Called from several line workers at once.
    virtual RecText decode(const float* scores, int steps, int classes,
                           const std::vector<std::string>& characters) const = 0;
    // The same for a line known to hold `count` characters (a column's cells, one character
    // each): where the reading holds fewer, the decoder may weigh each character more until it
    // reads that many. The plain reading where it cannot.
    virtual RecText decodeHolding(const float* scores, int steps, int classes,
                                  const std::vector<std::string>& characters, std::size_t count) const {
        (void)count;
        return decode(scores, steps, classes, characters);
    }
    // What the decoder's knowledge of text adds to the log score of characters [from, to) of
    // `text` after those before them (0 without such knowledge): two readings of a span compare by
    // it with the recogniser's own weights.
    virtual float textScore(const std::u32string& text, std::size_t from, std::size_t to) const {
        (void)text, (void)from, (void)to;
        return 0.0f;
    }
    // How much likelier the knowledge of text finds `text` with `c` at `at` than as it stands, over
    // that character and the two after it, whose contexts it is part of (0 without such knowledge).
    float winWith(const std::u32string& text, std::size_t at, char32_t c) const {
        std::u32string with = text;
        with[at] = c;
        return textScore(with, at, at + 3) - textScore(text, at, at + 3);
    }
};

} // namespace Velto::OCR
