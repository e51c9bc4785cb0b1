#include "velto_app/app/hidden_frame_buffers.h"

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace HiddenFrameBuffers {

void letGo(GLFWwindow* window) {
    if (window == nullptr || glfwGetWindowAttrib(window, GLFW_VISIBLE) || glfwGetCurrentContext() != window) return;
    glfwSetWindowSize(window, 1, 1);
    // The buffers follow the window's size when a frame is drawn after a swap, not before (a
    // frame shown in parts, see PartPresent, is no swap): the second frame is drawn at 1x1.
    for (int frame = 0; frame < 2; ++frame) {
        glViewport(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glfwSwapBuffers(window);
    }
}

} // namespace HiddenFrameBuffers
