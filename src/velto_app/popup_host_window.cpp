/*
 * Keeps one transparent, undecorated GLFW window with an ImGui context of its own, and draws
 * popups in it over the screen. show creates the window on first use and places it; setHitRects
 * sets where it takes the pointer; frame feeds input to ImGui, runs the caller's drawing and swaps
 * buffers. The callbacks only record clicks and pointer positions for the next frame. Code that
 * switches contexts notes the caller's first, so that the main window can go on drawing
 * afterwards.
 */
#include "velto_app/popup_host_window.h"

#include <algorithm>
#include <cfloat>

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui_impl_opengl3.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/app_fonts.h"
#include "velto_app/gl_library.h"
#include "velto_app/jtext/jtext_widget.h"
#include "velto_platform/common/overlay.h"
#include "velto_platform/common/product.h"

namespace VeltoUI::PopupHost {
namespace {

GLFWwindow* g_window = nullptr;
ImGuiContext* g_context = nullptr;
Rect g_area;
// In screen coordinates, like g_area; applyInputRegion makes them relative to the window.
std::vector<Rect> g_hitRects;
bool g_visible = false;
double g_lastFrame = 0.0;
GLFWcursor* g_hand = nullptr;
GLFWcursor* g_arrow = nullptr;
// Left button changes since the last frame in order of arrival, true for a press and false for a
// release.
std::vector<bool> g_buttonEvents;
bool g_pointerInside = false;
double g_pointerX = 0.0;
double g_pointerY = 0.0;

// Puts back the OpenGL and ImGui contexts found on entry.
struct ContextKeeper {
    GLFWwindow* gl = glfwGetCurrentContext();
    ImGuiContext* imgui = ImGui::GetCurrentContext();
    // Nothing is put back on leaving scope: code that switches contexts has to call this itself.
    void restore() const {
        ImGui::SetCurrentContext(imgui);
        glfwMakeContextCurrent(gl);
    }
};

void onMouseButton(GLFWwindow* /*window*/, int button, int action, int /*mods*/) {
    if (button != GLFW_MOUSE_BUTTON_LEFT) return;
    g_buttonEvents.push_back(action == GLFW_PRESS);
}

void onCursorPos(GLFWwindow* /*window*/, double x, double y) {
    g_pointerInside = true;
    g_pointerX = x;
    g_pointerY = y;
}

void onCursorEnter(GLFWwindow* /*window*/, int entered) { g_pointerInside = entered == GLFW_TRUE; }

// Turns edges on the screen into a position in the window and a size: with the area at (100, 50),
// a rectangle from (120, 60) to (180, 90) becomes {20, 10, 60, 30}.
void applyInputRegion() {
    std::vector<Velto::Platform::Rect> region;
    region.reserve(g_hitRects.size());
    for (const Rect& r : g_hitRects)
        region.push_back({r.left - g_area.left, r.top - g_area.top, r.right - r.left, r.bottom - r.top});
    Velto::Platform::Overlay::setInputRegion(g_window, region);
}

bool create() {
    if (g_window != nullptr) return true;
    const ContextKeeper keep;

    // Hints stay set in GLFW between windows. They are reset here so that none set earlier apply,
    // and again after creation so that these do not reach the next window.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, GLFW_TRUE);
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    glfwWindowHint(GLFW_FLOATING, GLFW_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, Velto::kApplicationId);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, Velto::kApplicationId);
    glfwWindowHintString(GLFW_WAYLAND_APP_ID, Velto::kApplicationId);
    g_window = glfwCreateWindow(64, 64, "Veltoscope popups", nullptr, nullptr);
    glfwDefaultWindowHints();
    if (g_window == nullptr) {
        BT_ERROR("Popup host: GLFW could not create the window\n");
        return false;
    }
    Velto::Platform::Overlay::configure(g_window, {true, true, true});
    // An empty region until setHitRects is called, so the window takes no clicks before it has
    // boxes.
    Velto::Platform::Overlay::setInputRegion(g_window, {});
    glfwSetMouseButtonCallback(g_window, &onMouseButton);
    glfwSetCursorPosCallback(g_window, &onCursorPos);
    glfwSetCursorEnterCallback(g_window, &onCursorEnter);

