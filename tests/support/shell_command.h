#pragma once
// A command run through the shell for a test, with no input: its exit code and what it printed,
// the error stream joined to the output.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace TestSupport {

struct ShellOutcome {
    int code = -1;   // -1 when it did not end by itself
    std::string out; // standard output and error together
};

inline ShellOutcome runShell(const std::string& command) {
    ShellOutcome r;
    FILE* pipe = ::popen((command + " 2>&1 </dev/null").c_str(), "r");
    if (pipe == nullptr) return r;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    const int status = ::pclose(pipe);
    if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
    return r;
}

} // namespace TestSupport
