// The dictionary update's block, shared by the first-run and settings screens: heading,
// progress bar, and the outcome of the last update or the current status line.
#include <algorithm>
#include <string>

#include <imgui.h>

#include "velto_app/setup/update_window.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/ui_text/ui_text.h"

void drawDictionaryUpdateContent() {
    namespace Text = VeltoUI::Text;
    // One copy serves the whole block, so the bar and the text agree even if the job moves on
    // while they are drawn.
    const DictionaryUpdateView v = getDictionaryUpdateView();
    // No bar at 0 % beside other work when no update has run.
    if (!v.running && !v.finished) return;
    // A run that ended well shows 100; a failed or cancelled one keeps the percentage it had
    // reached.
    const int p = v.finished && v.ok && !v.running ? 100 : std::clamp(v.percent, 0, 100);
    float w = ImGui::GetContentRegionAvail().x;
    // The width also sets where the text wraps, so it must stay positive even where the layout has
    // no room left.
    if (w <= 0.0f) w = 320.0f;

    ImGui::TextUnformatted(Text::tr(v.running ? "update.dict.heading_running" : "update.dict.heading"));
    ImGui::Spacing();
    const std::string overlay = Text::fill("common.percent", {{"value", Text::number(p)}});
    ImGui::ProgressBar(static_cast<float>(p) / 100.0f, ImVec2(w, 0.0f), overlay.c_str());
    ImGui::Spacing();

    const ImVec4 disabled = ImGui::GetStyle().Colors[ImGuiCol_TextDisabled];
    auto wrapped = [&](const ImVec4& colour, const std::string& text) {
        ImGui::PushStyleColor(ImGuiCol_Text, colour);
        // The wrap position counts from the window's left edge, not from the cursor, so the
        // cursor's x is added to the width.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
        ImGui::TextUnformatted(text.c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    };
    if (v.finished && !v.running) {
        ImGui::Spacing();
        // Tested before ok, because a cancelled run has ok false as well and would otherwise be
        // shown as failed.
        if (v.cancelled) {
            wrapped(veltoTheme().warning, Text::tr("update.progress.cancelled"));
        } else if (!v.ok) {
            wrapped(veltoTheme().error, Text::tr("update.dict.result_failed"));
            if (!v.failed.empty()) wrapped(disabled, Text::fill("update.dict.failed_list", {{"names", Text::list(v.failed)}}));
        } else if (v.clean) {
            wrapped(veltoTheme().ok, Text::tr("update.dict.result_complete"));
        } else {
            wrapped(veltoTheme().warning, Text::tr("update.dict.result_skipped"));
            // A run also misses clean because of missing or kept entries, which the view does not
            // carry, so skipped can be empty here.
            if (!v.skipped.empty())
                wrapped(disabled, Text::fill("update.dict.skipped_list", {{"names", Text::list(v.skipped)}}));
        }
    } else if (!v.statusKey.empty()) {
        wrapped(ImGui::GetStyle().Colors[ImGuiCol_Text], Text::tr(v.statusKey));
    }
}
