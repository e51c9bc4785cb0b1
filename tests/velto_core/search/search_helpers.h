#pragma once
// Builds small main databases from the fixtures in tests/fixtures/dict.
#include <filesystem>
#include <functional>
#include <string>

namespace SQLite { class Database; }

namespace TestCorpus {

inline constexpr const char* kMecabDictDir = "/var/lib/mecab/dic/ipadic-utf8";

std::string fixture(const std::string& name);
// A fresh folder under the system's temporary folder, removed when the process ends.
std::filesystem::path tempDir(const std::string& tag);
// Imports the word fixture (with antonyms) into a new database at path.
void buildWords(const std::string& path);
// Imports every fixture into a new database at path and returns path.
std::string buildAll(const std::string& path);

// Runs an import in a transaction on the database at path; gives the error text it failed
// with, or an empty text when it did not fail.
std::string importError(const std::string& path, const std::function<void(SQLite::Database&)>& import);

} // namespace TestCorpus
