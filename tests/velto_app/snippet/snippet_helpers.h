#pragma once
// A small main database (words and example sentences from the test fixtures) that the
// word-lookup service opens as if it were the installed one.
#include <string>

namespace SnippetTest {

// Builds the database once per test program and points the core library's paths at it.
std::string useFixtureDictionary();

} // namespace SnippetTest
