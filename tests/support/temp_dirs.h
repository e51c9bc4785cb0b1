#pragma once
// Folders under the temporary folder. tempDir's are removed when the test program ends.
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace TestSupport {

inline std::filesystem::path tempDir(const std::string& tag) {
    struct Registry {
        std::vector<std::filesystem::path> dirs;
        int counter = 0;
        ~Registry() {
            std::error_code ec;
            for (const auto& d : dirs) std::filesystem::remove_all(d, ec);
        }
    };
    static Registry registry;
    auto dir = std::filesystem::temp_directory_path() /
               ("velto-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(registry.counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    registry.dirs.push_back(dir);
    return dir;
}

// A template for mkdtemp in the temporary folder (TMPDIR when set: the suite's runs give every
// test a folder of their own that the run removes whole, even after a test that was killed).
inline std::string tempTemplate(const std::string& pattern) {
    return (std::filesystem::temp_directory_path() / pattern).string();
}

} // namespace TestSupport
