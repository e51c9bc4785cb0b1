#include "velto_app/app/drawn_text_log.h"

#include <array>
#include <cmath>
#include <map>

#include <imgui.h>
#include <imgui_internal.h>

#include "brisktrace/brisktrace.h"

namespace DrawnText {
namespace {

std::map<std::string, std::array<int, 7>> g_logged;

} // namespace

void note(const char* screen, const std::string& name) { noteRect(screen, name, ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

void noteRect(const char* screen, const std::string& name, const ImVec2& min, const ImVec2& max) {
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window == nullptr) return;
    const ImRect item(min, max);
    const ImRect shown = window->ClipRect;
    // Scrolled out of its list: not on the screen now, but the learner scrolls to it, so it is
    // judged across only (a label wider than its window or cell stays cut wherever it scrolls).
    const bool outOfView = !shown.Overlaps(item);
    // Half a pixel of rounding is no cut.
    const bool cutAcross = item.Min.x < shown.Min.x - 0.5f || item.Max.x > shown.Max.x + 0.5f;
    const bool cut = cutAcross || (!outOfView && (item.Min.y < shown.Min.y - 0.5f || item.Max.y > shown.Max.y + 0.5f));
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const std::array<int, 7> place{static_cast<int>(std::floor(item.Min.x)), static_cast<int>(std::floor(item.Min.y)),
                                   static_cast<int>(std::ceil(item.Max.x)),  static_cast<int>(std::ceil(item.Max.y)),
                                   static_cast<int>(display.x) * (cut ? -1 : 1), static_cast<int>(display.y),
                                   outOfView ? 1 : 0};
    const std::string key = std::string(screen) + "." + name;
    auto& last = g_logged[key];
    if (last == place) return;
    last = place;
    BT_DEBUG("Text: {} at {},{} to {},{} in {}x{}{}{}\n", key, place[0], place[1], place[2], place[3],
             static_cast<int>(display.x), place[5], cut ? ", cut" : "", outOfView ? ", out of view" : "");
}

} // namespace DrawnText
