// The themed widgets the screens share.
#include <algorithm>
#include <string>

#include <imgui_internal.h>

#include "velto_app/app/drawn_text_log.h"
#include "velto_app/theme/path_breaks.h"
#include "velto_app/theme/velto_theme.h"

namespace {

// A positive width grows to fit the label, a positive height to the frame height; zero and
// negative values keep Dear ImGui's meaning.
ImVec2 buttonSize(const char* label, const ImVec2& requested) {
    ImVec2 size = requested;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The final true leaves out the "##" suffix, which is not drawn. With a label 80 wide and
    // padding 12, a request of 60 grows to 104 and one of 150 stays.
    if (size.x > 0) size.x = std::max(size.x, ImGui::CalcTextSize(label, nullptr, true).x + 2 * style.FramePadding.x);
    if (size.y > 0) size.y = std::max(size.y, ImGui::GetFrameHeight());
    return size;
}

void drawWrapped(std::string_view text) {
    // A wrap position of 0 means the right edge of the content region. The text is passed with its
    // end pointer, so the view needs no terminating null, and percent signs are not read as a
    // format.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
}

} // namespace

void veltoTooltip(const char* text) { veltoTooltip(text, nullptr); }

void veltoTooltip(const char* text, const char* screen) {
    // A reading width of about 32 characters, never wider than the window less the tooltip's
    // padding and a margin on each side.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float display = ImGui::GetIO().DisplaySize.x;
    // With a 16-pixel font, padding 22 and a display 400 wide, the limits are 512 and 340, so the
    // text wraps at 340. The floor of eight font sizes, 128 here, keeps the value from turning
    // negative, which ImGui takes as no wrapping.
    const float width = std::max(8.0f * ImGui::GetFontSize(),
                                 std::min(32.0f * ImGui::GetFontSize(), display - 2.0f * style.WindowPadding.x - 16.0f));
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(width);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    // Noted after the text is submitted and while the tooltip is still the current window.
    if (screen != nullptr) DrawnText::note(screen, "tooltip");
    ImGui::EndTooltip();
}

void veltoTipIfHovered(const char* text) {
    // The test concerns the item submitted last, so the call belongs directly after its widget.
    if (ImGui::IsItemHovered()) veltoTooltip(text);
}

void veltoTipIfHovered(const std::string& text) { veltoTipIfHovered(text.c_str()); }

const char* veltoStatusGlyph(VeltoStatus status) {
    switch (status) {
    case VeltoStatus::Ok: return "\u2713";
    case VeltoStatus::Warning: return "\u26A0";
    case VeltoStatus::Error: return "\u00D7";
    }
    // Reached for a value outside the enumerators. It must not be null, as veltoStatusText builds
    // a std::string from it.
    return "";
}

ImVec4 veltoStatusColour(VeltoStatus status) {
    const VeltoPalette& p = veltoTheme();
    switch (status) {
    case VeltoStatus::Ok: return p.ok;
    case VeltoStatus::Warning: return p.warning;
    case VeltoStatus::Error: return p.error;
    }
    return p.text;
}

void veltoStatusText(VeltoStatus status, std::string_view text) {
    std::string line = veltoStatusGlyph(status);
    line += ' ';
    line += text;
    ImGui::PushStyleColor(ImGuiCol_Text, veltoStatusColour(status));
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    // A window that sizes itself to its content takes its width from this text, so wrapping at
    // that same width would be circular; there the line is drawn unwrapped.
    if (window && (window->Flags & ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted(line.c_str(), line.c_str() + line.size());
    } else {
        drawWrapped(line);
    }
    ImGui::PopStyleColor();
}

void veltoHint(std::string_view text) {
    // Reads the live style rather than the palette, so a pushed TextDisabled colour is respected.
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
    drawWrapped(text);
    ImGui::PopStyleColor();
}

void veltoLabelValue(const char* label, std::string_view value) {
    // Needs an open table with two columns, as veltoBeginLabelValueTable sets up.
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::PushStyleColor(ImGuiCol_Text, veltoTheme().textMuted);
    ImGui::TextUnformatted(label);
    ImGui::PopStyleColor();
    ImGui::TableSetColumnIndex(1);
    // A long path breaks after a slash where the column ends, rather than running out of it.
    const std::string shown = PathBreaks::broken(value, ImGui::GetContentRegionAvail().x,
                                                 [](const std::string& text) { return ImGui::CalcTextSize(text.c_str()).x; });
    ImGui::TextUnformatted(shown.c_str());
}

bool veltoWrappedCheckbox(const char* label, bool* value) {
    const std::string_view full(label);
    // "Hints##a" shows as "Hints"; without "##", find returns npos and substr takes the whole
    // label.
    const std::string_view text = full.substr(0, full.find("##"));
    // The full label is the ID, so checkboxes with the same visible text but different suffixes
    // stay apart although each box is named "##box".
    ImGui::PushID(label);
    bool changed = ImGui::Checkbox("##box", value);
    ImGui::PopID();
    ImGui::SameLine();
    // Lowers the text to line up with the framed box beside it.
    ImGui::AlignTextToFramePadding();
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    // The text answers a click as the box does.
    if (ImGui::IsItemClicked()) {
        *value = !*value;
        changed = true;
    }
    return changed;
}

bool veltoBeginLabelValueTable(const char* id) {
    if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit)) return false;
    // The label column fits its widest label and the value column stretches over the rest, which
    // gives veltoLabelValue a width to break paths against.
    ImGui::TableSetupColumn("##label", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("##value", ImGuiTableColumnFlags_WidthStretch);
    return true;
}

