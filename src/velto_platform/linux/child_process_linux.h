#pragma once
// Runs helper programs (speech synthesizers, audio players, message prompts) from an
// argument vector, never through a shell, with optional input and captured output.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace Velto::Platform::ChildProcess {

struct Options {
    std::string input;                        // written to the child's standard input
    bool captureOutput = false;               // collect standard output into Result::output
    std::function<void(pid_t)> onStart;       // told the child's id once it runs
};

struct Result {
    bool started = false;
    bool exited = false;    // ended by exit (not by a signal)
    int exitCode = -1;
    std::string output;
};

// Starts argv[0] (looked up on PATH) and waits for it to end.
Result run(const std::vector<std::string>& argv, const Options& options = {});

// The full path of a program on PATH (the given one when empty: the process's PATH);
// empty when there is none.
std::string findProgram(const std::string& name, const char* path = nullptr);

} // namespace Velto::Platform::ChildProcess
