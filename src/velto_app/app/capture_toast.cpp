#include "velto_app/app/capture_toast.h"

#include <algorithm>
#include <cmath>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/drawn_text_log.h"
#include "velto_app/app/host_window.h"
#include "velto_core/metrics/metrics.h"
#include "velto_platform/common/overlay.h"
#include "velto_platform/common/platform.h"

namespace CaptureToast {
namespace {

VeltoUI::HostWindow g_host({"Veltoscope capture status", false, true});
std::string g_text;
bool g_error = false;
float g_scale = 1.0f;
bool g_dirty = false;
std::string g_actionLabel;
std::function<void()> g_onAction;
bool g_buttonLogged = false;
int g_x = 0;
int g_y = 0;
// Where the text wraps: the toast stays inside the monitor's work area (0: nowhere).
float g_wrap = 0.0f;

constexpr float kMargin = 8.0f;
// The lowest the button goes; a taller label (a larger font, a script with deep glyphs) makes
// it taller.
constexpr float kButtonHeight = 26.0f;
// The room around the button's label. The toast's frames take the main window's style, whose
// padding is wider than the margin: the button sets its own, so that its size measured before
// the show is the size it is drawn at.
constexpr float kLabelPadX = 8.0f;
constexpr float kLabelPadY = 3.0f;

constexpr ImU32 rgba(int r, int g, int b, int a) { return IM_COL32(r, g, b, a); }

// The main window's body text size: the strip is read at a glance, beside the text captured.
constexpr float kTextPx = 21.0f;

// The button's size for its label as the toast draws it: the label and its padding on every
// side, never lower than kButtonHeight.
ImVec2 buttonSizeFor(ImFont* font, const std::string& label, float scale) {
    const ImVec2 text = font->CalcTextSizeA(kTextPx * scale, FLT_MAX, 0.0f, label.c_str());
    return ImVec2(text.x + 2.0f * kLabelPadX * scale, std::max(kButtonHeight * scale, text.y + 2.0f * kLabelPadY * scale));
}

// White on a deep red or a near-black, both opaque: well over 4.5:1 whatever lies under the
// strip (a see-through ground took the page's colour).
void drawToast() {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    list->AddRectFilled(ImVec2(0, 0), size, g_error ? rgba(150, 24, 24, 255) : rgba(28, 28, 28, 255), 3.0f * g_scale);
    ImFont* font = g_host.font();
    const float px = kTextPx * g_scale;
    const ImVec2 textSize = font->CalcTextSizeA(px, FLT_MAX, g_wrap, g_text.c_str());
    const ImVec2 button = g_actionLabel.empty() ? ImVec2(0.0f, 0.0f) : buttonSizeFor(font, g_actionLabel, g_scale);
    const float buttonRow = g_actionLabel.empty() ? 0.0f : button.y + kMargin * g_scale;
    const ImVec2 at((size.x - textSize.x) / 2.0f, (size.y - buttonRow - textSize.y) / 2.0f);
    list->AddText(font, px, at, rgba(255, 255, 255, 255), g_text.c_str(), nullptr, g_wrap);
    // One window over the whole strip: it only logs where the text stands, and holds the button.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(kLabelPadX * g_scale, kLabelPadY * g_scale));
    ImGui::Begin("##toast", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
    DrawnText::noteRect("capture_status", "text", at, ImVec2(at.x + textSize.x, at.y + textSize.y));
    if (g_actionLabel.empty()) {
        ImGui::End();
        ImGui::PopStyleVar(2);
        return;
    }

    // The button at the bottom right; the window takes the mouse there only.
    const ImVec2 buttonAt(size.x - button.x - kMargin * g_scale, size.y - button.y - kMargin * g_scale);
    ImGui::SetCursorPos(buttonAt);
    ImGui::PushFont(font, px);
    const bool clicked = ImGui::Button(g_actionLabel.c_str(), button);
    {
        // The label where the button puts it (centred in the padded frame, from its top left
        // when it is larger), judged against the button's own edges.
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        const ImVec2 label = ImGui::CalcTextSize(g_actionLabel.c_str(), nullptr, true);
        const ImVec2 pad = ImGui::GetStyle().FramePadding;
        const ImVec2 labelAt(min.x + pad.x + std::max(0.0f, (max.x - min.x - 2.0f * pad.x - label.x) * 0.5f),
                             min.y + pad.y + std::max(0.0f, (max.y - min.y - 2.0f * pad.y - label.y) * 0.5f));
        ImGui::PushClipRect(min, max, true);
        DrawnText::noteRect("capture_status", "button", labelAt, ImVec2(labelAt.x + label.x, labelAt.y + label.y));
        ImGui::PopClipRect();
    }
    ImGui::PopFont();
    ImGui::End();
    ImGui::PopStyleVar(2);
    g_host.setInputRegion({Velto::Platform::Rect{static_cast<int>(buttonAt.x), static_cast<int>(buttonAt.y),
                                                 static_cast<int>(std::ceil(button.x)), static_cast<int>(std::ceil(button.y))}});
    if (!g_buttonLogged) {
        g_buttonLogged = true;
        BT_DEBUG("Capture status: button '{}' at {:.0f},{:.0f} to {:.0f},{:.0f}\n", g_actionLabel, g_x + buttonAt.x,
                 g_y + buttonAt.y, g_x + buttonAt.x + button.x, g_y + buttonAt.y + button.y);
    }
    if (clicked && g_onAction) {
        // Once: the answer replaces the toast, and a second click has nothing left to do.
        auto action = std::move(g_onAction);
        g_onAction = nullptr;
        action();
    }
}

// The scale of the monitor under the pointer, where the strip shows.
float pointerScale() {
    const float scale = Velto::Platform::Display::scale(Velto::Platform::Display::monitorAtPointer());
    return scale > 0.0f ? scale : 1.0f;
}

} // namespace

Size sizeFor(float textWidth, float scale) { return sizeFor(textWidth, 0.0f, scale); }

Size sizeFor(float textWidth, float textHeight, float scale) {
    const float width = std::max(24.0f * scale + textWidth, 260.0f * scale);
    const float height = std::max(34.0f * scale, textHeight + 12.0f * scale);
    return {static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))};
}

