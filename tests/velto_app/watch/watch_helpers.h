#pragma once
// What the Watch tests share: a small main database (fixture words and example sentences) that
// the word-lookup service opens as the installed one, a Dear ImGui context without a window,
// and a wait.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <imgui.h>

namespace WatchTest {

// Builds the database once per test program and points the core library's paths at it.
std::string useFixtureDictionary();

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// A Dear ImGui context over the bundled fonts, with no window or GPU.
class Headless {
public:
    explicit Headless(float fontSize = 24.0f);
    ~Headless();
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;
    // One frame with the pointer at `mouse`: body runs in a window at (0, 0) of the display size.
    void frame(const std::function<void()>& body, ImVec2 mouse = ImVec2(-1, -1));

private:
    ImGuiContext* m_context = nullptr;
};

} // namespace WatchTest
