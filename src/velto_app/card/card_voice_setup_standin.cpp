// Until the voice set-up screen lands: the popup says that no Japanese voice is installed and
// how to add one.
#include "velto_app/card/card_voice_setup.h"

#include <imgui.h>

#include "velto_app/ui_text/ui_text.h"

namespace VeltoUI::CardVoiceSetup {

namespace {
bool g_open = false;
} // namespace

void open() { g_open = true; }

void drawPopup() {
    const char* id = Text::label("card.voice.title", "card.voice.setup");
    if (g_open) {
        ImGui::OpenPopup(id);
        g_open = false;
    }
    if (ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::PushTextWrapPos(24 * ImGui::GetFontSize());
        ImGui::TextWrapped("%s", Text::tr("card.voice.missing"));
        ImGui::PopTextWrapPos();
        if (ImGui::Button(Text::label("card.voice.close"))) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

} // namespace VeltoUI::CardVoiceSetup
