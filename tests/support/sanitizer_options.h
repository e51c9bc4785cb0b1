#pragma once
// The sanitizer options of this test process ("NAME=value"), for the programs a test starts
// with an environment of its own: a sanitized build's program then reports (and suppresses)
// exactly as the test programs do. Empty in a plain build's run.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace TestSupport {

inline std::vector<std::string> sanitizerOptions() {
    std::vector<std::string> options;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) options.push_back(std::string(name) + "=" + value);
    return options;
}

// The same options for a program that runs as another user: the suppression files they name (in
// the checkout, which may lie in a home folder closed to that user) are copied into `folder`,
// which that user can read, and named there.
inline std::vector<std::string> sanitizerOptionsCopiedTo(const std::string& folder) {
    std::vector<std::string> options = sanitizerOptions();
    const std::string key = "suppressions=";
    for (std::string& option : options) {
        // NAME=flag:flag:...; only a flag named exactly "suppressions" holds a file.
        const std::size_t equals = option.find('=');
        std::string copied = option.substr(0, equals + 1);
        const std::string flags = option.substr(equals + 1);
        std::size_t from = 0;
        for (bool first = true; from <= flags.size(); first = false) {
            const std::size_t to = std::min(flags.find(':', from), flags.size());
            std::string flag = flags.substr(from, to - from);
            if (flag.starts_with(key)) {
                const std::filesystem::path source = flag.substr(key.size());
                const std::filesystem::path copy = std::filesystem::path(folder) / source.filename();
                std::error_code ec;
                std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing, ec);
                std::filesystem::permissions(copy,
                                             std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                 std::filesystem::perms::others_read,
                                             ec);
                flag = key + copy.string();
            }
            copied += (first ? "" : ":") + flag;
            from = to + 1;
        }
        option = copied;
    }
    return options;
}

} // namespace TestSupport
