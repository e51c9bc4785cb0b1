#include "velto_app/screens/query_field.h"

#include <imgui.h>

namespace QueryField {
namespace {

// The field that asked for the keyboard and does not read keys yet, the frame it asked in,
// whether it had the keyboard at the end of its last frame, and what was typed meanwhile.
ImGuiID g_asking = 0;
int g_askedAt = 0;
bool g_hadKeys = false;
ImVector<ImWchar> g_typed;
// Typed characters are kept for a few frames at most: a field that never gets the keyboard
// (its window lost it) does not keep them.
constexpr int kKeepFrames = 3;

} // namespace

bool draw(const char* id, char* text, std::size_t size, bool takeKeys) {
    ImGuiIO& io = ImGui::GetIO();
    if (takeKeys) {
        ImGui::SetKeyboardFocusHere();
        g_asking = ImGui::GetID(id);
        g_askedAt = ImGui::GetFrameCount();
        g_hadKeys = false;
        g_typed.resize(0);
    }
    // Until the field reads keys (from the frame after the one in which it takes the keyboard),
    // what is typed is kept here, and then given to the field ahead of the frame's own keys.
    if (g_asking == ImGui::GetID(id)) {
        if (g_hadKeys) {
            for (const ImWchar c : io.InputQueueCharacters) g_typed.push_back(c);
            io.InputQueueCharacters.swap(g_typed);
            g_typed.resize(0);
            g_asking = 0;
        } else {
            for (const ImWchar c : io.InputQueueCharacters) g_typed.push_back(c);
            io.InputQueueCharacters.resize(0);
        }
    }
    // The switch is read where Enter is handled, so setting it around this one field leaves
    // every other field as it is (a settings field is still committed when Enter lets it go).
    const bool keepActive = io.ConfigInputTextEnterKeepActive;
    io.ConfigInputTextEnterKeepActive = true;
    const bool entered = ImGui::InputText(id, text, size, ImGuiInputTextFlags_EnterReturnsTrue);
    io.ConfigInputTextEnterKeepActive = keepActive;
    if (g_asking == ImGui::GetItemID()) {
        g_hadKeys = ImGui::IsItemActive();
        if (!g_hadKeys && ImGui::GetFrameCount() - g_askedAt >= kKeepFrames) {
            g_typed.resize(0);
            g_asking = 0;
        }
    }
    return entered;
}

} // namespace QueryField
