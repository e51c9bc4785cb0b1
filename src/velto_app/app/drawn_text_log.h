#pragma once
// A debug log of where the screens draw their texts, so that a test (or a learner's log) can
// tell whether a window cuts one off: "Text: <screen>.<name> at x0,y0 to x1,y1 in WxH" with
// ", cut" when the window it stands in (a list, a pane, the screen) does not show it whole. Each
// place is written when it changes. UI thread, between NewFrame and Render.
#include <string>

namespace DrawnText {

// The last item drawn (a text, or a control with its label).
void note(const char* screen, const std::string& name);

} // namespace DrawnText
