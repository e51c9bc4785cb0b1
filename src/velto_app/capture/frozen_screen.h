#pragma once
// The desktop as it stood when a capture began, on desktops where the capture overlay cannot
// be see-through or the screen cannot be read again once the overlay covered it (X11 without a
// compositing manager, every Wayland session): the overlay shows this picture, dimmed outside
// the selection, and the selection is cut from it - no second grab after the release, so no
// race with programs that repaint what the overlay uncovered. UI thread, with the main
// window's OpenGL context current.
#include <string>

#include <opencv2/core.hpp>

#include "velto_app/app/window.h"
#include "velto_platform/common/image.h"
#include "velto_platform/common/rect.h"

struct ImDrawList;

namespace FrozenScreen {

enum class State {
    None,      // this desktop shows the live screen under the overlay
    Waiting,   // the picture is on its way
    Asking,    // the desktop is asking the learner whether to share the screen
    Held,      // the picture is in
    Failed,    // no picture: see failure()
};

// Starts the picture of the overlay's area, before the overlay is mapped, when the desktop
// needs it; otherwise keeps nothing. Never waits for the desktop. Where the X server can show
// the frozen screen itself (shaded by `dim`, as draw shades it), the main window is mapped over
// the area showing it and the picture is in at once.
void take(const OverlayRect& area, float dim);
// Once per pass of the overlay: takes in a picture that arrived, and tells where things stand.
State update();
bool held();
// The picture over the whole window, dimmed by `dim` (0 to 1) outside the dragged rectangle.
void draw(ImDrawList* list, const DragState& drag, float dim);
// The rectangle (desktop pixels) cut from the held picture, as the recogniser reads it (B, G,
// R); what lies outside the picture stays black. Empty when no picture is held.
cv::Mat cut(const Velto::Platform::Rect& rect);
// The rectangle (desktop pixels) out of `picture`, which shows `area`, in one pass as B, G, R:
// a selection of the whole screen is copied once, not once cut and once converted. What lies
// outside the picture stays black. Empty for an empty picture or rectangle.
cv::Mat cutFrom(const Velto::Platform::Image& picture, const OverlayRect& area, const Velto::Platform::Rect& rect);
// Why the picture failed, and whether the desktop refused it.
std::string failure(bool& refused);
// Lets the picture go; one still on its way is given up (and deleted where it arrives).
void release();

} // namespace FrozenScreen
