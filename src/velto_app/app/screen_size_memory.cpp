/*
 * Restores a screen's window size and saves later changes. place() must run first, because it sets
 * the size that pass() compares against and starts the settling count. After that, pass() adopts
 * sizes silently until the count runs out, then marks differences dirty and writes them.
 */
#include "velto_app/app/screen_size_memory.h"

#include <string>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "velto_app/app/window.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/overlay.h"

void ScreenSizeMemory::place(GLFWwindow* window) {
    if (window == nullptr) return;
    const auto& settings = Settings::SettingsManager::get();
    const std::string prefix = m_prefix;
    m_width = settings.getInt(prefix + ".width", m_defaultWidth);
    m_height = settings.getInt(prefix + ".height", m_defaultHeight);
    // One side too small rejects the pair: a stored 300x900 gives both defaults, not 320x900.
    if (m_width < 320 || m_height < 240) {
        m_width = m_defaultWidth;
        m_height = m_defaultHeight;
    }
    centerWindowOnCursorMonitor(window, m_width, m_height);
    m_dirty = false;
    m_settle = 10;
}

void ScreenSizeMemory::pass(GLFWwindow* window) {
    // A maximised window returns before the countdown, so its size is never stored and settling
    // resumes once it is restored.
    if (window == nullptr || glfwGetWindowAttrib(window, GLFW_MAXIMIZED)) return;
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    if (width < 1 || height < 1) return;
    if (m_settle > 0) {
        // What the window manager made of the placement is the window's size, not the learner's.
        --m_settle;
        m_width = width;
        m_height = height;
        return;
    }
    if (width != m_width || height != m_height) {
        m_width = width;
        m_height = height;
        m_dirty = true;
    }
    // A resize in progress changes the size on every pass: written once, when the drag ends.
    if (!m_dirty || Velto::Platform::Display::primaryButtonDown()) return;
    auto& settings = Settings::SettingsManager::get();
    const std::string prefix = m_prefix;
    settings.setInt(prefix + ".width", m_width);
    settings.setInt(prefix + ".height", m_height);
    settings.save();
    m_dirty = false;
}
