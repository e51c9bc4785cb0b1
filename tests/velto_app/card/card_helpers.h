#pragma once
// A main database built from the test fixtures with the core's importers (words, antonyms,
// example sentences, kanji, stroke order, pitch accent, morphemes, synonyms), and a Dear ImGui
// context without a window for drawing cards.
#include <functional>
#include <string>

#include <imgui.h>

namespace CardTest {

// Builds the database once per test program and points the core library's paths at it.
std::string useFixtureDictionary();

class Headless {
public:
    Headless();
    ~Headless();
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;
    // One frame with the pointer at `mouse`; body runs inside a full-screen window.
    void frame(const std::function<void()>& body, ImVec2 mouse = ImVec2(-1000, -1000), bool click = false);

private:
    ImGuiContext* m_context = nullptr;
};

} // namespace CardTest
