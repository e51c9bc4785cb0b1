#pragma once
// The command line of velto_app: whole-argument option words, nothing else is parsed.
#include <functional>
#include <string>

namespace VeltoApp {

struct Options {
    bool restarted = false;
    bool logSession = false;
    bool capture = false;
    bool menu = false;
    bool quit = false;
    bool watch = false;
};

// What the scan met on its way: "--remove-desktop-entry", "--help", "--version" and an unknown
// option end the scan at once with their result.
struct ScanResult {
    Options options;
    bool ended = false;   // an acting option ended the run
    int exitCode = 0;
    std::string out;      // for the standard output (help, version)
    std::string err;      // for the error stream (an unknown option)
};

// First scan over argv[1..]. `removeDesktopEntry` runs the moment "--remove-desktop-entry" is met
// and returns the exit code of the run. An argument that is none of the program's options ends
// the run with code 2 (a mistyped "--quit" must not start or wake the program).
ScanResult scanOptions(int argc, char** argv, const std::function<int()>& removeDesktopEntry);

// The lines "--help" prints.
std::string usageText();

// The command a copy without the lock offers the running one: quit > capture > watch > menu >
// activate.
const char* handOverCommand(const Options& options);
bool asksForCommand(const Options& options);
// The error-stream line for a running copy that did not answer "ok".
std::string noAnswerLine(const std::string& reply);

// True when any argument equals `word`; how many do.
int countArgument(int argc, char** argv, const char* word);

} // namespace VeltoApp
