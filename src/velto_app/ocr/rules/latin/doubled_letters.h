#pragma once
// A Latin letter or digit drawn twice in a row, which the recogniser reads once: its steps go
// from the first to the second without a blank between, and the plain reading collapses them
// ("14:0", "ww.example", "aple"). The ink says otherwise: under that one character stand two
// blobs apart at a clean gap, alike in size, place and weight, each as wide as the character
// is elsewhere in the line (or as the text's height gives for it). There the character is
// read twice. One glyph never parts at a clean gap, and two different ones are not alike;
// Japanese characters are never changed.
#include <string>
#include <vector>

#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::DoubledLetters {

// A stretch of columns holding ink, with clean columns either side.
struct Blob {
    int left = 0, right = 0; // columns [left, right)
    int top = 0, bottom = 0; // its first and last rows of ink
    int pixels = 0;
    int width() const { return right - left; }
};

// The blobs of `map` over columns [begin, end), parted where a column holds no ink.
std::vector<Blob> blobsIn(const Ink::Map& map, int begin, int end);

// Whether blobs `a` and `b` of `map` are `code` drawn twice: alike in width, rows, ink and
// shape, apart by no more than a letter's gap, each as wide as `reference` (the character's
// width elsewhere in the line; 0 where there is none, and then as wide as text `em` high gives
// for it).
bool drawnTwice(const Ink::Map& map, const Blob& a, const Blob& b, char32_t code, double em, double reference);

// `read` (`scores` the recogniser's for `line`) with each such character read twice; a
// character put in comes with its twin's choices.
void settle(RecText& read, const cv::Mat& line, const float* scores, int steps, int classes,
            const std::vector<std::string>& characters);

} // namespace Velto::OCR::DoubledLetters
