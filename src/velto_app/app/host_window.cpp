/*
 * Runs a small window with an ImGui context of its own beside the main one, either an ordinary
 * window or an overlay. create() makes it hidden, place() and show() bring it up, and frame() then
 * does one pass: it gathers pointer and clicks, runs the caller's drawing code, and swaps when the
 * gate finds the result changed. The GLFW callbacks only store input for the next frame(). Work
 * that switches contexts puts the caller's back before it returns. destroy() takes everything down
 * in the reverse order and leaves the object ready for another create().
 */
#include "velto_app/app/host_window.h"

#include <algorithm>
#include <cfloat>

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui_impl_opengl3.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/gl_library.h"
#include "velto_app/app/redraw.h"
#include "velto_app/app/shared_fonts.h"
#include "velto_app/app/ui_fonts.h"
#include "velto_app/app/window.h"
#include "velto_core/metrics/metrics.h"
#include "velto_platform/common/icon.h"
#include "velto_platform/common/overlay.h"
#include "velto_platform/common/product.h"

namespace VeltoUI {
namespace {

// The pointer stored by create(), so the HostWindow must stay at the same address for as long as
// its window lives.
HostWindow* owner(GLFWwindow* window) { return static_cast<HostWindow*>(glfwGetWindowUserPointer(window)); }

// Puts back the OpenGL and ImGui contexts found on entry.
struct ContextKeeper {
    // Both are read as the keeper is made, so it must be declared before the first switch. It has
    // no destructor to do the work: restore() has to be called on the way out.
    GLFWwindow* gl = glfwGetCurrentContext();
    ImGuiContext* imgui = ImGui::GetCurrentContext();
    void restore() const {
        ImGui::SetCurrentContext(imgui);
        glfwMakeContextCurrent(gl);
    }
};

} // namespace

// Returns true at once when the window already exists, so it may be called before each use. On
// failure it returns false with no window held, and a later call tries again.
bool HostWindow::create() {
    VELTO_TIMED_SCOPE();
    if (m_window != nullptr) return true;
    const ContextKeeper keep;

    // Window hints are global to GLFW and last until changed. They are reset here against
    // leftovers of another window, and again after creation so that these do not reach the next
    // one.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    if (m_options.ordinary) {
        glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    } else {
        glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, GLFW_TRUE);
        glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
        glfwWindowHint(GLFW_FLOATING, GLFW_TRUE);
        glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
        glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    }
    setProgramWindowHints();
    // With the main window's OpenGL objects, so that its atlas texture draws here too.
    GLFWwindow* share = SharedFonts::window();
    // 64x64 is only a starting size; place() gives the real one.
    m_window = glfwCreateWindow(64, 64, m_options.title, nullptr, share);
    if (m_window == nullptr && share != nullptr) {
        BT_WARN("{}: no window sharing the main one's OpenGL objects; made with fonts of its own\n", m_options.title);
        // Also read further down, where a null share makes the window load its own fonts.
        share = nullptr;
        m_window = glfwCreateWindow(64, 64, m_options.title, nullptr, nullptr);
    }
    glfwDefaultWindowHints();
    if (m_window == nullptr) {
        BT_ERROR("{}: GLFW could not create the window\n", m_options.title);
        // No context has been switched yet, so there is nothing to restore.
        return false;
    }
    glfwSetWindowUserPointer(m_window, this);
    glfwSetMouseButtonCallback(m_window, &HostWindow::onMouseButton);
    glfwSetCursorPosCallback(m_window, &HostWindow::onCursorPos);
    glfwSetCursorEnterCallback(m_window, &HostWindow::onCursorEnter);
    Redraw::watchDamage(m_window);

    if (m_options.ordinary) {
        Velto::Platform::Icon::apply(m_window);
    } else {
        Velto::Platform::Overlay::configure(m_window, {true, true, true});
        // Starts with no rectangle that takes clicks; setInputRegion() names them later.
        if (m_options.clickThrough) Velto::Platform::Overlay::setInputRegion(m_window, {});
    }

    keepOpenGlLoaded();
    glfwMakeContextCurrent(m_window);
    // Applies to the context that is current, hence after the switch. With 0 a swap does not wait
    // for the screen's refresh, so this window does not hold up the thread it shares with others.
    glfwSwapInterval(0);
    // Lending needs both: OpenGL objects shared between the windows, or the atlas texture would
    // mean nothing here, and an atlas to lend. Otherwise ImGui makes an atlas for this context.
    m_sharedFonts = share != nullptr && SharedFonts::atlas() != nullptr;
    m_context = ImGui::CreateContext(m_sharedFonts ? SharedFonts::atlas() : nullptr);
    ImGui::SetCurrentContext(m_context);
    ImGuiIO& io = ImGui::GetIO();
    // Without file names ImGui neither reads nor writes its settings and log files for this
    // window.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoKeyboard;
    // Tells ImGui that cursor shapes are honoured; frame() does so for the hand and shows the
    // arrow for the others.
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    if (m_sharedFonts) {
        m_font = SharedFonts::font();
        ImGui::GetStyle().FontSizeBase = m_options.fontSize;
    } else {
        m_font = UiFonts::load(io.Fonts, m_options.fontSize, m_options.verticalGlyphs);
    }
    // Needs this window's OpenGL context and its ImGui context current, both set above.
    ImGui_ImplOpenGL3_Init("#version 330");
    m_handCursor = glfwCreateStandardCursor(GLFW_POINTING_HAND_CURSOR);
    m_arrowCursor = glfwCreateStandardCursor(GLFW_ARROW_CURSOR);
    keep.restore();

    const char* kind = m_options.ordinary    ? "an ordinary window"
                       : m_options.clickThrough ? "an overlay, click-through outside its region"
                                                : "an overlay";
    BT_INFO("{}: created ({}{})\n", m_options.title, kind, m_sharedFonts ? ", the main window's fonts" : "");
    return true;
}

