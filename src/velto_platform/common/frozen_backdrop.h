#pragma once
// The capture overlay's first picture on an X11 desktop without a compositing manager: the X
// server copies the screen and shows it, dimmed, as the overlay window's background the moment the
// window is mapped. A frame of software OpenGL over a huge screen comes seconds later (its buffers
// made anew, the picture handed over and drawn); until then the learner already sees the frozen
// screen, and the frames that follow draw the same picture over it. UI thread.
#include <string>

#include "velto_platform/common/image.h"
#include "velto_platform/common/rect.h"

struct GLFWwindow;

namespace Velto::Platform::FrozenBackdrop {

// Copies `area` (desktop pixels) of the screen into a picture the server keeps, moves `window`
// over the area and maps it showing that picture dimmed by `dim` (0 to 1, as the overlay's shade
// draws it), and gives the picture's pixels as a grab does. Empty, with the reason in `why` and
// the window left unmapped, where this desktop offers no such way (a Wayland session, a
// compositing manager, a server without the render extension, a window of another depth).
Image cover(GLFWwindow* window, const Rect& area, float dim, std::string& why);
// The window's background goes back to none, and the server's copy is freed.
void lift(GLFWwindow* window);

} // namespace Velto::Platform::FrozenBackdrop
