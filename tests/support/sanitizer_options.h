#pragma once
// The sanitizer options of this test process ("NAME=value"), for the programs a test starts
// with an environment of its own: a sanitized build's program then reports (and suppresses)
// exactly as the test programs do. Empty in a plain build's run.
#include <cstdlib>
#include <string>
#include <vector>

namespace TestSupport {

inline std::vector<std::string> sanitizerOptions() {
    std::vector<std::string> options;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) options.push_back(std::string(name) + "=" + value);
    return options;
}

} // namespace TestSupport
