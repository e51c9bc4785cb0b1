#pragma once
// A main database built from the sentence fixture through the word importer, once per
// test program, and removed at its end.
#include <string>

namespace Search { class DictSearch; }

namespace FixtureDictionary {

// The database file (built on first use).
const std::string& path();
// A search over it, shared by the tests of the program.
Search::DictSearch& search();

} // namespace FixtureDictionary
