/*
 * Draws the third-party notices as rows under group headings. draw() walks the notices in the
 * order they come and starts a heading whenever the group changes, so parts of one group must
 * stand together or their heading repeats. A screen's rows are logged only the first time that
 * screen draws them.
 */
#include "velto_app/setup/licence_rows.h"

#include <cctype>
#include <set>
#include <string>

#include <imgui.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/setup/third_party_notices.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/ui_text/ui_text.h"

namespace LicenceRows {

namespace {

void drawRow(const ThirdParty::Notice& n, bool withSource) {
    ImGui::TextColored(veltoTheme().accentText, "%s", "\xe2\x80\xa2"); // a bullet
    ImGui::SameLine();
    ImGui::TextWrapped("%s", n.part.c_str());
    ImGui::Indent();
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("%s", n.licence.c_str());
    ImGui::TextWrapped("%s", n.copyright.c_str());
    if (withSource) ImGui::TextWrapped("%s", n.source.c_str());
    ImGui::PopStyleColor();
    ImGui::Unindent();
}

} // namespace

void draw(const char* screen, bool withSource) {
    static std::set<std::string> logged;
    const bool first = logged.insert(screen).second;
    if (first) BT_INFO("{}: licences of {} third-party parts\n", screen, ThirdParty::notices().size());
    std::string group;
    for (const ThirdParty::Notice& n : ThirdParty::notices()) {
        // The group starts empty, so the first notice with a named group gets its heading.
        if (n.group != group) {
            group = n.group;
            std::string key = "setup.licences_group." + group;
            // std::tolower is undefined for a negative char, hence the unsigned cast. A group
            // "Data" gives the key "setup.licences_group.data".
            for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            ImGui::Spacing();
            ImGui::TextUnformatted(VeltoUI::Text::has(key) ? VeltoUI::Text::tr(key) : group.c_str());
        }
        drawRow(n, withSource);
        if (first) BT_DEBUG("{}: licence row '{}'\n", screen, n.part);
    }
}

} // namespace LicenceRows
