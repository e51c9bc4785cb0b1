// "--script": Lua script files run by the core library's script runner.
#include "velto_cli/cli_log.h"
#include "velto_cli/commands.h"
#include "velto_core/script/script_runner.h"
#include "velto_core/velto_core.h"

namespace VeltoCli {

int runScript(const Options& o) {
    CLI_DEBUG("Running script: {}\n", o.scriptPath);
    if (!runScriptFromTextFile(o.scriptPath.c_str())) {
        CLI_DEBUG("Error occurred while running script.\n");
        return 1;
    }
    veltoCoreShutdown();
    return 0;
}

} // namespace VeltoCli