void HostWindow::place(int x, int y, int width, int height) {
    if (m_window == nullptr) return;
    glfwSetWindowPos(m_window, x, y);
    // A width or height below 1 is raised to 1.
    glfwSetWindowSize(m_window, std::max(width, 1), std::max(height, 1));
}

void HostWindow::show() {
    if (m_window == nullptr) return;
    if (m_options.ordinary) {
        // A minimised window is brought back first, so that showing and focusing it has an effect
        // the user can see.
        if (glfwGetWindowAttrib(m_window, GLFW_ICONIFIED)) glfwRestoreWindow(m_window);
        glfwShowWindow(m_window);
        glfwFocusWindow(m_window);
    } else {
        Velto::Platform::Overlay::show(m_window);
    }
    // Done on the change from hidden to shown only. The clock restarts, so that ten seconds spent
    // hidden do not arrive as one ten-second step in animations, and the gate is told to draw even
    // if the content equals the last frame. Showing a window already up forces no redraw.
    if (!m_shown) {
        m_lastFrame = glfwGetTime();
        m_gate.invalidate();
    }
    m_shown = true;
}

void HostWindow::hide() {
    if (m_window != nullptr && m_shown) glfwHideWindow(m_window);
    m_shown = false;
    m_pointerInside = false;
    // A click still waiting would otherwise be played into the first frame after the next show().
    m_buttons.clear();
}

// Follows show() and hide(), not the desktop: a minimised window still counts as visible.
bool HostWindow::visible() const { return m_window != nullptr && m_shown; }

bool HostWindow::minimised() const { return m_window != nullptr && glfwGetWindowAttrib(m_window, GLFW_ICONIFIED); }

void HostWindow::raise() {
    if (m_window != nullptr && m_shown && !m_options.ordinary) Velto::Platform::Overlay::raise(m_window);
}

void HostWindow::setInputRegion(const std::vector<Velto::Platform::Rect>& rects) {
    // Other kinds of window ignore the call, so callers need not ask which kind they hold.
    if (m_window == nullptr || m_options.ordinary || !m_options.clickThrough) return;
    Velto::Platform::Overlay::setInputRegion(m_window, rects);
}

void HostWindow::setVisibleRegion(const std::vector<Velto::Platform::Rect>& rects) {
    if (m_window == nullptr || m_options.ordinary) return;
    Velto::Platform::Overlay::setVisibleRegion(m_window, rects);
}

void HostWindow::followPointer() {
    if (m_window == nullptr || !m_shown || m_options.ordinary || !m_options.clickThrough) return;
    Velto::Platform::Overlay::updateInputRegion(m_window);
}

void HostWindow::setTitle(const std::string& title) {
    if (m_window != nullptr) glfwSetWindowTitle(m_window, title.c_str());
}

// Reports each request once: reading it clears the flag. The window stays open, and what closing
// means is left to the caller.
bool HostWindow::takeCloseRequest() {
    if (m_window == nullptr || !glfwWindowShouldClose(m_window)) return false;
    glfwSetWindowShouldClose(m_window, GLFW_FALSE);
    return true;
}

float HostWindow::scale() const {
    if (m_window == nullptr) return 1.0f;
    float sx = 1.0f, sy = 1.0f;
    glfwGetWindowContentScale(m_window, &sx, &sy);
    int fbw = 0, fbh = 0, ww = 0, wh = 0;
    glfwGetFramebufferSize(m_window, &fbw, &fbh);
    glfwGetWindowSize(m_window, &ww, &wh);
    float s = sx;
    // The content scale less what the framebuffer already adds, so sizes in window units are not
    // enlarged twice. At content scale 2, a framebuffer 1600 wide for a window 800 wide gives 1,
    // while 800 for 800 gives 2. A window without size keeps the plain content scale.
    if (fbw > 0 && ww > 0) s = sx / (static_cast<float>(fbw) / static_cast<float>(ww));
    return s > 0.0f ? s : 1.0f;
}

