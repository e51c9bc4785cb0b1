#include "velto_app/shell/menu_window.h"

#include <map>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/app_state.h"
#include "velto_app/app/drawn_text_log.h"
#include "velto_app/app/hotkey_table.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/process.h"
#include "velto_app/shell/tray.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/app/window.h"

namespace VeltoMenu {
namespace {
bool g_explain = false;
std::map<int, ImVec4> g_itemRects;

// Logs (debug level) where an item is drawn whenever it moves, so that a driving test can click it.
void noteItem(int id) {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImVec4& last = g_itemRects[id];
    if (last.x == a.x && last.y == a.y && last.z == b.x && last.w == b.y) return;
    last = ImVec4(a.x, a.y, b.x, b.y);
    BT_DEBUG("Menu window: item {} at {},{} to {},{}\n", id, static_cast<int>(a.x), static_cast<int>(a.y),
             static_cast<int>(b.x), static_cast<int>(b.y));
}
bool g_explained = false;
// Asked to open once the program is idle; for a desktop without a tray.
bool g_wanted = false;
bool g_wantedNoTray = false;

struct Notice {
    std::string title;
    std::string body;
};
std::vector<Notice> g_notices;
bool g_noticesLogged = false;

void drawNotices() {
    if (g_notices.empty()) return;
    for (const Notice& n : g_notices) {
        if (!n.title.empty()) {
            ImGui::PushStyleColor(ImGuiCol_Text, veltoTheme().warning);
            ImGui::TextWrapped("%s", n.title.c_str());
            ImGui::PopStyleColor();
        }
        ImGui::TextWrapped("%s", n.body.c_str());
        DrawnText::note("menu", "notice." + std::to_string(&n - g_notices.data()));
        ImGui::Spacing();
    }
    ImGui::Separator();
    if (!g_noticesLogged) {
        g_noticesLogged = true;
        BT_INFO("Menu window: {} notice(s) shown\n", g_notices.size());
    }
}

// The capture line's height in the window with the separator under it, as wrapped at its width.
float capturedLineHeight(const std::string& line, float width) {
    return ImGui::CalcTextSize(line.c_str(), nullptr, false, width).y + 3 * ImGui::GetStyle().ItemSpacing.y;
}

// The notices' height in the window, as wrapped at its width.
float noticesHeight(float width) {
    float h = 0;
    for (const Notice& n : g_notices) {
        if (!n.title.empty()) h += ImGui::CalcTextSize(n.title.c_str(), nullptr, false, width).y + ImGui::GetStyle().ItemSpacing.y;
        h += ImGui::CalcTextSize(n.body.c_str(), nullptr, false, width).y + 2 * ImGui::GetStyle().ItemSpacing.y;
    }
    return g_notices.empty() ? 0.0f : h + ImGui::GetStyle().ItemSpacing.y * 2;
}

// How to capture: the shortcut the desktop holds for it, or, where it holds none (no shortcut
// service, or another program has the keys), how to give the capture command a shortcut.
std::string captureLine() {
    if (hotkeyBound(kHotkeyCapture)) {
        const HotkeyRow& row = kHotkeys[0];
        const std::string combo = Settings::SettingsManager::get().getString(row.settingsKey, row.defaultCombo);
        return VeltoUI::Text::fill("menu.capture", {{"shortcut", shownShortcut(combo)}});
    }
    // The program's own path: the command works from a desktop shortcut whatever PATH holds, and
    // the running copy takes the capture from it.
    const std::string self = Velto::Platform::Process::selfPath();
    return VeltoUI::Text::fill("menu.capture_bind", {{"command", (self.empty() ? std::string("veltoscope") : self) + " --capture"}});
}

// The height of the monitor under the pointer that windows may take (its work area).
int workAreaHeight() {
    GLFWmonitor* monitor = getMonitorAtCursor();
    if (monitor == nullptr) monitor = glfwGetPrimaryMonitor();
    if (monitor == nullptr) return 0;
    int x = 0, y = 0, w = 0, h = 0;
    glfwGetMonitorWorkarea(monitor, &x, &y, &w, &h);
    return h;
}

void dressWindow() {
    GLFWwindow* w = overlayWindow;
    if (!glfwGetWindowAttrib(w, GLFW_DECORATED)) glfwSetWindowAttrib(w, GLFW_DECORATED, GLFW_TRUE);
    if (glfwGetWindowAttrib(w, GLFW_MOUSE_PASSTHROUGH)) glfwSetWindowAttrib(w, GLFW_MOUSE_PASSTHROUGH, GLFW_FALSE);
    if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
        glfwRestoreWindow(w);
        if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
            glfwShowWindow(w);
            if (glfwGetWindowAttrib(w, GLFW_MAXIMIZED)) glfwRestoreWindow(w);
        }
        glfwFocusWindow(w);
    }
}
} // namespace

void open(bool noTray) {
    veltoCurrentMode = 12;
    g_wanted = false;
    if (noTray) {
        if (!g_explained) g_explain = true;
        g_explained = true;
    } else {
        g_explain = false;
    }
    BT_INFO("Menu window opened{}\n", noTray ? " (no tray on this desktop)" : "");
}

