#pragma once
// Where the morphological analyser (MeCab over the installed dictionary) ends its morphemes:
// the places a word split may cut without cutting a morpheme in two. The dictionary is
// loaded once per process and shared; each thread parses with its own tagger.
#include <string_view>
#include <vector>

namespace MorphemeBounds {

// One flag per code-point position of `text` (its length plus one): true where a morpheme
// begins or ends. Empty when no analyser dictionary is installed or it cannot be loaded.
std::vector<bool> boundaries(std::string_view text);

// Whether an analyser dictionary is loaded (loads it on first ask).
bool available();

} // namespace MorphemeBounds
