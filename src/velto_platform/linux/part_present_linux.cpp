// Parts of a window shown with GLX_MESA_copy_sub_buffer, which Mesa's drivers offer (software
// OpenGL among them). Elsewhere (EGL, a driver without it) every frame is swapped whole.
#include "velto_platform/common/part_present.h"

#include <unordered_map>

#include <epoxy/glx.h>

#define GLFW_EXPOSE_NATIVE_X11
#define GLFW_EXPOSE_NATIVE_GLX
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

namespace Velto::Platform::PartPresent {
namespace {

// Per GLX window: whether its display offers the extension; asked once.
std::unordered_map<GLXWindow, bool> g_offered;

GLXWindow glxWindow(GLFWwindow* window) {
    if (window == nullptr || glfwGetPlatform() != GLFW_PLATFORM_X11 ||
        glfwGetWindowAttrib(window, GLFW_CONTEXT_CREATION_API) != GLFW_NATIVE_CONTEXT_API)
        return None;
    return glfwGetGLXWindow(window);
}

} // namespace

bool available(GLFWwindow* window) {
    const GLXWindow drawable = glxWindow(window);
    if (drawable == None) return false;
    const auto known = g_offered.find(drawable);
    if (known != g_offered.end()) return known->second;
    ::Display* display = glfwGetX11Display();
    const bool offered = display != nullptr && epoxy_has_glx_extension(display, DefaultScreen(display), "GLX_MESA_copy_sub_buffer");
    g_offered.emplace(drawable, offered);
    return offered;
}

bool show(GLFWwindow* window, const std::vector<Rect>& rects, int bufferHeight) {
    if (!available(window)) return false;
    ::Display* display = glfwGetX11Display();
    const GLXWindow drawable = glxWindow(window);
    for (const Rect& r : rects) {
        if (r.width <= 0 || r.height <= 0) continue;
        // GLX counts rows from the bottom of the window.
        glXCopySubBufferMESA(display, drawable, r.x, bufferHeight - r.y - r.height, r.width, r.height);
    }
    return true;
}

} // namespace Velto::Platform::PartPresent
