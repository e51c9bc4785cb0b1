/*
 * Draws kanji strokes from cached outlines as a numbered box, an enlarged panel, a clickable
 * picker and a lens around the pointer. The overloads taking a code point fetch its list through
 * strokesFor() and pass it to the overloads that draw. Stroke points live in a square of side
 * kBox, and every drawing multiplies them by size / kBox and adds the box's origin. The box and
 * the picker take up layout space, while the panel and the lens paint on the foreground list and
 * leave the layout alone.
 */
#include "velto_app/card/kanji_strokes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "velto_app/lookup/velto_snippet.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/dict_search.h"

namespace VeltoUI {

namespace {

constexpr double kRetrySeconds = 0.25;
// A box 218 pixels wide gives a scale of 2, so a point at x = 109 lands on its right edge.
constexpr float kBox = 109.0f;

struct StrokeCacheEntry {
    KanjiStrokeList strokes;
    // ImGui time before which an empty entry is not looked up again.
    double retryAt = 0;
};

// Node-based: an entry never moves once made.
std::unordered_map<std::uint32_t, StrokeCacheEntry>& strokeCache() {
    static std::unordered_map<std::uint32_t, StrokeCacheEntry> cache;
    return cache;
}

// The returned reference stays valid because entries are neither moved nor erased. The cache has
// no lock of its own, so callers should stay on one thread.
const KanjiStrokeList& strokesFor(std::uint32_t codePoint) {
    const double now = ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0;
    auto& cache = strokeCache();
    auto it = cache.find(codePoint);
    // A filled list is final. An empty one is returned as it is until its retry time, so a kanji
    // without data does not query the dictionary on every frame.
    if (it != cache.end() && (!it->second.strokes.empty() || now < it->second.retryAt)) return it->second.strokes;

    std::pair<Search::StringList, Search::StringList> paths;
    {
        // The inner block gives the search lease back before the outlines are built. A missing
        // search or stroke table leaves the paths empty, which counts as "try again later".
        auto lease = SnippetProcessor::get()->lockSearch();
        if (lease.search && lease.search->KANJI_SVG) paths = lease.search->KANJI_SVG->stroke_paths_for_code_point(codePoint);
    }
    StrokeCacheEntry& entry = cache[codePoint];
    if (paths.first.empty()) {
        entry.retryAt = now + kRetrySeconds;
    } else {
        entry.strokes = Nihongo::buildKanjiStrokes(paths.first, paths.second, 16);
        entry.retryAt = 0;
    }
    return entry.strokes;
}

ImU32 styleColour(ImGuiCol col) {
    ImVec4 c = ImGui::GetStyleColorVec4(col);
    // Forces full opacity, so a translucent theme colour does not let the background show through
    // strokes and panels.
    c.w = 1.0f;
    return ImGui::ColorConvertFloat4ToU32(c);
}

// Takes two lists: `drawn` is what appears, while `full` fixes the colours and number positions,
// so neither shifts as more strokes are written.
void renderStrokes(ImDrawList* list, ImVec2 origin, float size, const KanjiStrokeList& full,
                   const KanjiStrokeList& drawn, bool numbered, float numberSize) {
    const float scale = size / kBox;
    list->AddRect(origin, ImVec2(origin.x + size, origin.y + size), styleColour(ImGuiCol_Border), 0.0f, 0, 1.0f);
    const float width = std::max(1.5f, 3.0f * scale);
    const ImU32 text = styleColour(ImGuiCol_Text);
    // Kept between calls so that drawing each frame reuses its memory.
    static thread_local std::vector<ImVec2> points;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        points.clear();
        for (const auto& p : drawn[i].points) points.emplace_back(origin.x + p.x * scale, origin.y + p.y * scale);
        if (points.size() < 2) continue;
        // A ramp needs two ends, so a kanji of a single stroke keeps the text colour even when
        // numbered.
        const ImU32 colour = numbered && full.size() >= 2
                                 ? ImGui::ColorConvertFloat4ToU32(strokeRampColour(i, full.size()))
                                 : text;
        list->AddPolyline(points.data(), static_cast<int>(points.size()), colour, 0, width);
    }
    if (!numbered) return;
    // The gap between number and stroke is worked out in pixels, then divided by the scale because
    // the placement works in stroke units. With numbers of size 15, 8 strokes and a scale of 2:
    // 7.5, then 6, then 3 units.
    float distance = 0.5f * numberSize;
    if (full.size() < 10) distance *= 0.8f;
    distance /= scale;
    const auto positions = Nihongo::placeStrokeNumbers(full, distance);
    ImFont* font = ImGui::GetFont();
    const ImU32 disabled = styleColour(ImGuiCol_TextDisabled);
    // Positions cover the whole kanji, so this stops at the strokes already drawn.
    for (std::size_t i = 0; i < positions.size() && i < drawn.size(); ++i) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%zu", i + 1);
        const ImVec2 ts = font->CalcTextSizeA(numberSize, FLT_MAX, 0.0f, buf);
        const ImVec2 centre(origin.x + positions[i].x * scale, origin.y + positions[i].y * scale);
        // AddText places the top-left corner, so half the text size is taken off to centre the
        // number on its spot.
        list->AddText(font, numberSize, ImVec2(centre.x - ts.x / 2, centre.y - ts.y / 2), disabled, buf);
    }
}

