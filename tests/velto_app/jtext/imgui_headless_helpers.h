#pragma once

// A Dear ImGui context without a window or GPU: the atlas lives on the CPU, texture requests
// are acknowledged, frames are built and thrown away.
#include <imgui.h>

#include <functional>

namespace Headless {

class Context {
public:
    // Adds the bundled fonts at this size, installing the vertical font when asked.
    Context(float fontSize, bool verticalFont);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // One frame: body runs inside a full-screen window at (0, 0) without padding.
    void frame(const std::function<void()>& body);
    ImGuiContext* get() const { return m_context; }

private:
    ImGuiContext* m_context = nullptr;
};

} // namespace Headless