// Switches the ImGui context alone, not the OpenGL one, so `fn` may measure or change ImGui state
// but must not draw. Without a context `fn` is not run.
void HostWindow::withContext(const std::function<void()>& fn) {
    if (m_context == nullptr) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(m_context);
    fn();
    ImGui::SetCurrentContext(previous);
}

// One pass of the window. `draw` is not called at all while the window is hidden or its lent fonts
// are not ready, so nothing the caller depends on should happen only there.
void HostWindow::frame(const std::function<void()>& draw, const ImVec4& clear) {
    VELTO_TIMED_SCOPE();
    if (m_window == nullptr || !m_shown || m_context == nullptr) return;
    if (m_sharedFonts && !SharedFonts::ready()) return;
    const ContextKeeper keep;
    if (keep.imgui != nullptr && keep.imgui != m_context) {
        // Copied before the switch, because GetStyle() reads the current context. The window thus
        // takes on the look of the context it is called from, each pass anew.
        const ImGuiStyle style = ImGui::GetStyle();
        ImGui::SetCurrentContext(m_context);
        ImGui::GetStyle() = style;
    }
    glfwMakeContextCurrent(m_window);
    ImGui::SetCurrentContext(m_context);
    ImGuiIO& io = ImGui::GetIO();

    int ww = 0, wh = 0, fbw = 0, fbh = 0;
    glfwGetWindowSize(m_window, &ww, &wh);
    glfwGetFramebufferSize(m_window, &fbw, &fbh);
    io.DisplaySize = ImVec2(static_cast<float>(ww), static_cast<float>(wh));
    io.DisplayFramebufferScale = ImVec2(ww < 1 ? 1.0f : static_cast<float>(fbw) / static_cast<float>(ww),
                                        wh < 1 ? 1.0f : static_cast<float>(fbh) / static_cast<float>(wh));
    const double now = glfwGetTime();
    // ImGui requires a time step above 0, and two passes can fall on the same clock reading. A
    // pass 1 ms after the last counts as 1/240 s, about 4.2 ms.
    io.DeltaTime = static_cast<float>(std::max(1.0 / 240.0, now - m_lastFrame));
    m_lastFrame = now;

    // This value is ImGui's sign for no pointer. The desktop's pointer position comes first, made
    // relative to the window: 500,300 with the window at 400,250 gives 100,50. The position from
    // the window's own events is the fallback.
    ImVec2 pointer(-FLT_MAX, -FLT_MAX);
    if (const auto p = Velto::Platform::Display::pointer()) {
        int wx = 0, wy = 0;
        glfwGetWindowPos(m_window, &wx, &wy);
        pointer = ImVec2(static_cast<float>(p->x - wx), static_cast<float>(p->y - wy));
    } else if (m_pointerInside) {
        pointer = ImVec2(static_cast<float>(m_pointerX), static_cast<float>(m_pointerY));
    }
    io.AddMousePosEvent(pointer.x, pointer.y);
    // The pointer over a click-through window sends it no events: a move over it is seen here.
    const bool over = pointer.x >= 0 && pointer.y >= 0 && pointer.x < io.DisplaySize.x && pointer.y < io.DisplaySize.y;
    // The pass in which the pointer leaves counts as well, so that a highlight under it can go
    // out.
    if ((over || m_pointerOver) && (pointer.x != m_lastPointer.x || pointer.y != m_lastPointer.y))
        Redraw::noteActivity();
    m_pointerOver = over;
    m_lastPointer = pointer;
    if (!m_buttons.empty()) Redraw::noteActivity();
    // A press and its release may both have come since the last pass. They are handed over in
    // order, and ImGui by default spreads them over successive frames, so a quick click is not
    // lost.
    for (const bool down : m_buttons) io.AddMouseButtonEvent(0, down);
    m_buttons.clear();

    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    draw();
    ImGui::Render();
    ImDrawData* data = ImGui::GetDrawData();
    // Adds what the draw data does not tell: the framebuffer's size and the clear colour, each
    // channel as a whole number (0.5 becomes 32767). A change of background alone thus still
    // draws.
    std::uint64_t state = Redraw::mix(static_cast<std::uint64_t>(fbw), static_cast<std::uint64_t>(fbh));
    for (float c : {clear.x, clear.y, clear.z, clear.w}) state = Redraw::mix(state, static_cast<std::uint64_t>(c * 65535.0f));
    if (m_gate.shouldDraw(Redraw::fingerprint(data, state))) {
        glViewport(0, 0, fbw, fbh);
        glClearColor(clear.x, clear.y, clear.z, clear.w);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(data);
        glfwSwapBuffers(m_window);
        Redraw::noteActivity();
        // The first frame, drawn into buffers of the size the window was made at, and a frame
        // drawn after the window was given another size, are drawn once more.
        m_gate.swappedAt(fbw, fbh);
    } else if (data->Textures != nullptr) {
        // A skipped draw also skips the renderer's texture work, so pending requests are carried
        // out here, while this window's context is still current.
        for (ImTextureData* texture : *data->Textures)
            if (texture->Status != ImTextureStatus_OK) ImGui_ImplOpenGL3_UpdateTexture(texture);
    }

    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow)) {
        const bool hand = ImGui::GetMouseCursor() == ImGuiMouseCursor_Hand;
        glfwSetCursor(m_window, hand ? m_handCursor : m_arrowCursor);
        m_handSet = hand;
    } else if (m_handSet) {
        glfwSetCursor(m_window, m_arrowCursor);
        m_handSet = false;
    }
    keep.restore();
}

