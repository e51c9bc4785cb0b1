// The "anki" subcommands over the flashcard bridge.
#include <iostream>

#include "velto_cli/commands.h"

namespace VeltoCli {

int anki(const Options& o) {
    std::cerr << "velto_cli: anki " << o.anki.command << " is not available yet in this build." << std::endl;
    return 1;
}

} // namespace VeltoCli
