#pragma once
// Keeps the next item of a row on the line when it fits there, else starts a new line, so a
// narrow card wraps its rows of buttons instead of cutting their last items off.
#include <imgui.h>

namespace VeltoUI::Card {

class RowFlow {
public:
    // Before each item: its text, and whether it is framed (a button).
    void next(const char* text, bool framed) {
        const ImGuiStyle& style = ImGui::GetStyle();
        const float width = ImGui::CalcTextSize(text, nullptr, true).x + (framed ? 2.0f * style.FramePadding.x : 0.0f);
        if (!m_first) {
            const float right = ImGui::GetItemRectMax().x + style.ItemSpacing.x + width;
            const float limit = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
            if (right <= limit) ImGui::SameLine();
        }
        m_first = false;
    }

private:
    bool m_first = true;
};

} // namespace VeltoUI::Card
