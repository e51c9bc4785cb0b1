#pragma once
// A character model that has never seen the bench's sentences. The shipped model is counted from
// the corpus's example sentences, which come from the same Tatoeba file half the bench's
// sentences are taken from, so decoding with it would flatter those lines.
#include <string>

namespace BenchOcr {

// Counts a character model from the corpus database at `corpus` as the dictionary update does,
// with every text that holds one of the bench's sentences (either part; punctuation aside) left
// out, and saves it at `path`. Prints how many texts were counted and left out; false, with a
// message on stderr, when the corpus cannot be read or the model cannot be written.
bool countUnseenModel(const std::string& corpus, const std::string& path);

} // namespace BenchOcr
