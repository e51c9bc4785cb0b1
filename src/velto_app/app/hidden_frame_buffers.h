#pragma once
// The frame buffers a hidden window keeps. A window holds the buffers of the size it was last
// drawn at for as long as it lives: with software OpenGL (Mesa's llvmpipe, a desktop without a
// GPU driver) a screen-sized back buffer and the shared image it is shown through, 16 MB at
// 1920x1080 for the capture overlay. Sized down and drawn once while hidden, it holds next to
// nothing; whatever shows it next sets the size it needs.
struct GLFWwindow;

namespace HiddenFrameBuffers {

// Lets the buffers of a hidden `window` go. Does nothing while it shows or when another
// window's OpenGL context is current. UI thread.
void letGo(GLFWwindow* window);

} // namespace HiddenFrameBuffers
