#pragma once
// A window that repaints late, as a web browser does: whatever uncovers it (a window above going
// away) finds it blank white, and its Japanese text is drawn again only 200 ms later, by a
// thread of its own. Ends with the object.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

typedef struct _XDisplay Display;
typedef unsigned long XID;
typedef XID Window;

namespace ShellTest {

class LateTextWindow {
public:
    LateTextWindow(const std::string& text, int x, int y, int width, int height, int pixelSize);
    ~LateTextWindow();
    LateTextWindow(const LateTextWindow&) = delete;
    LateTextWindow& operator=(const LateTextWindow&) = delete;
    bool ok() const { return m_window != 0; }
    // Times the text was drawn (once per uncovering), each counted once the server has drawn it.
    int paints() const { return m_paints.load(); }

private:
    void serve();
    void paint();
    std::vector<std::uint32_t> m_canvas;
    int m_width = 0, m_height = 0;
    ::Display* m_display = nullptr;
    Window m_window = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_paints{0};
    std::thread m_thread;
};

} // namespace ShellTest
