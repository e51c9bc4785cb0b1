#pragma once
// The size a full-window screen was last given by the learner, kept in the settings file under
// "<prefix>.width" and "<prefix>.height", so the screen opens at that size next time. UI thread.
struct GLFWwindow;

class ScreenSizeMemory {
public:
    ScreenSizeMemory(const char* prefix, int defaultWidth, int defaultHeight)
        : m_prefix(prefix), m_defaultWidth(defaultWidth), m_defaultHeight(defaultHeight) {}

    // On entering the screen: the stored size (or the default), centred on the monitor under the pointer.
    void place(GLFWwindow* window);
    // Every pass: a size the learner changed is stored once the mouse button is up again.
    void pass(GLFWwindow* window);

private:
    const char* m_prefix;
    int m_defaultWidth;
    int m_defaultHeight;
    int m_width = 0;
    int m_height = 0;
    bool m_dirty = false;
    int m_settle = 0;   // passes after placing in which the window manager may still resize
};
