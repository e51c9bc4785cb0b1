#pragma once
// A second top-level window beside the main one, with its own OpenGL context, ImGui context and
// renderer (its fonts the main window's when it lends them: see SharedFonts), built once per main-loop pass outside the main window's frame and drawn when what it
// shows changed. Either an ordinary decorated window or an overlay (undecorated, transparent, on
// top, never activated), optionally click-through. The host feeds ImGui itself: display size, time step, the desktop pointer and
// left-button changes. UI thread only.
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include "velto_app/app/redraw.h"
#include "velto_platform/common/rect.h"

struct GLFWwindow;
struct GLFWcursor;

namespace VeltoUI {

class HostWindow {
public:
    struct Options {
        const char* title = "";   // not copied: must outlive the window
        bool ordinary = false;
        bool clickThrough = false;
        float fontSize = 18.0f;       // the word-box window reads Japanese at the main window's 21
        bool verticalGlyphs = false;  // and lays columns out with the vertical forms (an atlas of
                                      // its own only: the main window's has them)
    };

    explicit HostWindow(Options options) : m_options(options) {}
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool create();
    void place(int x, int y, int width, int height);
    void show();
    void hide();
    bool visible() const;
    bool minimised() const;
    void raise();
    void setInputRegion(const std::vector<Velto::Platform::Rect>& rects);
    // An overlay's drawn part on a desktop without a compositing manager (client pixels).
    void setVisibleRegion(const std::vector<Velto::Platform::Rect>& rects);
    void followPointer();
    void setTitle(const std::string& title);
    bool takeCloseRequest();
    float scale() const;
    ImFont* font() const { return m_font; }
    GLFWwindow* window() const { return m_window; }
    void withContext(const std::function<void()>& fn);
    void frame(const std::function<void()>& draw, const ImVec4& clear);
    // One frame drawn while the window is hidden and never shown: what a first frame does once
    // (the renderer's shaders, the glyphs `draw` uses) is done before the window is wanted.
    void rehearse(const std::function<void()>& draw);
    void destroy();

    // Queued left-button changes, oldest first (true: press); for tests.
    const std::vector<bool>& pendingButtons() const { return m_buttons; }
    bool pointerInside() const { return m_pointerInside; }

private:
    static void onMouseButton(GLFWwindow* window, int button, int action, int mods);
    static void onCursorPos(GLFWwindow* window, double x, double y);
    static void onCursorEnter(GLFWwindow* window, int entered);

    Options m_options;
    GLFWwindow* m_window = nullptr;
    ImGuiContext* m_context = nullptr;
    ImFont* m_font = nullptr;
    bool m_sharedFonts = false;      // draws from the main window's atlas (SharedFonts)
    GLFWcursor* m_handCursor = nullptr;
    GLFWcursor* m_arrowCursor = nullptr;
    bool m_handSet = false;
    bool m_shown = false;
    double m_lastFrame = 0.0;
    std::vector<bool> m_buttons;
    bool m_pointerInside = false;
    double m_pointerX = 0.0;
    double m_pointerY = 0.0;
    Redraw::Gate m_gate;             // the window is drawn only when its frame changed
    ImVec2 m_lastPointer{-1.0f, -1.0f};
    bool m_pointerOver = false;
};

} // namespace VeltoUI