void openWhenIdle(bool noTray) {
    g_wanted = true;
    g_wantedNoTray = g_wantedNoTray || noTray;
}

bool openIfWanted() {
    if (!g_wanted) return false;
    open(g_wantedNoTray);
    g_wantedNoTray = false;
    return true;
}

bool explaining() { return g_explain; }

void addNotice(const std::string& title, const std::string& body) {
    for (const Notice& n : g_notices)
        if (n.title == title && n.body == body) return;
    g_notices.push_back({title, body});
    g_noticesLogged = false;
    BT_INFO("Menu window: notice shown: {}{} ({} in all)\n", title.empty() ? "" : title + ": ", body, g_notices.size());
    if (veltoCurrentMode.load() == 12) {
        // Drawn afresh at its new height.
        if (overlayWindow != nullptr) setOverlayOpacity(overlayWindow, 0.0f);
    } else {
        // Not over a screen the learner is in, nor over a capture on its way: the idle loop
        // opens it.
        g_wanted = true;
    }
}

int windowHeight(bool explain, int entries, float rowHeight) {
    return (explain ? 110 : 0) + static_cast<int>(static_cast<float>(entries + 2) * rowHeight) + 40;
}

int fittedHeight(int wanted, int workArea) {
    // A window manager's title bar and frame come on top of the window's own height.
    constexpr int kFrame = 48;
    if (workArea <= 0) return wanted;
    return std::max(1, std::min(wanted, workArea - kFrame));
}

int windowWidth(const std::vector<float>& labelWidths, float buttonPadding, float windowPadding) {
    constexpr int kUsualWidth = 420;
    float widest = 0;
    for (float w : labelWidths) widest = std::max(widest, w);
    // One pixel of border on each side of the button and of the window.
    const float needed = widest + 2 * buttonPadding + 2 * windowPadding + 4;
    return std::max(kUsualWidth, static_cast<int>(std::ceil(needed)));
}

void draw() {
    if (overlayWindow == nullptr) return;
    const Velto::Platform::TrayMenu menu = VeltoTray::buildMenu();
    const float row = ImGui::GetFrameHeightWithSpacing();
    if (overlayOpacity(overlayWindow) < 0.5f) {
        std::vector<float> labels;
        for (const auto& item : menu.items)
            if (!item.separator) labels.push_back(ImGui::CalcTextSize(item.label.c_str()).x);
        const ImGuiStyle& style = ImGui::GetStyle();
        const int width = windowWidth(labels, style.FramePadding.x, style.WindowPadding.x);
        const float textWidth = static_cast<float>(width) - 2 * style.WindowPadding.x;
        const int wanted = windowHeight(g_explain, static_cast<int>(menu.items.size()), row) +
                           static_cast<int>(noticesHeight(textWidth) + capturedLineHeight(captureLine(), textWidth));
        const int height = fittedHeight(wanted, workAreaHeight());
        glfwSetWindowSize(overlayWindow, width, height);
        centerWindowOnCursorMonitor(overlayWindow, width, height);
    }
    // Shown only once it has the menu's size and place: shown first, it stood a moment as wide
    // as the screen.
    dressWindow();
    setOverlayOpacity(overlayWindow, 1.0f);
    int fbw = 0, fbh = 0;
    glfwGetFramebufferSize(overlayWindow, &fbw, &fbh);
    if (fbw < 1 || fbh < 1) return;

    veltoClearToGround();
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize, ImGuiCond_Always);
    ImGui::Begin(VeltoUI::Text::label("menu.title", "VeltoscopeMenu"), nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse);
    if (g_explain) {
        ImGui::TextWrapped("%s", VeltoUI::Text::tr("menu.no_tray"));
        DrawnText::note("menu", "no_tray");
        ImGui::Separator();
    }
    drawNotices();
    const std::string capture = captureLine();
    ImGui::PushStyleColor(ImGuiCol_Text, veltoTheme().accentText);
    ImGui::TextWrapped("%s", capture.c_str());
    ImGui::PopStyleColor();
    DrawnText::note("menu", "capture");
    ImGui::Separator();
    const float width = ImGui::GetContentRegionAvail().x;
    int clicked = -1;
    for (const auto& item : menu.items) {
        if (item.separator) {
            ImGui::Separator();
            continue;
        }
        ImGui::PushID(item.id);
        if (!item.enabled) ImGui::BeginDisabled();
        if (ImGui::Button(item.label.c_str(), ImVec2(width, 0))) clicked = item.id;
        noteItem(item.id);
        DrawnText::note("menu", "item." + std::to_string(item.id));
        if (!item.enabled) ImGui::EndDisabled();
        ImGui::PopID();
    }
    const bool escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false);
    ImGui::End();
    if (clicked >= 0 || escape) g_notices.clear();
    if (clicked >= 0) {
        g_explain = false;
        BT_INFO("Menu window: item {} chosen\n", clicked);
        VeltoTray::onCommand(clicked);
    } else if (escape) {
        g_explain = false;
        veltoCurrentMode = 0;
    }
}

} // namespace VeltoMenu
