#include "velto_app/screens/query_field.h"

#include <imgui.h>

namespace QueryField {
namespace {

// The field that asked for the keyboard and has not got it yet, and the frame it asked in.
ImGuiID g_asking = 0;
int g_askedAt = 0;
// Typed characters are handed on for a few frames at most: a field that never gets the
// keyboard (its window lost it) does not keep them.
constexpr int kHandOnFrames = 3;

} // namespace

bool draw(const char* id, char* text, std::size_t size, bool takeKeys) {
    if (takeKeys) {
        ImGui::SetKeyboardFocusHere();
        g_asking = ImGui::GetID(id);
        g_askedAt = ImGui::GetFrameCount();
    }
    // Until the field reads them, the characters typed are handed on to the next frame (the
    // frame in which the field takes the keyboard drops them itself, so they are kept first).
    ImVector<ImWchar> typed;
    if (g_asking == ImGui::GetID(id)) typed = ImGui::GetIO().InputQueueCharacters;
    // The switch is read where Enter is handled, so setting it around this one field leaves
    // every other field as it is (a settings field is still committed when Enter lets it go).
    ImGuiIO& io = ImGui::GetIO();
    const bool keepActive = io.ConfigInputTextEnterKeepActive;
    io.ConfigInputTextEnterKeepActive = true;
    const bool entered = ImGui::InputText(id, text, size, ImGuiInputTextFlags_EnterReturnsTrue);
    io.ConfigInputTextEnterKeepActive = keepActive;
    if (g_asking == ImGui::GetItemID()) {
        const bool read = ImGui::IsItemActive() && !ImGui::IsItemActivated();
        if (read || ImGui::GetFrameCount() - g_askedAt >= kHandOnFrames) {
            g_asking = 0;
        } else {
            for (const ImWchar c : typed) io.AddInputCharacter(c);
            io.InputQueueCharacters.resize(0);
        }
    }
    return entered;
}

} // namespace QueryField
