/*
 * Gives each test a folder of its own, plus helpers that write and read whole files as bytes. The
 * folder lives as long as its ScratchFolder object, which cannot be copied, so it is removed only
 * once.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed again with everything in it.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace VeltoTest {

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& label) {
        static std::atomic<int> counter{0};
        // Process id and counter keep parallel runs and repeated labels apart, as in
        // velto_process_4711_0.
        path_ = std::filesystem::temp_directory_path() /
                ("velto_" + label + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        // The error code overload reports failure without throwing, as a destructor must not
        // throw.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& rest) const { return path_ / rest; }

private:
    std::filesystem::path path_;
};

// Creates missing parent folders and replaces existing content.
inline void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that cannot be opened gives an empty string.
inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace VeltoTest
