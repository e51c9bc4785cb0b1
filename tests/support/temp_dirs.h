#pragma once
// Fresh folders under the system's temporary folder, removed when the test program ends.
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

} // namespace TestSupport