// The picker's line width for a box of that size.
float pickerWidth(float size) { return std::max(2.0f, 3.0f * size / kBox); }

// Projects p onto the line and clamps to the ends. For a = (0,0) and b = (10,0), the point (3,4)
// gives t = 0.3 and distance 4, while (13,4) is clamped to t = 1 and gives 5. A segment of no
// length keeps t = 0 and measures to a.
float distanceToSegment(ImVec2 p, ImVec2 a, ImVec2 b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float lengthSquared = dx * dx + dy * dy;
    float t = 0.0f;
    if (lengthSquared > 0.0f) t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0.0f, 1.0f);
    const float x = a.x + t * dx - p.x, y = a.y + t * dy - p.y;
    return std::sqrt(x * x + y * y);
}

// Maps points to the screen, then enlarges them about `centre`, which itself stays put. With the
// centre at x = 100 and a zoom of 3, a point at 110 moves to 130.
void strokePoints(const Nihongo::KanjiStroke& stroke, ImVec2 origin, float scale, float zoom, ImVec2 centre,
                  std::vector<ImVec2>& points) {
    points.clear();
    for (const auto& p : stroke.points) {
        const ImVec2 at(origin.x + p.x * scale, origin.y + p.y * scale);
        points.emplace_back((at.x - centre.x) * zoom + centre.x, (at.y - centre.y) * zoom + centre.y);
    }
}

} // namespace

const KanjiStrokeList& kanjiStrokesFor(std::uint32_t codePoint) { return strokesFor(codePoint); }

ImVec4 strokeRampColour(std::size_t i, std::size_t n) {
    // Fewer than two strokes would divide by zero, so they get the first colour. For n = 3 the
    // middle stroke has t = 0.5 and the colour (0.765, 0.755, 0.645).
    const float t = n < 2 ? 0.0f : static_cast<float>(i) / static_cast<float>(n - 1);
    return ImVec4(0.53f + 0.47f * t, 0.81f - 0.11f * t, 0.98f - 0.67f * t, 1.0f);
}

bool drawKanjiStrokes(std::uint32_t codePoint, float size, bool numbered, double progress) {
    return drawKanjiStrokes(strokesFor(codePoint), size, numbered, progress);
}