float wrapWidth(int x, int areaLeft, int areaWidth, float scale) {
    if (areaWidth <= 0) return 0.0f;
    const float room = static_cast<float>(areaLeft + areaWidth - x) - (24.0f + 8.0f) * scale;
    return std::max(room, 236.0f * scale);
}

Size sizeFor(float textWidth, float textHeight, float buttonWidth, float scale) {
    return sizeFor(textWidth, textHeight, buttonWidth, 0.0f, scale);
}

Size sizeFor(float textWidth, float textHeight, float buttonWidth, float buttonHeight, float scale) {
    const Size line = sizeFor(textWidth, textHeight, scale);
    const bool button = buttonWidth > 0.0f;
    const float width = std::max(static_cast<float>(line.width), buttonWidth + 2.0f * kMargin * scale);
    const float buttonRow = button ? std::max(kButtonHeight * scale, buttonHeight) + kMargin * scale : 0.0f;
    return {static_cast<int>(std::lround(width)), line.height + static_cast<int>(std::lround(buttonRow))};
}

void prepare() { g_host.create(); }

void rehearse(const std::string& text) {
    if (!g_host.create() || g_host.visible() || g_host.font() == nullptr) return;
    // The strip as a capture shows it first; the next show sets all of this again.
    g_text = text;
    g_error = false;
    g_actionLabel.clear();
    g_onAction = nullptr;
    g_scale = pointerScale();
    g_host.rehearse(&drawToast);
}

void showWithAction(const std::string& text, bool error, int x, int y, const std::string& label,
                    std::function<void()> onClick) {
    VELTO_TIMED_SCOPE();
    if (!g_host.create()) return;
    g_text = text;
    g_error = error;
    g_actionLabel = label;
    g_onAction = std::move(onClick);
    g_buttonLogged = false;
    g_x = x;
    g_y = y;
    g_scale = pointerScale();
    // A reason longer than the screen is wide (a portal's, with what to do) wraps inside it.
    const Velto::Platform::Rect area =
        Velto::Platform::Display::workArea(Velto::Platform::Display::monitorAtPointer());
    g_wrap = wrapWidth(x, area.x, area.width, g_scale);
    ImVec2 textSize(0.0f, 0.0f);
    ImVec2 button(0.0f, 0.0f);
    g_host.withContext([&] {
        ImFont* font = g_host.font();
        if (font == nullptr) return;
        textSize = font->CalcTextSizeA(kTextPx * g_scale, FLT_MAX, g_wrap, text.c_str());
        if (!label.empty()) button = buttonSizeFor(font, label, g_scale);
    });
    const Size size = sizeFor(textSize.x, textSize.y, button.x, button.y, g_scale);
    g_host.place(x, y, size.width, size.height);
    g_host.setInputRegion({});
    g_host.show();
    g_dirty = true;
}

void show(const std::string& text, bool error, int x, int y) { showWithAction(text, error, x, y, {}, nullptr); }

void hide() { g_host.hide(); }

void hideConfirmed() {
    if (g_host.visible() && g_host.window() != nullptr) Velto::Platform::Overlay::hideConfirmed(g_host.window(), 250);
    g_host.hide();
}

bool visible() { return g_host.visible(); }

Snapshot snapshot() {
    Snapshot s;
    if (!g_host.visible()) return s;
    s.visible = true;
    const Velto::Platform::Rect r = Velto::Platform::Display::windowRect(g_host.window());
    s.width = r.width;
    s.height = r.height;
    s.foreground = Velto::Platform::Overlay::isForeground(g_host.window());
    return s;
}

void frame() {
    g_host.followPointer();
    // An X server without backing store keeps no pixels of a window that is mapped or uncovered
    // after it was drawn, so the toast is drawn on every pass while it shows, not only after a
    // change; it is a few hundred pixels.
    if ((g_dirty || Velto::Platform::session().os == Velto::Platform::kOsLinux) && g_host.visible()) {
        g_dirty = false;
        g_host.frame(&drawToast, ImVec4(0, 0, 0, 0));
    }
}

void shutdown() { g_host.destroy(); }

} // namespace CaptureToast
