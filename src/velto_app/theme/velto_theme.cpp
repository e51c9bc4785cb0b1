// The two palettes, the style each theme writes, and the active theme.
#include "velto_app/theme/velto_theme.h"

#include <epoxy/gl.h>

#include "velto_core/metrics/metrics.h"
#include "velto_core/settings/settings_manager.h"

namespace {

// Takes 0xRRGGBB and returns it opaque: in 0xB08A2E the red byte is 176, and 176 / 255 gives about
// 0.69.
constexpr ImVec4 rgb(std::uint32_t hex) {
    return ImVec4(static_cast<float>((hex >> 16) & 0xFF) / 255.0f, static_cast<float>((hex >> 8) & 0xFF) / 255.0f,
                  static_cast<float>(hex & 0xFF) / 255.0f, 1.0f);
}

// Values match VeltoPalette's fields by position alone. A field added in the middle of the struct
// needs its value at the same place in both palettes, or the later colours shift by one without a
// compile error.
constexpr VeltoPalette kLight = {
    rgb(0xF7F3EA), rgb(0xFFFDF7), rgb(0xEFE9DB), rgb(0x1A2030), rgb(0x4A5063), rgb(0xD9D2C2),
    rgb(0xB08A2E), rgb(0xC99F3C), rgb(0x1A2030), rgb(0x816522), rgb(0x3A6B32), rgb(0x8A6A1F),
    rgb(0xA0453E), rgb(0x1B4FA8), rgb(0x8A5A12), rgb(0x4A5063), rgb(0x1B4FA8), rgb(0x2E6B2B),
    rgb(0x7A2F8C), rgb(0x9C4A1A), rgb(0x11636B), rgb(0x141414), rgb(0x00FF64), rgb(0xFFFFFF),
    rgb(0x8CBEFF), rgb(0x93D993), rgb(0xD9A3F2), rgb(0xF2A874), rgb(0x7FD5DC),
};

// The last eight values, from boxGround on, equal the light palette's, so the word boxes and
// tokenKind10 to tokenKind14 look the same in both themes.
constexpr VeltoPalette kDark = {
    rgb(0x1A2030), rgb(0x262E42), rgb(0x222A3E), rgb(0xEDE9DE), rgb(0xA7ACBE), rgb(0x39415A),
    rgb(0xD4AC52), rgb(0xE3C169), rgb(0x1A2030), rgb(0xD4AC52), rgb(0x6BAF5E), rgb(0xFFB259),
    rgb(0xDC7970), rgb(0x8CBEFF), rgb(0xE9BE6A), rgb(0xA7ACBE), rgb(0x8CBEFF), rgb(0x93D993),
    rgb(0xD9A3F2), rgb(0xF2A874), rgb(0x7FD5DC), rgb(0x141414), rgb(0x00FF64), rgb(0xFFFFFF),
    rgb(0x8CBEFF), rgb(0x93D993), rgb(0xD9A3F2), rgb(0xF2A874), rgb(0x7FD5DC),
};

// The mode and the palette pointer must agree; veltoSetPalette is where both change, and the
// starting values match.
VeltoThemeMode g_mode = VeltoThemeMode::Light;
// Points at one of two constants and is never null. A reference taken from veltoTheme() stays
// valid after a switch but still shows the earlier palette, so fetch it again.
const VeltoPalette* g_palette = &kLight;

// Replaces the alpha rather than multiplying it.
ImVec4 tint(const ImVec4& colour, float alpha) { return ImVec4(colour.x, colour.y, colour.z, alpha); }

// Writes fixed sizes instead of scaling what is there, so repeated calls give the same result, and
// a scale applied to the style earlier is lost for these fields. A colour not assigned here keeps
// its previous value.
void writeStyle(ImGuiStyle& style, const VeltoPalette& p) {
    style.WindowPadding = ImVec2(22, 20);
    style.WindowRounding = 8;
    style.WindowBorderSize = 0;
    style.ChildRounding = 8;
    style.ChildBorderSize = 1;
    style.PopupRounding = 8;
    style.PopupBorderSize = 1;
    style.FramePadding = ImVec2(12, 7);
    style.FrameRounding = 6;
    style.FrameBorderSize = 1;
    style.ItemSpacing = ImVec2(10, 9);
    style.ItemInnerSpacing = ImVec2(8, 6);
    style.CellPadding = ImVec2(8, 6);
    style.ScrollbarSize = 12;
    style.ScrollbarRounding = 8;
    style.GrabMinSize = 12;
    style.GrabRounding = 6;
    style.TabRounding = 6;
    style.SeparatorTextBorderSize = 1;
    style.SeparatorTextPadding = ImVec2(0, 6);

    ImVec4* c = style.Colors;
    const ImVec4 clear(0, 0, 0, 0);
    c[ImGuiCol_Text] = p.text;
    c[ImGuiCol_TextDisabled] = c[ImGuiCol_ScrollbarGrabHovered] = p.textMuted;
    c[ImGuiCol_WindowBg] = p.ground;
    for (ImGuiCol i : {ImGuiCol_ChildBg, ImGuiCol_PopupBg, ImGuiCol_TitleBg, ImGuiCol_TitleBgActive, ImGuiCol_TitleBgCollapsed,
                       ImGuiCol_MenuBarBg, ImGuiCol_TabSelected, ImGuiCol_TabDimmedSelected})
        c[i] = p.surface;
    for (ImGuiCol i : {ImGuiCol_FrameBg, ImGuiCol_Button, ImGuiCol_Tab, ImGuiCol_TabDimmed, ImGuiCol_TableHeaderBg})
        c[i] = p.control;
    for (ImGuiCol i : {ImGuiCol_Border, ImGuiCol_ScrollbarGrab, ImGuiCol_Separator, ImGuiCol_TabDimmedSelectedOverline,
                       ImGuiCol_TableBorderStrong})
        c[i] = p.border;
    for (ImGuiCol i : {ImGuiCol_ScrollbarGrabActive, ImGuiCol_CheckMark, ImGuiCol_SliderGrab, ImGuiCol_SeparatorHovered,
                       ImGuiCol_SeparatorActive, ImGuiCol_ResizeGripActive, ImGuiCol_TabSelectedOverline, ImGuiCol_PlotLines,
                       ImGuiCol_PlotHistogram, ImGuiCol_DragDropTarget, ImGuiCol_NavCursor, ImGuiCol_NavWindowingHighlight})
        c[i] = p.accent;
    for (ImGuiCol i : {ImGuiCol_SliderGrabActive, ImGuiCol_PlotLinesHovered, ImGuiCol_PlotHistogramHovered})
        c[i] = p.accentHover;
    for (ImGuiCol i : {ImGuiCol_BorderShadow, ImGuiCol_ScrollbarBg, ImGuiCol_TableRowBg}) c[i] = clear;
    // The accent tints grow stronger with interaction: a header goes from 0.16 to 0.26 hovered and
    // 0.34 active, a button from its solid control colour to 0.22 and 0.34. Being translucent,
    // they let the background behind them show through.
    c[ImGuiCol_Header] = tint(p.accent, 0.16f);
    c[ImGuiCol_FrameBgHovered] = tint(p.accent, 0.18f);
    c[ImGuiCol_ButtonHovered] = tint(p.accent, 0.22f);
    c[ImGuiCol_HeaderHovered] = tint(p.accent, 0.26f);
    c[ImGuiCol_TabHovered] = tint(p.accent, 0.26f);
    c[ImGuiCol_FrameBgActive] = tint(p.accent, 0.28f);
    c[ImGuiCol_ButtonActive] = tint(p.accent, 0.34f);
    c[ImGuiCol_HeaderActive] = tint(p.accent, 0.34f);
    c[ImGuiCol_TextSelectedBg] = tint(p.accent, 0.35f);
    c[ImGuiCol_ResizeGripHovered] = tint(p.accent, 0.60f);
    c[ImGuiCol_TableRowBgAlt] = tint(p.textMuted, 0.05f);
    c[ImGuiCol_ResizeGrip] = tint(p.textMuted, 0.35f);
    c[ImGuiCol_TableBorderLight] = tint(p.border, 0.60f);
    c[ImGuiCol_NavWindowingDimBg] = tint(p.text, 0.35f);
    c[ImGuiCol_ModalWindowDimBg] = tint(p.text, 0.55f);
}

} // namespace

