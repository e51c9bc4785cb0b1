#pragma once
// Latin letters the recogniser's list cannot tell from a look-alike: an e-mail address's @ (the
// list holds only the full-width ＠, which it seldom weighs among half-width letters, and reads
// "infooshop.example.jp"), a q read as g ("faq" as "fag"), and a version's v and dots, too small
// beside Japanese to be kept ("最新版い201"). Where a run of Latin has such a letter in a place
// its form allows (an @ between a local part and a host with a dot; a q inside a word of
// letters; a number after Japanese with a dot's room between two digits or a v-alike before
// it), the run is read again by the second recogniser, whose list holds them all, and only its
// confident reading is taken: a version only where it has the same digits. Japanese text is
// never changed.
#include <cstddef>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/ocr/engine/postprocess.h"
#include "velto_app/ocr/rules/symbols/symbol_check.h"

namespace Velto::OCR::LatinCells {

// Characters [from, to) of a read line worth the second look: a g that may be a q, or the local
// part and first word of a host where an e-mail address's @ may have been read as a round
// letter or left out (the second recogniser's @ goes where it reads it).
struct Suspect {
    std::size_t from = 0;
    std::size_t to = 0;
    char32_t maybe = 0;
};

std::vector<Suspect> suspectsIn(const std::u32string& text);

// `read` (`scores` the recogniser's for `line`) with the suspects that the second recogniser
// surely reads as the other settled; an @ that was left out comes with an empty list of choices.
void settle(RecText& read, const cv::Mat& line, const float* scores, int steps, int classes,
            const std::vector<std::string>& characters, const SymbolCheck::CellReader& reader);

} // namespace Velto::OCR::LatinCells
