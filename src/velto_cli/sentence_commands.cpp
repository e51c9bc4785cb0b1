// "--find-sentences" and "--similar-kanji-pack".
#include <iostream>

#include "velto_cli/commands.h"

namespace VeltoCli {

// Ignores its options and ends with 1, so a calling script does not take the message for a search
// without results.
int findSentences(const Options&) {
    std::cerr << "velto_cli: --find-sentences is not available yet in this build." << std::endl;
    return 1;
}

int similarKanjiPack(const Options&) {
    std::cerr << "velto_cli: --similar-kanji-pack is not available yet in this build." << std::endl;
    return 1;
}

} // namespace VeltoCli
