#include "velto_app/shell/app_options.h"

#include <cstring>

namespace VeltoApp {

ScanResult scanOptions(int argc, char** argv, const std::function<int()>& removeDesktopEntry) {
    ScanResult result;
    Options& o = result.options;
    struct Flag {
        const char* word;
        bool* flag;
    };
    const Flag flags[] = {{"--restarted", &o.restarted},
                          {"--log-session", &o.logSession},
                          {"--capture", &o.capture},
                          {"--menu", &o.menu},
                          {"--quit", &o.quit}};
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg == nullptr) continue;
        if (std::strcmp(arg, "--remove-desktop-entry") == 0) {
            result.ended = true;
            result.exitCode = removeDesktopEntry ? removeDesktopEntry() : 0;
            return result;
        }
        for (const Flag& f : flags) {
            if (!*f.flag && std::strcmp(arg, f.word) == 0) *f.flag = true;
        }
    }
    return result;
}

const char* handOverCommand(const Options& options) {
    if (options.quit) return "quit";
    if (options.capture) return "capture";
    if (options.menu) return "menu";
    return "activate";
}

bool asksForCommand(const Options& options) { return options.quit || options.capture || options.menu; }

std::string noAnswerLine(const std::string& reply) {
    const std::string what = reply.empty() ? std::string("did not answer") : "answered: " + reply;
    return "Veltoscope is running but " + what;
}

int countArgument(int argc, char** argv, const char* word) {
    int n = 0;
    for (int i = 1; i < argc; ++i)
        if (argv[i] != nullptr && std::strcmp(argv[i], word) == 0) ++n;
    return n;
}

} // namespace VeltoApp
