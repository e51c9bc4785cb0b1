#pragma once
// The desktop as it stood when a capture began, for the capture overlay on a desktop without a
// compositing manager: there the overlay cannot be see-through (it would show black), so it shows
// this picture of the screen instead, dimmed outside the selection. UI thread, with the main
// window's OpenGL context current.
#include "velto_app/app/window.h"

struct ImDrawList;

namespace FrozenScreen {

// Grabs the overlay's area before the overlay is mapped, when the desktop needs it (an X11
// session with no compositing manager); otherwise keeps nothing. True when a picture is held.
bool take(const OverlayRect& area);
bool held();
// The picture over the whole window, dimmed by `dim` (0 to 1) outside the dragged rectangle.
void draw(ImDrawList* list, const DragState& drag, float dim);
void release();

} // namespace FrozenScreen
