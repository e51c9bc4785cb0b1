// The text commands ("--tokenize", "--explain", "--lemma"/"--morph", "--string"): their
// word splitting and grammar come with the core library's Japanese text code.
#include <iostream>

#include "velto_cli/commands.h"

namespace VeltoCli {

namespace {

int notYet(const char* option) {
    std::cerr << "velto_cli: " << option << " is not available yet in this build." << std::endl;
    return 1;
}

} // namespace

int tokenize(const Options&) { return notYet("--tokenize"); }
int explain(const Options&) { return notYet("--explain"); }
int lemmatize(const Options& o) { return notYet(o.lemmaWord.empty() ? "--morph" : "--lemma"); }
int convertKana(const Options&) { return notYet("--string"); }

} // namespace VeltoCli
