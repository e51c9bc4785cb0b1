#pragma once
// The capture while the desktop asks the learner whether to share the screen: the toast says so,
// and Escape gives the capture up (on a Wayland desktop the main window holds the keys, off the
// screens; elsewhere the dismiss hotkey takes it: the overlay is not up yet to take keys).
// UI thread.
namespace CaptureWait {

// Shows the waiting toast near the overlay area's top-left corner (desktop pixels).
void show(int x, int y);
bool shown();
// The picture came or the capture was given up: the toast and the hotkey go.
void end();
// The picture came after the desktop's question, taken while the toast stood on the screen: the
// toast goes (confirmed off the screen) and the picture is to be taken again without it. True
// once per capture, when that is so.
bool pictureHoldsTheToast();
// A new capture begins.
void reset();
// The screen left capture selection (Escape, another screen): a picture still on its way is given
// up, and one held is let go. Each main-loop pass outside modes 1 and 8.
void leftSelection();

} // namespace CaptureWait