bool drawKanjiStrokes(const KanjiStrokeList& strokes, float size, bool numbered, double progress) {
    VELTO_TIMED_SCOPE();
    if (strokes.empty() || size <= 0) return false;
    // Numbers follow the smaller of font and box but never go below 11. With a font of 20, a box
    // of 100 gives min(12, 16) = 12, and a box of 60 gives 9.6, raised to 11.
    const float numberSize = std::max(11.0f, std::min(0.6f * ImGui::GetFontSize(), 0.16f * size));
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // A negative progress skips the partial list and shows the finished kanji.
    if (progress >= 0) {
        const KanjiStrokeList drawn = Nihongo::partialStrokes(strokes, progress);
        renderStrokes(ImGui::GetWindowDrawList(), origin, size, strokes, drawn, numbered, numberSize);
    } else {
        renderStrokes(ImGui::GetWindowDrawList(), origin, size, strokes, strokes, numbered, numberSize);
    }
    // Draw-list calls do not move the cursor, so this reserves the box in the layout.
    ImGui::Dummy(ImVec2(size, size));
    return true;
}

float kanjiZoomSide(ImVec2 boundsMin, ImVec2 boundsMax) {
    // Allows a margin of 8 on each side. Bounds of 300 by 200 give 184; a height of 130 leaves
    // 114, which is under 120 and so returns 0.
    const float s = std::min({360.0f, boundsMax.x - boundsMin.x - 16.0f, boundsMax.y - boundsMin.y - 16.0f});
    return s < 120.0f ? 0.0f : s;
}

ImVec2 kanjiZoomStart(ImVec2 anchor, ImVec2 boundsMin, ImVec2 boundsMax, float side) {
    auto axis = [side](float a, float lo0, float hi0) {
        const float lo = lo0 + 8.0f;
        const float hi = hi0 - 8.0f - side;
        // When the bounds are too small, hi falls below lo, and the low edge wins; std::clamp does
        // not allow such a range. With bounds 0 to 800 and side 360, an anchor at 600 moves to
        // 432.
        return std::min(std::max(a, lo), std::max(lo, hi));
    };
    return ImVec2(axis(anchor.x, boundsMin.x, boundsMax.x), axis(anchor.y, boundsMin.y, boundsMax.y));
}

void drawKanjiZoom(std::uint32_t codePoint, ImVec2 anchor) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    drawKanjiZoom(strokesFor(codePoint), anchor, vp->WorkPos,
                  ImVec2(vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y));
}

void drawKanjiZoom(const KanjiStrokeList& strokes, ImVec2 anchor, ImVec2 boundsMin, ImVec2 boundsMax) {
    if (strokes.empty()) return;
    const float s = kanjiZoomSide(boundsMin, boundsMax);
    if (s <= 0) return;
    const ImVec2 start = kanjiZoomStart(anchor, boundsMin, boundsMax, s);
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const ImVec2 a(start.x - 10, start.y - 10), b(start.x + s + 10, start.y + s + 10);
    list->AddRectFilled(a, b, styleColour(ImGuiCol_PopupBg), 8.0f);
    list->AddRect(a, b, styleColour(ImGuiCol_Border), 8.0f, 0, 1.5f);
    renderStrokes(list, start, s, strokes, strokes, true, std::max(15.0f, 0.75f * ImGui::GetFontSize()));
}

int pickedStroke(const KanjiStrokeList& strokes, ImVec2 origin, float size, ImVec2 pointer) {
    const float scale = size / kBox;
    // Starting at the reach makes one comparison both limit the distance and find the nearest
    // stroke. A box of 109 has a line width of 3, so 7.5 is raised to 10; a box of 327 has 9 and
    // reaches 22.5.
    float best = std::max(10.0f, 2.5f * pickerWidth(size));
    int picked = -1;
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        const auto& points = strokes[i].points;
        // Strokes this short are not drawn by the picker, so they cannot be picked either.
        if (points.size() < 2) continue;
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
            const ImVec2 a(origin.x + points[k].x * scale, origin.y + points[k].y * scale);
            const ImVec2 b(origin.x + points[k + 1].x * scale, origin.y + points[k + 1].y * scale);
            const float d = distanceToSegment(pointer, a, b);
            // Strictly nearer only: on a tie the earlier stroke keeps it.
            if (d < best) {
                best = d;
                picked = static_cast<int>(i);
            }
        }
    }
    return picked;
}

