#include "velto_app/capture/overlay_parts.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/frame_parts.h"
#include "velto_app/app/redraw.h"
#include "velto_platform/common/part_present.h"

namespace OverlayParts {
namespace {

using Velto::Platform::Rect;

// Pixels around a rectangle's edges that its drawing may touch (antialiased fringes, rounding).
constexpr int kFringe = 3;

struct Frame {
    std::optional<Rect> selection; // the unshaded rectangle; none before the drag starts
    std::vector<Rect> drawnOver; // what the foreground list covers (the selection's frame, the status)
    float dim = 0.0f;
    int width = 0, height = 0;
    std::uint64_t damage = 0;
};

bool g_noted = false;
DragState g_drag;
float g_dim = 0.0f;
std::optional<Frame> g_last; // the frame the back buffer holds
// After a change of picture, size or damage the frame is drawn whole and swapped: software OpenGL
// takes the window's size again only at the frame after a swap. That next frame is drawn whole
// too and shown without a swap, so that the back buffer holds all of it; the later ones in parts.
bool g_wholeInBuffer = false;
// Of the frames since the picture came: how many were drawn in parts, and their pixels against
// the whole window's.
int g_partFrames = 0;
double g_partPixels = 0.0, g_wholePixels = 0.0;

Rect spanOf(float left, float top, float right, float bottom) {
    const int x0 = static_cast<int>(std::floor(left)) - kFringe, y0 = static_cast<int>(std::floor(top)) - kFringe;
    const int x1 = static_cast<int>(std::ceil(right)) + kFringe, y1 = static_cast<int>(std::ceil(bottom)) + kFringe;
    return {x0, y0, x1 - x0, y1 - y0};
}

std::optional<Rect> selectionOf(const DragState& drag) {
    if (!drag.started) return std::nullopt;
    const Rect r = spanOf(static_cast<float>(std::min(drag.x0, drag.x1)), static_cast<float>(std::min(drag.y0, drag.y1)),
                          static_cast<float>(std::max(drag.x0, drag.x1)), static_cast<float>(std::max(drag.y0, drag.y1)));
    return r;
}

bool holds(const Rect& r, const ImVec2& p) {
    return p.x >= static_cast<float>(r.x) && p.x <= static_cast<float>(r.x + r.width) &&
           p.y >= static_cast<float>(r.y) && p.y <= static_cast<float>(r.y + r.height);
}

// What the foreground list covers: the selection's frame as its four edges (its bounds would be
// the whole selection), everything else (the status text) by its bounds. A triangle that is not
// within one edge counts with the rest.
std::vector<Rect> drawnOverOf(const ImDrawList* list, const DragState& drag) {
    std::vector<Rect> out;
    if (drag.started) {
        const float l = static_cast<float>(std::min(drag.x0, drag.x1)), r = static_cast<float>(std::max(drag.x0, drag.x1));
        const float t = static_cast<float>(std::min(drag.y0, drag.y1)), b = static_cast<float>(std::max(drag.y0, drag.y1));
        out = {spanOf(l, t, r, t), spanOf(l, b, r, b), spanOf(l, t, l, b), spanOf(r, t, r, b)};
    }
    const std::size_t edges = out.size();
    if (list == nullptr) return out;
    bool any = false;
    float left = 0, top = 0, right = 0, bottom = 0;
    const auto add = [&](const ImVec2& p) {
        if (!any) left = right = p.x, top = bottom = p.y;
        any = true;
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    };
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
        if (cmd.UserCallback != nullptr) continue;
        for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
            const ImVec2* corner[3];
            for (unsigned k = 0; k < 3; ++k)
                corner[k] = &list->VtxBuffer[static_cast<int>(cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i + k)])].pos;
            bool onEdge = false;
            for (std::size_t e = 0; e < edges && !onEdge; ++e)
                onEdge = holds(out[e], *corner[0]) && holds(out[e], *corner[1]) && holds(out[e], *corner[2]);
            if (!onEdge)
                for (const ImVec2* p : corner) add(*p);
        }
    }
    if (any) out.push_back(spanOf(left, top, right, bottom));
    return out;
}

