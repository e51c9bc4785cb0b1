#pragma once
// A small main database (words and example sentences from the test fixtures) that the
// word-lookup service opens as if it were the installed one.
#include <chrono>
#include <string>
#include <thread>

namespace SnippetTest {

// Builds the database once per test program and points the core library's paths at it.
std::string useFixtureDictionary();

// Waits until the condition holds; a lookup on the fixture dictionary takes milliseconds.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

} // namespace SnippetTest
