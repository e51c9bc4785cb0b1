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
};

// What the scan met on its way: "--remove-desktop-entry" ends the scan at once with its result.
struct ScanResult {
    Options options;
    bool ended = false;   // an acting option ended the run
    int exitCode = 0;
};

// First scan over argv[1..]. `removeDesktopEntry` runs the moment "--remove-desktop-entry" is met
// and returns the exit code of the run.
ScanResult scanOptions(int argc, char** argv, const std::function<int()>& removeDesktopEntry);

// The command a copy without the lock offers the running one: quit > capture > menu > activate.
const char* handOverCommand(const Options& options);
bool asksForCommand(const Options& options);
// The error-stream line for a running copy that did not answer "ok".
std::string noAnswerLine(const std::string& reply);

// True when any argument equals `word`; how many do.
int countArgument(int argc, char** argv, const char* word);

} // namespace VeltoApp
