#pragma once
// Showing part of a window's back buffer. A frame that changes a small part of a large window
// (a selection dragged over the capture overlay) need only draw and show that part: with software
// OpenGL, drawing and showing the whole screen-sized frame is what a pass costs. The back buffer
// keeps its pixels when parts of it are shown, so the next frame again draws only what changed.
// UI thread, with the window's OpenGL context current.
#include <vector>

#include "velto_platform/common/rect.h"

struct GLFWwindow;

namespace Velto::Platform::PartPresent {

// True when parts of `window`'s back buffer can be shown (GLX with GLX_MESA_copy_sub_buffer).
bool available(GLFWwindow* window);
// Shows the rectangles (window pixels, origin top left) of the back buffer, whose height is
// `bufferHeight`, without swapping: the back buffer keeps what it holds. False when it cannot.
bool show(GLFWwindow* window, const std::vector<Rect>& rects, int bufferHeight);

} // namespace Velto::Platform::PartPresent