Rect unite(const Rect& a, const Rect& b) {
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

std::optional<Rect> clipped(const Rect& r, int width, int height) {
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.width, width), y1 = std::min(r.y + r.height, height);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

// Where the shade changed between two selections: the bands of their bounds outside what both
// keep unshaded, away from both edges.
std::vector<Rect> shadeChanges(const std::optional<Rect>& was, const std::optional<Rect>& is) {
    if (!was && !is) return {};
    if (!was || !is) return {was ? *was : *is};
    if (*was == *is) return {};
    const Rect outer = unite(*was, *is);
    // The part inside both, less the fringes that both edges may touch.
    const int x0 = std::max(was->x, is->x) + 2 * kFringe, y0 = std::max(was->y, is->y) + 2 * kFringe;
    const int x1 = std::min(was->x + was->width, is->x + is->width) - 2 * kFringe;
    const int y1 = std::min(was->y + was->height, is->y + is->height) - 2 * kFringe;
    if (x1 <= x0 || y1 <= y0) return {outer};
    std::vector<Rect> bands;
    bands.push_back({outer.x, outer.y, outer.width, y0 - outer.y});
    bands.push_back({outer.x, y1, outer.width, outer.y + outer.height - y1});
    bands.push_back({outer.x, y0, x0 - outer.x, y1 - y0});
    bands.push_back({x1, y0, outer.x + outer.width - x1, y1 - y0});
    return bands;
}

// Only the overlay's own two lists: anything else in the window (a window of ImGui's) is drawn whole.
bool onlyOverlayLists(const ImDrawData* data) {
    for (const ImDrawList* list : data->CmdLists)
        if (list != ImGui::GetBackgroundDrawList() && list != ImGui::GetForegroundDrawList()) return false;
    return true;
}

} // namespace

void noteFrame(const DragState& drag, float dim) {
    g_noted = true;
    g_drag = drag;
    g_dim = dim;
}

void forget() {
    if (g_partFrames > 0)
        BT_DEBUG("Capture overlay: {} frame(s) after the first drawn in parts, {:.0f} % of their pixels\n",
                 g_partFrames, 100.0 * g_partPixels / std::max(g_wholePixels, 1.0));
    g_partFrames = 0;
    g_partPixels = g_wholePixels = 0.0;
    g_last.reset();
    g_wholeInBuffer = false;
}

bool present(GLFWwindow* window, ImDrawData* data) {
    const bool noted = g_noted;
    g_noted = false;
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    if (!noted || data == nullptr || !onlyOverlayLists(data) || width <= 0 || height <= 0 ||
        !Velto::Platform::PartPresent::available(window)) {
        forget();
        return false;
    }
    Frame frame;
    frame.selection = selectionOf(g_drag);
    frame.drawnOver = drawnOverOf(ImGui::GetForegroundDrawList(), g_drag);
    frame.dim = g_dim;
    frame.width = width;
    frame.height = height;
    frame.damage = Redraw::damageCount();

    if (!g_last || g_last->width != width || g_last->height != height || g_last->damage != frame.damage ||
        g_last->dim != frame.dim) {
        // Drawn whole and swapped by the caller.
        g_last = frame;
        g_wholeInBuffer = false;
        return false;
    }
    std::vector<Rect> parts;
    const bool whole = !g_wholeInBuffer;
    if (whole) {
        parts.push_back({0, 0, width, height});
    } else {
        parts = shadeChanges(g_last->selection, frame.selection);
        parts.insert(parts.end(), g_last->drawnOver.begin(), g_last->drawnOver.end());
        parts.insert(parts.end(), frame.drawnOver.begin(), frame.drawnOver.end());
    }
    std::vector<Rect> shown;
    for (const Rect& part : parts)
        if (const std::optional<Rect> r = clipped(part, width, height)) {
            FrameParts::drawInto(data, *r, height);
            shown.push_back(*r);
            if (!whole) g_partPixels += static_cast<double>(r->width) * r->height;
        }
    if (!whole) {
        ++g_partFrames;
        g_wholePixels += static_cast<double>(width) * height;
    }
    if (!Velto::Platform::PartPresent::show(window, shown, height)) {
        forget();
        return false;
    }
    g_last = frame;
    g_wholeInBuffer = true;
    return true;
}

} // namespace OverlayParts