void veltoSectionHeader(const char* title, float fontScale) {
    const VeltoPalette& p = veltoTheme();
    ImGui::Spacing();
    ImGui::SetWindowFontScale(1.25f * fontScale);
    ImGui::PushStyleColor(ImGuiCol_Text, p.text);
    ImGui::TextUnformatted(title);
    ImGui::PopStyleColor();
    // The scale returns to fontScale, not to whatever the window had before, so callers must pass
    // the scale they are drawing with.
    ImGui::SetWindowFontScale(fontScale);
    // Changing the font scale submits no item, so this is still the title's rectangle.
    const ImVec2 titleMin = ImGui::GetItemRectMin();
    const ImVec2 titleMax = ImGui::GetItemRectMax();
    const float y = titleMax.y + 4.0f;
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(titleMin.x, y), ImVec2(titleMin.x + width, y),
                                        ImGui::GetColorU32(p.border), 1.0f);
    // The rule goes straight to the draw list and takes no layout space; this item reserves some
    // for it.
    ImGui::Dummy(ImVec2(0, 6));
}

bool veltoButton(const char* label, const ImVec2& size) { return ImGui::Button(label, buttonSize(label, size)); }

bool veltoPrimaryButton(const char* label, const ImVec2& size) {
    const VeltoPalette& p = veltoTheme();
    ImGui::PushStyleColor(ImGuiCol_Button, p.accent);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, p.accentHover);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, p.accentHover);
    ImGui::PushStyleColor(ImGuiCol_Text, p.onAccent);
    ImGui::PushStyleColor(ImGuiCol_Border, p.accent);
    const bool pressed = ImGui::Button(label, buttonSize(label, size));
    // The count must equal the pushes above, or the style stack is left unbalanced.
    ImGui::PopStyleColor(5);
    return pressed;
}

bool veltoSecondaryButton(const char* label, const ImVec2& size) {
    const VeltoPalette& p = veltoTheme();
    const ImVec4 hover(p.accent.x, p.accent.y, p.accent.z, 0.2f);
    ImGui::PushStyleColor(ImGuiCol_Button, p.control);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hover);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, hover);
    ImGui::PushStyleColor(ImGuiCol_Text, p.text);
    ImGui::PushStyleColor(ImGuiCol_Border, p.border);
    const bool pressed = ImGui::Button(label, buttonSize(label, size));
    ImGui::PopStyleColor(5);
    return pressed;
}

// The two colours and two style variables pushed here stay on the stack until veltoEndCard pops
// them, which is why that call is due even after false.
bool veltoBeginCard(const char* id, const ImVec2& size, float fontScale) {
    const VeltoPalette& p = veltoTheme();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, p.surface);
    ImGui::PushStyleColor(ImGuiCol_Border, p.border);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 8.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 14));
    ImGuiChildFlags flags = ImGuiChildFlags_Borders;
    // Without this flag a height of 0 would fill the remaining space; with it the card is as tall
    // as its content.
    if (size.y <= 0) flags |= ImGuiChildFlags_AutoResizeY;
    const bool open = ImGui::BeginChild(id, size, flags);
    // The child is now the current window, so the scale applies to the card and not to its parent.
    if (open) ImGui::SetWindowFontScale(fontScale);
    return open;
}

void veltoEndCard() {
    // The pushes were made before BeginChild, so they are popped after EndChild; ImGui expects a
    // window to leave the stacks as it found them.
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
}
