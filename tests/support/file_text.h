#pragma once
// Whole files as bytes: a fixture a test writes, or what the program wrote.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace TestSupport {

// The file's bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the file whole and gives its path back.
inline std::string writeFile(const std::filesystem::path& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
    return path.string();
}

} // namespace TestSupport
