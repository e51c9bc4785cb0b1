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
#include "velto_app/app/loop_wake.h"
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
// The height the last frame's content took, 0 before one was measured at the window's size.
float g_contentHeight = 0;
// Whether the last two frames laid out at the window's size measured the same height: the
// first frame of the two-column table lays its columns out anew, and its height is not yet
// the table's.
bool g_heightSteady = false;
// Passes the menu has been laid out hidden since it opened, while its window takes the height
// its content measured; -1 once it shows. Shown at the first estimate, it stood a moment taller
// than its content and then jumped to its measured height, centred anew.
int g_hiddenPasses = -1;
// A menu that has not settled after this many passes shows as it is.
constexpr int kMostHiddenPasses = 10;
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
ImVec2 workArea() {
    GLFWmonitor* monitor = getMonitorAtCursor();
    if (monitor == nullptr) monitor = glfwGetPrimaryMonitor();
    if (monitor == nullptr) return ImVec2(0, 0);
    int x = 0, y = 0, w = 0, h = 0;
    glfwGetMonitorWorkarea(monitor, &x, &y, &w, &h);
    return ImVec2(static_cast<float>(w), static_cast<float>(h));
}

int workAreaHeight() { return static_cast<int>(workArea().y); }

// A menu too tall for the screen takes its texts beside its entries when the screen is this wide.
constexpr float kTwoColumnScreen = 1200.0f;
// The menu's texts stand left of its entries, which take this width.
bool g_twoColumns = false;
// The narrowest column the texts beside the entries may have.
constexpr float kLeastTextColumn = 320.0f;
float g_entriesWidth = 0;
// The texts' and the entries' heights over each other as the last frame laid them out; 0 before.
float g_textsHeight = 0;
float g_entriesHeight = 0;
// What stands between the texts and the entries (the separator).
float g_gapHeight = 0;
// The texts scroll in a pane above the entries only when it leaves them this much room; in less
// the whole window scrolls.
constexpr float kLeastTextsPane = 120.0f;
bool g_textsPaneLogged = false;

// The entries a little tighter than the screens' buttons: seven of them and the texts above
// fit an 800-pixel screen.
constexpr float kEntryPadY = 5.0f;
constexpr float kEntrySpacingY = 5.0f;