    keepOpenGlLoaded();
    glfwMakeContextCurrent(g_window);
    // Acts on the current context, so it follows glfwMakeContextCurrent. With 0, swapping this
    // window does not add a second wait for the display's refresh to the loop.
    glfwSwapInterval(0);
    g_context = ImGui::CreateContext();
    // CreateContext leaves an already current context in place, so the new one must be selected
    // explicitly.
    ImGui::SetCurrentContext(g_context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoKeyboard;
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    // The boxes take the theme of the window that was current.
    if (keep.imgui != nullptr) {
        ImGui::SetCurrentContext(keep.imgui);
        // GetStyle refers to the current context's style, so a copy has to be carried across the
        // switch.
        const ImGuiStyle style = ImGui::GetStyle();
        ImGui::SetCurrentContext(g_context);
        ImGui::GetStyle() = style;
    }
    VeltoUI::Fonts::addBundled(io.Fonts, 21.0f, &JText::installVerticalFont);
    ImGui_ImplOpenGL3_Init("#version 330");
    g_hand = glfwCreateStandardCursor(GLFW_POINTING_HAND_CURSOR);
    g_arrow = glfwCreateStandardCursor(GLFW_ARROW_CURSOR);
    keep.restore();
    BT_INFO("Popup host: created (per-pixel alpha, click-through outside popups)\n");
    return true;
}

} // namespace

bool show(const Rect& area) {
    if (!create()) return false;
    g_area = area;
    glfwSetWindowPos(g_window, area.left, area.top);
    glfwSetWindowSize(g_window, std::max(1, area.right - area.left), std::max(1, area.bottom - area.top));
    if (!g_visible) {
        glfwShowWindow(g_window);
        g_visible = true;
        // Restarts the clock on opening; otherwise the first frame's time step would include all
        // the time spent hidden.
        g_lastFrame = glfwGetTime();
    }
    Velto::Platform::Overlay::show(g_window);
    return true;
}

void hide() {
    g_hitRects.clear();
    // Clicks not yet handed to ImGui are dropped, so they cannot land on the next popup shown.
    g_buttonEvents.clear();
    g_pointerInside = false;
    const bool wasVisible = g_visible;
    g_visible = false;
    if (g_window == nullptr) return;
    if (wasVisible) glfwHideWindow(g_window);
    applyInputRegion();
}

bool visible() { return g_visible; }

ImVec2 origin() { return ImVec2(static_cast<float>(g_area.left), static_cast<float>(g_area.top)); }

void setHitRects(std::vector<Rect> rects) {
    g_hitRects = std::move(rects);
    if (g_window != nullptr) applyInputRegion();
}

void frame(const std::function<void()>& draw) {
    if (!g_visible || g_window == nullptr || g_context == nullptr) return;
    const ContextKeeper keep;
    glfwMakeContextCurrent(g_window);
    ImGui::SetCurrentContext(g_context);
    ImGuiIO& io = ImGui::GetIO();

    int fbw = 0, fbh = 0, w = 0, h = 0;
    glfwGetFramebufferSize(g_window, &fbw, &fbh);
    glfwGetWindowSize(g_window, &w, &h);
    io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
    // On a scaled display a window 800 wide may have a framebuffer of 1600, giving a scale of 2. A
    // window of size zero gets 1 instead of a division by zero.
    io.DisplayFramebufferScale = ImVec2(w < 1 ? 1.0f : static_cast<float>(fbw) / static_cast<float>(w),
                                        h < 1 ? 1.0f : static_cast<float>(fbh) / static_cast<float>(h));
    const double now = glfwGetTime();
    // ImGui needs a time step above zero, which two frames at the same clock reading would not
    // give.
    io.DeltaTime = static_cast<float>(std::max(1.0 / 240.0, now - g_lastFrame));
    g_lastFrame = now;

    Velto::Platform::Overlay::updateInputRegion(g_window);
    // The platform's pointer position comes first, as cursor callbacks tell nothing while the
    // pointer is outside the input region. Failing that, the last callback position serves while
    // the pointer is inside, and -FLT_MAX tells ImGui there is no mouse.
    if (const auto p = Velto::Platform::Display::pointer()) {
        io.AddMousePosEvent(static_cast<float>(p->x - g_area.left), static_cast<float>(p->y - g_area.top));
    } else if (g_pointerInside) {
        io.AddMousePosEvent(static_cast<float>(g_pointerX), static_cast<float>(g_pointerY));
    } else {
        io.AddMousePosEvent(-FLT_MAX, -FLT_MAX);
    }
    // Both halves of a quick click reach ImGui, in order.
    for (const bool pressed : g_buttonEvents) io.AddMouseButtonEvent(0, pressed);
    g_buttonEvents.clear();

    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    draw();
    ImGui::Render();
    glViewport(0, 0, fbw, fbh);
    // Alpha zero keeps the screen visible wherever no popup is drawn.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(g_window);

    // Remembers that the hand is showing, so that the arrow is put back once when the pointer
    // leaves the boxes, not on each frame.
    static bool handShown = false;
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow)) {
        handShown = ImGui::GetMouseCursor() == ImGuiMouseCursor_Hand;
        glfwSetCursor(g_window, handShown ? g_hand : g_arrow);
    } else if (handShown) {
        handShown = false;
        glfwSetCursor(g_window, g_arrow);
    }
    keep.restore();
}

void shutdown() {
    if (g_window == nullptr) return;
    const ContextKeeper keep;
    glfwMakeContextCurrent(g_window);
    ImGui::SetCurrentContext(g_context);
    // The backend frees its GL objects and its data in the ImGui context, so both contexts must be
    // current and still alive here.
    ImGui_ImplOpenGL3_Shutdown();
    // If the caller's context is the one about to be destroyed, null is made current instead of a
    // dangling pointer; the same holds for the GL window below.
    ImGui::SetCurrentContext(keep.imgui == g_context ? nullptr : keep.imgui);
    ImGui::DestroyContext(g_context);
    g_context = nullptr;
    glfwMakeContextCurrent(keep.gl == g_window ? nullptr : keep.gl);
    if (g_hand != nullptr) glfwDestroyCursor(g_hand);
    if (g_arrow != nullptr) glfwDestroyCursor(g_arrow);
    g_hand = g_arrow = nullptr;
    glfwDestroyWindow(g_window);
    // Null again, so a later show builds the window and its context afresh.
    g_window = nullptr;
    g_visible = false;
}

} // namespace VeltoUI::PopupHost
