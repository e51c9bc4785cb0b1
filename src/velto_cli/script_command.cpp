// "--script": Lua script files run by the core library's script runner.
#include <iostream>

#include "velto_cli/cli_log.h"
#include "velto_cli/commands.h"

namespace VeltoCli {

int runScript(const Options& o) {
    CLI_DEBUG("Running script: {}\n", o.scriptPath);
    std::cerr << "velto_cli: --script is not available yet in this build." << std::endl;
    return 1;
}

} // namespace VeltoCli