// Whether the window has the height its content measured at the window's present size.
bool measuredHeightShown() {
    if (g_contentHeight <= 0 || !g_heightSteady) return false;
    int width = 0, height = 0;
    glfwGetWindowSize(overlayWindow, &width, &height);
    // The frame must also have been laid out for that size (a resize shows in the next one).
    if (static_cast<int>(ImGui::GetIO().DisplaySize.x) != width || static_cast<int>(ImGui::GetIO().DisplaySize.y) != height)
        return false;
    const int needed = static_cast<int>(std::ceil(g_contentHeight));
    return std::abs(fittedHeight(needed, workAreaHeight()) - height) <= 2;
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
    g_hiddenPasses = -1;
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

bool noticesWaiting() { return g_wanted && !g_notices.empty(); }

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
    if (overlayOpacity(overlayWindow) < 0.5f && g_hiddenPasses < 0) {
        std::vector<float> labels;
        for (const auto& item : menu.items)
            if (!item.separator) labels.push_back(ImGui::CalcTextSize(item.label.c_str()).x);
        const ImGuiStyle& style = ImGui::GetStyle();
        g_twoColumns = false;
        const int width = windowWidth(labels, style.FramePadding.x, style.WindowPadding.x);
        g_entriesWidth = static_cast<float>(width) - 2 * style.WindowPadding.x;
        const float textWidth = static_cast<float>(width) - 2 * style.WindowPadding.x;
        // (An estimate at the body size; the first frame's measured height replaces it.)
        const int wanted = windowHeight(g_explain, static_cast<int>(menu.items.size()), row) +
                           static_cast<int>(noticesHeight(textWidth) + capturedLineHeight(captureLine(), textWidth));
        const int height = fittedHeight(wanted, workAreaHeight());
        glfwSetWindowSize(overlayWindow, width, height);
        centerWindowOnCursorMonitor(overlayWindow, width, height);
        g_contentHeight = 0;
        // A hidden window is laid out at its new size and shown once its height is measured; a
        // menu already on the screen (drawn afresh for a new notice) stays where it is.
        g_hiddenPasses = glfwGetWindowAttrib(overlayWindow, GLFW_VISIBLE) ? -1 : 0;
    } else if (g_contentHeight > 0 && !glfwGetWindowAttrib(overlayWindow, GLFW_MAXIMIZED)) {
        // The estimate above was made before the texts were laid out: once a frame has measured
        // them, the window takes their height (within the screen) and no empty space below.
        // A window the desktop sized (a tiling one says maximized for its tile) keeps that size:
        // asked for another while sway tiled it, it got its old floating size outside the tile.
        int width = 0, height = 0;
        glfwGetWindowSize(overlayWindow, &width, &height);
        const int needed = static_cast<int>(std::ceil(g_contentHeight));
        const int fitted = fittedHeight(needed, workAreaHeight());
        if (!g_twoColumns && fitted < needed && workArea().x >= kTwoColumnScreen) {
            // Taller than the screen (a laptop's 800 pixels with notices): the texts go beside
            // the entries, and the next frame measures again.
            g_twoColumns = true;
            width = std::min(1200, static_cast<int>(workArea().x) - 80);
            glfwSetWindowSize(overlayWindow, width, height);
            centerWindowOnCursorMonitor(overlayWindow, width, height);
            g_contentHeight = 0;
        } else if (std::abs(fitted - height) > 2) {
            glfwSetWindowSize(overlayWindow, width, fitted);
            centerWindowOnCursorMonitor(overlayWindow, width, fitted);
        }
    }
    // Shown only once it has the menu's size and place: shown first, it stood a moment as wide
    // as the screen.
    if (g_hiddenPasses >= 0) {
        if (!measuredHeightShown() && g_hiddenPasses < kMostHiddenPasses) {
            ++g_hiddenPasses;
            // A hidden window draws nothing: the loop is asked for its next pass at once.
            LoopWake::post();
        } else {
            BT_DEBUG("Menu window: shown after {} pass(es) laid out hidden\n", g_hiddenPasses);
            g_hiddenPasses = -1;
        }
    }
    if (g_hiddenPasses < 0) dressWindow();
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
    // With long texts on a wide screen the texts stand left of the entries, not above them.
    // Only where the window the desktop gave leaves the texts a column of readable width (a tiling
    // window manager may give it any size): else the texts stand above the entries.
    const float besideEntries = ImGui::GetIO().DisplaySize.x - g_entriesWidth - 3 * ImGui::GetStyle().WindowPadding.x;
    const bool twoColumns = g_twoColumns && besideEntries >= kLeastTextColumn &&
                            ImGui::BeginTable("##menu_columns", 2, ImGuiTableFlags_None);
    if (twoColumns) {
        // The entries as wide as their longest label needs; the texts take the rest.
        ImGui::TableSetupColumn("##texts", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("##entries", ImGuiTableColumnFlags_WidthFixed, g_entriesWidth);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
    }
    // A window shorter than the texts over the entries (a tile the desktop gave it) keeps its
    // entries whole at the bottom; the texts scroll in the room left above them.
    const float textsTop = ImGui::GetCursorPosY();
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // (The entries' height holds the spacing after the last one, which the window leaves out.)
    const float textsRoom = ImGui::GetIO().DisplaySize.y - textsTop - ImGui::GetStyle().WindowPadding.y -
                            g_entriesHeight + kEntrySpacingY - g_gapHeight - spacing;
    const bool textsPane = !twoColumns && g_textsHeight > 0 && g_entriesHeight > 0 &&
                           g_textsHeight > textsRoom + spacing + 0.5f && textsRoom >= kLeastTextsPane;
    if (textsPane) ImGui::BeginChild("##menu_texts", ImVec2(0, textsRoom));
    // The texts over or beside the entries at the caption size: notes about the menu, not entries.
    ImGui::SetWindowFontScale(VeltoType::kCaption);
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
    ImGui::SetWindowFontScale(VeltoType::kBody);
    // Their height as laid out at this width, also inside the pane (its own cursor), and by how
    // much the pane shortens the window's content.
    const float textsBefore = g_textsHeight, entriesBefore = g_entriesHeight, gapBefore = g_gapHeight;
    float textsHidden = 0;
    if (textsPane) {
        g_textsHeight = ImGui::GetCursorPosY();
        textsHidden = g_textsHeight - textsRoom - spacing;
        ImGui::EndChild();
    } else {
        g_textsHeight = ImGui::GetCursorPosY() - textsTop;
    }
    const float textsEnd = ImGui::GetCursorPosY();
    if (textsPane != g_textsPaneLogged) {
        g_textsPaneLogged = textsPane;
        BT_DEBUG("Menu window: texts {} ({} px of texts, {} px of entries in {} px)\n",
                 textsPane ? "scroll above the entries" : "shown whole", static_cast<int>(g_textsHeight),
                 static_cast<int>(g_entriesHeight), static_cast<int>(ImGui::GetIO().DisplaySize.y));
    }
    if (twoColumns) ImGui::TableNextColumn();
    else ImGui::Separator();
    const float entriesTop = ImGui::GetCursorPosY();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, kEntryPadY));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, kEntrySpacingY));
    int clicked = -1;
    for (const auto& item : menu.items) {
        if (item.separator) {
            ImGui::Separator();
            continue;
        }
        ImGui::PushID(item.id);
        if (!item.enabled) ImGui::BeginDisabled();
        // A label wider than a narrow window (a tile) is drawn a little smaller, down to the
        // caption size, rather than cut at the entry's edge.
        const float padX = ImGui::GetStyle().FramePadding.x;
        const float labelWidth = ImGui::CalcTextSize(item.label.c_str()).x;
        const float scale = std::clamp((width - 2 * padX) / std::max(labelWidth, 1.0f), VeltoType::kCaption, 1.0f);
        if (scale < 1.0f) ImGui::SetWindowFontScale(VeltoType::kBody * scale);
        if (ImGui::Button(item.label.c_str(), ImVec2(width, 0))) clicked = item.id;
        noteItem(item.id);
        // Logged with its label, which the entry's frame cuts where it runs past it.
        const ImVec2 entryMin = ImGui::GetItemRectMin(), entryMax = ImGui::GetItemRectMax();
        const float labelEnd = entryMin.x + 2 * padX + ImGui::CalcTextSize(item.label.c_str()).x;
        DrawnText::noteRect("menu", "item." + std::to_string(item.id), entryMin,
                            ImVec2(std::max(entryMax.x, labelEnd), entryMax.y));
        if (scale < 1.0f) ImGui::SetWindowFontScale(VeltoType::kBody);
        if (!item.enabled) ImGui::EndDisabled();
        ImGui::PopID();
    }
    ImGui::PopStyleVar(2);
    if (!twoColumns) {
        g_entriesHeight = ImGui::GetCursorPosY() - entriesTop;
        g_gapHeight = entriesTop - textsEnd;
        // Laid out anew at another width or with other texts: the next pass lays the pane out by
        // these heights.
        if (std::abs(g_textsHeight - textsBefore) > 0.5f || std::abs(g_entriesHeight - entriesBefore) > 0.5f ||
            std::abs(g_gapHeight - gapBefore) > 0.5f)
            LoopWake::post();
    }
    if (twoColumns) ImGui::EndTable();
    const bool escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false);
    // Measured only in a frame laid out for the window's own size.
    int shownWidth = 0, shownHeight = 0;
    glfwGetWindowSize(overlayWindow, &shownWidth, &shownHeight);
    if (static_cast<int>(ImGui::GetIO().DisplaySize.x) == shownWidth &&
        static_cast<int>(ImGui::GetIO().DisplaySize.y) == shownHeight) {
        // As tall as the texts over the entries need, also when they scroll in a pane.
        const float measured = ImGui::GetCursorPosY() + textsHidden + ImGui::GetStyle().WindowPadding.y - kEntrySpacingY;
        g_heightSteady = std::abs(measured - g_contentHeight) < 1.0f;
        g_contentHeight = measured;
    }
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