int drawKanjiStrokePicker(std::uint32_t codePoint, float size, std::vector<char>& selection) {
    return drawKanjiStrokePicker(strokesFor(codePoint), size, selection);
}

int drawKanjiStrokePicker(const KanjiStrokeList& strokes, float size, std::vector<char>& selection) {
    if (strokes.empty() || size <= 0) return 0;
    // Existing bytes are kept and only added ones start at 0, so a caller that switches kanji must
    // clear the vector or the old choices carry over.
    selection.resize(strokes.size(), 0);
    // Read before the button, which moves the cursor past the box. The button's ID is fixed, so
    // two pickers in one window need different ID scopes.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##strokePicker", ImVec2(size, size));
    const bool hovered = ImGui::IsItemHovered();
    const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    const int hoveredStroke = hovered ? pickedStroke(strokes, origin, size, ImGui::GetIO().MousePos) : -1;
    if (hoveredStroke >= 0 && clicked) {
        char& chosen = selection[static_cast<std::size_t>(hoveredStroke)];
        // Toggled before the strokes are drawn, so the click shows in the same frame.
        chosen = chosen ? 0 : 1;
    }

    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRect(origin, ImVec2(origin.x + size, origin.y + size), styleColour(ImGuiCol_Border), 0.0f, 0, 1.0f);
    const float scale = size / kBox;
    const float width = pickerWidth(size);
    const ImU32 selectedColour = ImGui::ColorConvertFloat4ToU32(ImVec4(0.85f, 0.66f, 0.22f, 1.0f));
    static thread_local std::vector<ImVec2> points;
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        strokePoints(strokes[i], origin, scale, 1.0f, origin, points);
        if (points.size() < 2) continue;
        const bool selected = selection[i] != 0;
        const bool underPointer = static_cast<int>(i) == hoveredStroke;
        // Selection wins over hovering, so a chosen stroke keeps its colour under the pointer;
        // both states get the thicker line.
        const ImU32 colour = selected       ? selectedColour
                             : underPointer ? styleColour(ImGuiCol_Text)
                                            : styleColour(ImGuiCol_TextDisabled);
        list->AddPolyline(points.data(), static_cast<int>(points.size()), colour, 0,
                          selected || underPointer ? 1.35f * width : width);
    }
    return static_cast<int>(strokes.size());
}

void drawKanjiLens(std::uint32_t codePoint, ImVec2 origin, float size, float lensSide, float zoom) {
    drawKanjiLens(strokesFor(codePoint), origin, size, lensSide, zoom);
}

void drawKanjiLens(const KanjiStrokeList& strokes, ImVec2 origin, float size, float lensSide, float zoom) {
    if (strokes.empty() || size <= 0) return;
    const ImVec2 m = ImGui::GetIO().MousePos;
    const ImVec2 a(m.x - lensSide / 2, m.y - lensSide / 2), b(m.x + lensSide / 2, m.y + lensSide / 2);
    const float rounding = 0.18f * lensSide;
    ImDrawList* list = ImGui::GetForegroundDrawList();
    list->AddRectFilled(a, b, styleColour(ImGuiCol_PopupBg), rounding);
    // Enlarged strokes can reach far beyond the lens, so they are clipped to its square. The clip
    // is popped before the border, which is then drawn whole and over the cut ends.
    list->PushClipRect(a, b, true);
    const float scale = size / kBox;
    const float width = std::max(1.5f, 3.0f * scale * zoom);
    const ImU32 text = styleColour(ImGuiCol_Text);
    static thread_local std::vector<ImVec2> points;
    for (const auto& stroke : strokes) {
        // Zooming about the pointer keeps the spot beneath it in place, so the lens shows what the
        // pointer is on.
        strokePoints(stroke, origin, scale, zoom, m, points);
        if (points.size() >= 2) list->AddPolyline(points.data(), static_cast<int>(points.size()), text, 0, width);
    }
    list->PopClipRect();
    list->AddRect(a, b, styleColour(ImGuiCol_Border), rounding, 0, 2.0f);
}

} // namespace VeltoUI
