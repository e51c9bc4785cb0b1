#pragma once
// The reading a word's place in its sentence asks for, where the analyser's own reading is
// not the one a reader uses: a number with its counter (一人 ひとり, 三階 さんがい), a word whose
// neighbours decide among its readings (この方はどなた: かた; 大勢の人: おおぜい), a word the
// analyser's dictionary reads otherwise than ordinary text does (日本: にほん). The tables
// behind it are data: counter_table.cpp and the rows of reading_context.cpp.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "velto_core/text/morpheme_bounds.h"

namespace ReadingContext {

// The analyser's morphemes of a text and the text in code points.
struct Sentence {
    const std::vector<MorphemeBounds::Morpheme>& morphemes;
    std::u32string_view text;
};

// Whether the morpheme is one of `alternatives`, split by '|': a text it is written as or has
// as its base form, or '@' and the start of its part of speech ("@助詞,終助詞").
bool matches(const Sentence& s, const MorphemeBounds::Morpheme& m, std::string_view alternatives);

// The end (a morpheme index, exclusive) of a number and its counter starting at morpheme
// `first` (一|人, ２|０|日, 何|本); `first` when none starts there (a run of numerals longer
// than any number read with a counter starts none). Its work is bounded, whatever follows.
std::size_t countedEnd(const Sentence& s, std::size_t first);

// The reading (hiragana) the word over morphemes [first, last) asks for, `writing` being its
// text: a number with its counter first, then the neighbours' rows, then the rows of readings
// the analyser's dictionary gives otherwise than ordinary use. Empty when nothing asks.
std::string preferred(const Sentence& s, std::size_t first, std::size_t last, std::string_view writing);

} // namespace ReadingContext
