#pragma once
// A debug log of where the screens draw their texts, so that a test (or a learner's log) can
// tell whether a window cuts one off: "Text: <screen>.<name> at x0,y0 to x1,y1 in WxH" with
// ", cut" when the window it stands in (a list, a pane, the screen) does not show it whole, and
// ", out of view" when its list is scrolled away from it (judged across only, then). Each place
// is written when it changes. UI thread, between NewFrame and Render.
#include <string>

struct ImVec2;

namespace DrawnText {

// The last item drawn (a text, or a control with its label).
void note(const char* screen, const std::string& name);
// A text drawn at [min, max] (screen pixels) inside the current window or table cell: a header
// whose cell is narrower than its text, say, where the item is the cell.
void noteRect(const char* screen, const std::string& name, const ImVec2& min, const ImVec2& max);

} // namespace DrawnText
