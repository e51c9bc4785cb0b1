#include <GLFW/glfw3.h>

#include "velto_platform/common/icon.h"

namespace Velto::Platform::Icon {

void apply(GLFWwindow* window) {
    if (window == nullptr) return;
    // Drawn once; GLFW copies the pixels, so the images only need to live for the call.
    static const Image kLarge = render(32);
    static const Image kSmall = render(16);
    GLFWimage images[2];
    images[0] = {kLarge.size, kLarge.size, const_cast<unsigned char*>(kLarge.rgba.data())};
    images[1] = {kSmall.size, kSmall.size, const_cast<unsigned char*>(kSmall.rgba.data())};
    glfwSetWindowIcon(window, 2, images);
}

} // namespace Velto::Platform::Icon