// Draws like frame() but into a hidden window and without a swap, so nothing reaches the screen.
// The gate is not told either, and the first real frame is drawn in full.
void HostWindow::rehearse(const std::function<void()>& draw) {
    if (m_window == nullptr || m_shown || m_context == nullptr) return;
    // The lent atlas is set up by the main window's first frame; the rehearsal can wait for it.
    if (m_sharedFonts && !SharedFonts::ready()) return;
    const ContextKeeper keep;
    glfwMakeContextCurrent(m_window);
    ImGui::SetCurrentContext(m_context);
    int fbw = 0, fbh = 0;
    glfwGetFramebufferSize(m_window, &fbw, &fbh);
    ImGuiIO& io = ImGui::GetIO();
    // The size may still be the one from create(). Framebuffer pixels serve as ImGui's units here,
    // hence the scale of 1 below.
    io.DisplaySize = ImVec2(static_cast<float>(std::max(fbw, 1)), static_cast<float>(std::max(fbh, 1)));
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    draw();
    ImGui::Render();
    glViewport(0, 0, fbw, fbh);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // Software OpenGL compiles its shaders when the drawing is carried out, not when asked for.
    glFinish();
    keep.restore();
}

// The order matters: the renderer frees its OpenGL objects with both contexts current, then the
// ImGui context goes, and the window with its OpenGL context last. A second call finds no window
// and does nothing.
void HostWindow::destroy() {
    if (m_window == nullptr) return;
    const ContextKeeper keep;
    glfwMakeContextCurrent(m_window);
    ImGui::SetCurrentContext(m_context);
    // A window drawing from the main window's atlas owns none of the textures in its list, and
    // the list is as its last frame left it: the atlas may have let some of them go since.
    if (m_sharedFonts) ImGui::GetPlatformIO().Textures.clear();
    ImGui_ImplOpenGL3_Shutdown();
    // The context found on entry may be the very one being destroyed; restoring it would leave
    // ImGui pointing at freed memory, so none is set then.
    ImGui::SetCurrentContext(keep.imgui == m_context ? nullptr : keep.imgui);
    ImGui::DestroyContext(m_context);
    m_context = nullptr;
    m_font = nullptr;
    m_sharedFonts = false;
    m_gate = Redraw::Gate{}; // a window made again starts with buffers of its own
    // The same for OpenGL: this window's context is let go before the window is destroyed.
    glfwMakeContextCurrent(keep.gl == m_window ? nullptr : keep.gl);
    if (m_handCursor) glfwDestroyCursor(m_handCursor);
    if (m_arrowCursor) glfwDestroyCursor(m_arrowCursor);
    m_handCursor = m_arrowCursor = nullptr;
    glfwDestroyWindow(m_window);
    m_window = nullptr;
    m_shown = false;
}

void HostWindow::onMouseButton(GLFWwindow* window, int button, int action, int /*mods*/) {
    HostWindow* self = owner(window);
    if (self == nullptr || button != GLFW_MOUSE_BUTTON_LEFT) return;
    // Stored rather than given to ImGui, as another window's ImGui context may be current when
    // GLFW delivers the event. True is a press, false a release.
    self->m_buttons.push_back(action == GLFW_PRESS);
}

void HostWindow::onCursorPos(GLFWwindow* window, double x, double y) {
    HostWindow* self = owner(window);
    if (self == nullptr) return;
    self->m_pointerInside = true;
    self->m_pointerX = x;
    self->m_pointerY = y;
}

void HostWindow::onCursorEnter(GLFWwindow* window, int entered) {
    HostWindow* self = owner(window);
    if (self == nullptr) return;
    // Once the pointer has left, the stored position no longer counts as a fallback in frame().
    self->m_pointerInside = entered == GLFW_TRUE;
}

} // namespace VeltoUI
