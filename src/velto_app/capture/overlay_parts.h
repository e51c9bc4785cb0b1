#pragma once
// The capture overlay over the screen as the capture found it, drawn a part at a time. The frozen
// picture fills the whole screen-sized window, but a move of the drag changes only the bands
// between the old selection and the new one, and the frame and status text drawn over them. The
// first two frames of a picture are drawn whole; each later one draws and shows only what
// changed, the rest staying in the back buffer as it was. Where parts cannot be shown (see PartPresent),
// or when anything else is drawn in the window, each frame is drawn whole and swapped as before.
// UI thread, with the main window's OpenGL context current.
#include "velto_app/app/window.h"

struct GLFWwindow;
struct ImDrawData;

namespace OverlayParts {

// The overlay drew the frozen picture this pass with this selection and shade.
void noteFrame(const DragState& drag, float dim);
// Draws this pass's frame of `window` a part at a time when it can: true when it did (the frame
// is on the screen), false when the caller must draw it whole and swap.
bool present(GLFWwindow* window, ImDrawData* data);
// The back buffer no longer holds the overlay's last frame (a new picture, a whole frame swapped).
void forget();

} // namespace OverlayParts
