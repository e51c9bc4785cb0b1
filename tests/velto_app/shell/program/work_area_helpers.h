#pragma once
// The desktop as a window manager that frames its windows publishes it: the work area (the
// screen less its panels), a window's box with its frame, a window found by its UTF-8 title, and
// a panel of the test's own that reserves a strip of the screen as a desktop's panel does.
#include <cstddef>
#include <ostream>
#include <string>

#include "program_helpers.h"

namespace ShellTest {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
};

std::ostream& operator<<(std::ostream& os, const Box& b);

bool inside(const Box& area, const Box& b);
bool overlaps(const Box& a, const Box& b);

// Item `index` of a window's 32-bit property; -1 when it has none.
long cardinal(::Display* d, Window w, const char* property, std::size_t index);

// A window manager runs on the desktop and says so (_NET_SUPPORTING_WM_CHECK).
bool windowManagerUp(::Display* d);

// The desktop's work area as the window manager publishes it (_NET_WORKAREA).
Box workArea(::Display* d);

// The mapped window whose _NET_WM_NAME is `name` (the program sets a Russian title in UTF-8),
// also inside a window manager's frame; 0 when none.
Window findByTitle(::Display* d, const std::string& name);

// The window with the frame its window manager put around it.
bool outerBox(const Desktop& desktop, Window w, Box& outer);

// A dock (a desktop's panel) of `height` pixels along the foot of the screen, which asks the
// window manager to keep other windows off it (_NET_WM_STRUT_PARTIAL); gone with the object.
class FootPanel {
public:
    explicit FootPanel(int height);
    ~FootPanel();
    FootPanel(const FootPanel&) = delete;
    FootPanel& operator=(const FootPanel&) = delete;
    bool ok() const { return m_window != 0; }

private:
    ::Display* m_display = nullptr;
    Window m_window = 0;
};

} // namespace ShellTest
