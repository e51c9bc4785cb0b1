#include "velto_app/screens/query_field.h"

#include <imgui.h>

namespace QueryField {

bool draw(const char* id, char* text, std::size_t size) {
    // The switch is read where Enter is handled, so setting it around this one field leaves
    // every other field as it is (a settings field is still committed when Enter lets it go).
    ImGuiIO& io = ImGui::GetIO();
    const bool keepActive = io.ConfigInputTextEnterKeepActive;
    io.ConfigInputTextEnterKeepActive = true;
    const bool entered = ImGui::InputText(id, text, size, ImGuiInputTextFlags_EnterReturnsTrue);
    io.ConfigInputTextEnterKeepActive = keepActive;
    return entered;
}

} // namespace QueryField
