#pragma once
// The word-box window: borderless, transparent and always on top, laid over the word boxes of
// one recognition result. Clicks outside the boxes pass through to the window below. It has its
// own OpenGL and ImGui contexts and feeds ImGui the pointer and the left button itself; it takes
// no keyboard input. UI thread only.
#include <functional>
#include <vector>

#include <imgui.h>

namespace VeltoUI::PopupHost {

// Desktop pixels, given by the four edges.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Rect&) const = default;
};

// The room the window keeps around its boxes: a box's outline and marks over its top line reach
// a little beyond its edges.
constexpr int kMargin = 2;

// Makes the window and draws a hidden frame of the kind the boxes draw, so that the first
// capture's boxes do not wait for it. Once the program is otherwise ready; UI thread.
void prepare();
// The same once more after `hide` let the window go (boxes over a huge screen); nothing
// otherwise. For a pass in which the program is idle.
void prepareAgain();
// Creates the window on first use; false when it cannot be made.
bool show(const Rect& area);
void hide();
bool visible();
// The window's top-left corner on the desktop.
ImVec2 origin();
// The rectangles (desktop pixels) that take clicks; everywhere else is click-through.
void setHitRects(std::vector<Rect> rects);
// One frame of the window: `draw` runs between NewFrame and Render of its ImGui context.
void frame(const std::function<void()>& draw);
void shutdown();

} // namespace VeltoUI::PopupHost
