/*
 * Reads the command line into flags and chooses the command a second copy sends to the running
 * one. The scan either reaches the last argument and returns the flags, or stops early with an
 * exit code and the text to print. It prints nothing itself, so the caller writes out and err. The
 * hand-over functions work on the scanned flags alone.
 */
#include "velto_app/shell/app_options.h"

#include <cstring>

#include "velto_core/text/printable_text.h"
#include "velto_platform/common/product.h"

namespace VeltoApp {

namespace {

// Words the program reads elsewhere (tests of its crash handling).
constexpr const char* kOtherWords[] = {"--test-crash", "--test-fatal"};

} // namespace

std::string usageText() {
    return std::string("Usage: velto_app [option]\n"
                       "Veltoscope ") + Velto::kVersion + ", a reading aid for learners of Japanese.\n"
           "Without an option it starts, or brings the running copy forward.\n"
           "  --capture               start a capture (in the running copy if there is one)\n"
           "  --watch                 start Watch mode, or stop it while it runs (in the running copy)\n"
           "  --menu                  open the menu window\n"
           "  --quit                  end the running copy\n"
           "  --log-session           print what the program finds about this desktop session\n"
           "  --remove-desktop-entry  remove the program's menu entry and autostart file\n"
           "  --restarted             (used by the program itself when it restarts)\n"
           "  --help                  show this text\n"
           "  --version               show the version\n";
}

// Arguments are taken from left to right and the first ending option wins: "--help --bogus" prints
// the help with code 0, while "--bogus --help" ends with code 2. Flags met before the end stay set
// in the returned options, so the caller has to look at ended first.
ScanResult scanOptions(int argc, char** argv, const std::function<int()>& removeDesktopEntry) {
    ScanResult result;
    Options& o = result.options;
    struct Flag {
        const char* word;
        bool* flag;
    };
    // The table points into result.options, so a match below writes straight into the result. A
    // new flag needs a row here as well as a line in the usage text.
    const Flag flags[] = {{"--restarted", &o.restarted},
                          {"--log-session", &o.logSession},
                          {"--capture", &o.capture},
                          {"--watch", &o.watch},
                          {"--menu", &o.menu},
                          {"--quit", &o.quit}};
    const auto end = [&](int code) {
        result.ended = true;
        result.exitCode = code;
        return result;
    };
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg == nullptr) continue;
        // An empty callback is allowed and counts as success, code 0.
        if (std::strcmp(arg, "--remove-desktop-entry") == 0) return end(removeDesktopEntry ? removeDesktopEntry() : 0);
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            result.out = usageText();
            return end(0);
        }
        if (std::strcmp(arg, "--version") == 0) {
            result.out = std::string("Veltoscope ") + Velto::kVersion + "\n";
            return end(0);
        }
        bool known = false;
        for (const Flag& f : flags) {
            if (std::strcmp(arg, f.word) == 0) {
                *f.flag = true;
                known = true;
            }
        }
        // These words are accepted without setting a flag; without this step they would end the
        // run as unknown options.
        for (const char* word : kOtherWords) known = known || std::strcmp(arg, word) == 0;
        if (!known) {
            // The argument comes from outside, so it passes through the printable filter with a
            // limit of 80 before it is quoted.
            result.err = "velto_app: unknown option \"" + ::Text::printable(arg, 80) + "\"; see velto_app --help\n";
            return end(2);
        }
    }
    return result;
}

// One command is sent even when several flags are set: with capture and menu both set the answer
// is "capture".
const char* handOverCommand(const Options& options) {
    if (options.quit) return "quit";
    if (options.capture) return "capture";
    if (options.watch) return "watch";
    if (options.menu) return "menu";
    return "activate";
}

// False for the very options that make handOverCommand fall through to "activate"; a new command
// has to be added to both.
bool asksForCommand(const Options& options) {
    return options.quit || options.capture || options.watch || options.menu;
}

std::string noAnswerLine(const std::string& reply) {
    const std::string what = reply.empty() ? std::string("did not answer") : "answered: " + reply;
    return "Veltoscope is running but " + what;
}

// Starts at 1 because argv[0] is the program's name.
int countArgument(int argc, char** argv, const char* word) {
    int n = 0;
    for (int i = 1; i < argc; ++i)
        if (argv[i] != nullptr && std::strcmp(argv[i], word) == 0) ++n;
    return n;
}

} // namespace VeltoApp
