#include "velto_app/word_boxes/popup_host_window.h"

#include <algorithm>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/host_window.h"

namespace VeltoUI::PopupHost {
namespace {

// Created on the first show; hiding keeps it with its context and fonts (but see kKeptPixels).
HostWindow& host() {
    static HostWindow window({"Veltoscope popups", false, true, 21.0f, true});
    return window;
}

Rect g_area;
std::vector<Rect> g_hitRects;
bool g_visible = false;
bool g_letGo = false;   // hide let the window go; it is made again while the program is idle

// How far a box's drawing reaches past its edge: its outline's outer pixels.
constexpr int kOutline = 1;

// A window drawn over more than a whole 4K screen (boxes over all of a huge one) keeps frame
// buffers of that size, over 66 MB, for as long as it lives, hidden or not: once hidden it goes,
// with its contexts, and the next boxes make it anew. Ordinary boxes keep theirs, so their first
// frame need not wait for a new one.
constexpr long long kKeptPixels = 3840LL * 2160;

long long pixels(const Rect& r) { return static_cast<long long>(r.right - r.left) * (r.bottom - r.top); }

// Window coordinates of the boxes: they take the clicks, everywhere else passes through. On a
// desktop without a compositing manager the window is also cut down to them, so the page shows
// between the boxes instead of the black of a window that cannot be see-through there; what a
// box draws on its edge and just outside it stays in. No more than that: the window's ground
// around it is that black, and between two boxes of one line a few pixels apart it hid the page.
void applyInputRegion() {
    std::vector<Velto::Platform::Rect> region, visible;
    region.reserve(g_hitRects.size());
    visible.reserve(g_hitRects.size());
    for (const Rect& r : g_hitRects) {
        const int x = r.left - g_area.left, y = r.top - g_area.top, w = r.right - r.left, h = r.bottom - r.top;
        region.push_back({x, y, w, h});
        visible.push_back({x - kOutline, y - kOutline, w + 2 * kOutline, h + 2 * kOutline});
    }
    host().setInputRegion(region);
    host().setVisibleRegion(visible);
}

} // namespace

void prepare() {
    if (host().window() != nullptr || !host().create()) return;
    // Kana and the commonest kanji at the boxes' size, in a filled and outlined box: the glyphs
    // most captures need, and the renderer's shaders for what a box draws.
    static constexpr const char* kSample =
        "あいうえおかきくけこがぎぐげごさしすせそざじずぜぞたちつてとだぢづでどなにぬねのはひふへほばびぶべぼぱぴぷぺぽ"
        "まみむめもやゆよらりるれろわをんっゃゅょぁぃぅぇぉー、。「」"
        "アイウエオカキクケコガギグゲゴサシスセソザジズゼゾタチツテトダヂヅデドナニヌネノハヒフヘホバビブベボパピプペポ"
        "マミムメモヤユヨラリルレロワヲンッャュョァィゥェォ"
        "日一人年大十二本中長出三時行見月分後前生五間上東四今金九入学高円子外八六下来気小七山話女北午百書先名川千水"
        "半男西電校語土木聞食車何南万毎白天母火右読友左休父雨私会事自社者地業方新場員立開手力問代明動京目通言理体田主";
    host().rehearse([] {
        ImDrawList* list = ImGui::GetForegroundDrawList();
        list->AddRectFilled(ImVec2(0, 0), ImVec2(48, 48), IM_COL32(40, 40, 40, 230), 4.0f);
        list->AddRect(ImVec2(1, 1), ImVec2(47, 47), IM_COL32(255, 255, 255, 255), 4.0f, 0, 2.0f);
        list->AddText(ImVec2(2, 2), IM_COL32(255, 255, 255, 255), kSample);
    });
}

void prepareAgain() {
    if (!g_letGo) return;
    g_letGo = false;
    prepare();
}

bool show(const Rect& area) {
    if (!host().create()) return false;
    g_area = area;
    host().place(area.left, area.top, std::max(1, area.right - area.left), std::max(1, area.bottom - area.top));
    // Nothing of the window shows before its first frame names the boxes.
    g_hitRects.clear();
    applyInputRegion();
    host().show();
    g_visible = true;
    return true;
}

void hide() {
    g_hitRects.clear();
    g_visible = false;
    host().hide();
    if (host().window() == nullptr) return;
    if (pixels(g_area) <= kKeptPixels) {
        applyInputRegion();
        return;
    }
    BT_DEBUG("Veltoscope popups: the window drawn at {}x{} is let go with its buffers\n", g_area.right - g_area.left,
             g_area.bottom - g_area.top);
    host().destroy();
    // The window made again is not that large until boxes show on it.
    g_area = {};
    g_letGo = true;
}

bool visible() { return g_visible; }

ImVec2 origin() { return ImVec2(static_cast<float>(g_area.left), static_cast<float>(g_area.top)); }

void setHitRects(std::vector<Rect> rects) {
    g_hitRects = std::move(rects);
    if (host().window() != nullptr) applyInputRegion();
}

void frame(const std::function<void()>& draw) {
    if (!g_visible || host().window() == nullptr) return;
    // Takes clicks while the pointer is over a box, lets them through otherwise.
    host().followPointer();
    host().frame(draw, ImVec4(0, 0, 0, 0));
}

void shutdown() {
    host().destroy();
    g_visible = false;
}

} // namespace VeltoUI::PopupHost
