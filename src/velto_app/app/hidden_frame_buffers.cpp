#include "velto_app/app/hidden_frame_buffers.h"

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace HiddenFrameBuffers {

void letGo(GLFWwindow* window) {
    if (window == nullptr || glfwGetWindowAttrib(window, GLFW_VISIBLE) || glfwGetCurrentContext() != window) return;
    glfwSetWindowSize(window, 1, 1);
    // The buffers follow the window's size when a frame is drawn, not before; software OpenGL
    // asks the window's size again only in the frame after a swap, so a window whose last frame
    // was skipped (nothing had changed) or shown in parts (see PartPresent, no swap) still drew
    // the first of these at its old size. Two tiny frames, the clear kept to one pixel.
    const GLboolean scissored = glIsEnabled(GL_SCISSOR_TEST);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glViewport(0, 0, 1, 1);
    for (int frame = 0; frame < 2; ++frame) {
        glClear(GL_COLOR_BUFFER_BIT);
        glfwSwapBuffers(window);
    }
    if (!scissored) glDisable(GL_SCISSOR_TEST);
}

} // namespace HiddenFrameBuffers
