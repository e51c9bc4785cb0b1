#include "velto_app/app/capture_toast.h"

#include <algorithm>
#include <cmath>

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

constexpr ImU32 rgba(int r, int g, int b, int a) { return IM_COL32(r, g, b, a); }

// The main window's body text size: the strip is read at a glance, beside the text captured.
constexpr float kTextPx = 21.0f;

// White on a deep red or a near-black, both opaque: well over 4.5:1 whatever lies under the
// strip (a see-through ground took the page's colour).
void drawToast() {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    list->AddRectFilled(ImVec2(0, 0), size, g_error ? rgba(150, 24, 24, 255) : rgba(28, 28, 28, 255), 3.0f * g_scale);
    ImFont* font = g_host.font();
    const float px = kTextPx * g_scale;
    const ImVec2 textSize = font->CalcTextSizeA(px, FLT_MAX, 0.0f, g_text.c_str());
    const ImVec2 at((size.x - textSize.x) / 2.0f, (size.y - textSize.y) / 2.0f);
    list->AddText(font, px, at, rgba(255, 255, 255, 255), g_text.c_str());
}

} // namespace

Size sizeFor(float textWidth, float scale) { return sizeFor(textWidth, 0.0f, scale); }

Size sizeFor(float textWidth, float textHeight, float scale) {
    const float width = std::max(24.0f * scale + textWidth, 260.0f * scale);
    const float height = std::max(34.0f * scale, textHeight + 12.0f * scale);
    return {static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))};
}

void prepare() { g_host.create(); }

void show(const std::string& text, bool error, int x, int y) {
    VELTO_TIMED_SCOPE();
    if (!g_host.create()) return;
    g_text = text;
    g_error = error;
    g_scale = Velto::Platform::Display::scale(Velto::Platform::Display::monitorAtPointer());
    if (!(g_scale > 0.0f)) g_scale = 1.0f;
    // Measured as drawn: every line of it (a refusal says why on a second line) stands inside.
    ImVec2 textSize(0, 0);
    g_host.withContext([&] {
        if (ImFont* font = g_host.font()) textSize = font->CalcTextSizeA(kTextPx * g_scale, FLT_MAX, 0.0f, text.c_str());
    });
    const Size size = sizeFor(textSize.x, textSize.y, g_scale);
    g_host.place(x, y, size.width, size.height);
    g_host.setInputRegion({});
    g_host.show();
    g_dirty = true;
}

void hide() { g_host.hide(); }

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
