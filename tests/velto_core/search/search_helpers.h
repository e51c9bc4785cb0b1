#pragma once
// Builds small main databases from the fixtures in tests/fixtures/dict.
#include <filesystem>
#include <string>

namespace TestCorpus {

inline constexpr const char* kMecabDictDir = "/var/lib/mecab/dic/ipadic-utf8";

std::string fixture(const std::string& name);
// A fresh folder under the system's temporary folder, removed when the process ends.
std::filesystem::path tempDir(const std::string& tag);
// Imports the word fixture (with antonyms) into a new database at path.
void buildWords(const std::string& path);
// Imports every fixture into a new database at path and returns path.
std::string buildAll(const std::string& path);

} // namespace TestCorpus
