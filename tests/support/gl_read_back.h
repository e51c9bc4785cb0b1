#pragma once

// The pixels a test has just drawn with OpenGL, read back from the current framebuffer.
#include <algorithm>
#include <cstddef>
#include <vector>

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

namespace TestSupport {

// width x height RGBA bytes, rows from the top (OpenGL hands them over from the bottom).
inline std::vector<unsigned char> readFramebufferTopDown(int width, int height)
{
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<unsigned char> bottomUp(row * static_cast<std::size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<unsigned char> rgba(bottomUp.size());
    for (int y = 0; y < height; ++y)
        std::copy_n(&bottomUp[static_cast<std::size_t>(height - 1 - y) * row], row, &rgba[static_cast<std::size_t>(y) * row]);
    return rgba;
}

// What ImGui rendered last, drawn into the window's framebuffer cleared to the clear colour in
// force and read back as by readFramebufferTopDown; width and height are the framebuffer's.
inline std::vector<unsigned char> drawAndReadBack(GLFWwindow* window, int& width, int& height)
{
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glFinish();
    return readFramebufferTopDown(width, height);
}

} // namespace TestSupport