const VeltoPalette& veltoTheme() { return *g_palette; }

VeltoThemeMode veltoThemeMode() { return g_mode; }

const char* veltoThemeName(VeltoThemeMode mode) { return mode == VeltoThemeMode::Dark ? "dark" : "light"; }

VeltoThemeMode veltoThemeFromName(const std::string& name) {
    // The match is exact, so an empty or unknown stored name gives the light theme.
    return name == "dark" ? VeltoThemeMode::Dark : VeltoThemeMode::Light;
}

void veltoSetPalette(VeltoThemeMode mode) {
    g_mode = mode;
    g_palette = mode == VeltoThemeMode::Dark ? &kDark : &kLight;
}

void applyVeltoTheme(VeltoThemeMode mode) {
    VELTO_TIMED_SCOPE();
    // The palette must switch first, because the next line writes the style from g_palette.
    veltoSetPalette(mode);
    writeStyle(ImGui::GetStyle(), *g_palette);
}

void applyVeltoThemeFromSettings() {
    applyVeltoTheme(veltoThemeFromName(Settings::SettingsManager::get().getUiTheme()));
}

void setVeltoTheme(VeltoThemeMode mode) {
    VELTO_TIMED_SCOPE();
    auto& settings = Settings::SettingsManager::get();
    // Stores the spelling that veltoThemeFromName reads back when the theme is next applied from
    // the settings.
    settings.setUiTheme(veltoThemeName(mode));
    settings.save();  // a failed save changes nothing on screen
    applyVeltoTheme(mode);
}

void veltoReapplyTheme() { applyVeltoTheme(g_mode); }

void veltoClearToGround() {
    const ImVec4& ground = g_palette->ground;
    // This sets OpenGL state only: the colour shows at the next glClear of the colour buffer, and
    // a GL context must be current.
    glClearColor(ground.x, ground.y, ground.z, 1.0f);
}

namespace VeltoUI {

ScopedPalette::ScopedPalette(VeltoThemeMode mode) : m_savedMode(g_mode) {
    // When the mode is already active nothing is saved, so style changes made during the object's
    // life are not undone in that case.
    if (mode == m_savedMode) return;
    // The copy has to come before applyVeltoTheme, which overwrites the live style.
    m_savedStyle = ImGui::GetStyle();
    m_switched = true;
    applyVeltoTheme(mode);
}

ScopedPalette::~ScopedPalette() {
    if (!m_switched) return;
    // Only the palette is switched here; the style comes back from the copy, so adjustments made
    // on top of the theme survive. The same ImGui context must be current as in the constructor,
    // and style pushes made inside the scope must be popped before it ends, or their later pop
    // would bring back values of the other theme.
    veltoSetPalette(m_savedMode);
    ImGui::GetStyle() = m_savedStyle;
}

} // namespace VeltoUI
