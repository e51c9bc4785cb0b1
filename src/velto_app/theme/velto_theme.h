#pragma once
// The light and dark themes: two colour palettes, the Dear ImGui style each one sets, and the
// themed widgets the screens share. Everything here runs on the UI thread, inside the frame
// of the current ImGui context.
#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>

enum class VeltoThemeMode : std::int32_t { Light = 0, Dark = 1 };
enum class VeltoStatus : std::int32_t { Ok = 0, Warning = 1, Error = 2 };

struct VeltoPalette {
    ImVec4 ground;       // window background, frame clear colour
    ImVec4 surface;      // cards, child windows, popups, bars, selected tabs
    ImVec4 control;      // input frames, buttons, unselected tabs, table headers
    ImVec4 text;
    ImVec4 textMuted;    // disabled text, hints, labels of label/value rows
    ImVec4 border;
    ImVec4 accent;
    ImVec4 accentHover;
    ImVec4 onAccent;     // text on the primary button
    ImVec4 accentText;   // accent for marks and text on the ground
    ImVec4 ok;
    ImVec4 warning;
    ImVec4 error;
    ImVec4 tokenKind2;
    ImVec4 tokenKind3;
    ImVec4 tokenKind4;
    ImVec4 tokenKind5;
    ImVec4 tokenKind6;
    ImVec4 tokenKind7;
    ImVec4 tokenKind8;
    ImVec4 tokenKind9;
    ImVec4 boxGround;    // word boxes: the same in both themes
    ImVec4 boxBorder;
    ImVec4 boxText;
    ImVec4 tokenKind10;
    ImVec4 tokenKind11;
    ImVec4 tokenKind12;
    ImVec4 tokenKind13;
    ImVec4 tokenKind14;
};

const VeltoPalette& veltoTheme();
VeltoThemeMode veltoThemeMode();
const char* veltoThemeName(VeltoThemeMode mode);
VeltoThemeMode veltoThemeFromName(const std::string& name);
// Switches only the palette; the ImGui style stays as it is.
void veltoSetPalette(VeltoThemeMode mode);
// Palette and the current context's style together.
void applyVeltoTheme(VeltoThemeMode mode);
void applyVeltoThemeFromSettings();
// Stores the theme in the settings, saves them, then applies it.
void setVeltoTheme(VeltoThemeMode mode);
void veltoReapplyTheme();
// The OpenGL clear colour becomes the palette's ground, opaque.
void veltoClearToGround();

const char* veltoStatusGlyph(VeltoStatus status);
ImVec4 veltoStatusColour(VeltoStatus status);
void veltoStatusText(VeltoStatus status, std::string_view text);
void veltoHint(std::string_view text);
void veltoLabelValue(const char* label, std::string_view value);
// A two-column table of veltoLabelValue rows whose values take the rest of the width (and wrap
// there); EndTable when true.
bool veltoBeginLabelValueTable(const char* id);
// A checkbox whose text wraps at the window's edge instead of running out of it.
bool veltoWrappedCheckbox(const char* label, bool* value);
void veltoSectionHeader(const char* title, float fontScale);
// A tooltip for the last item while the pointer rests on it, wrapped to a reading width that
// fits the window: a long text never runs past the window's edge.
void veltoTipIfHovered(const char* text);
void veltoTipIfHovered(const std::string& text);
// The same tooltip, shown whether hovered or not (within an IsItemHovered branch of one's own).
void veltoTooltip(const char* text);
// The same, its text logged as drawn under `screen`.tooltip (see DrawnText), so that a test sees
// it whole inside the window.
void veltoTooltip(const char* text, const char* screen);

// One type scale for every screen, as window font scales of the main font: section headings,
// body text with its buttons, fields and lists, and captions (notes under a control, tile labels).
namespace VeltoType {
inline constexpr float kHeading = 1.25f;
inline constexpr float kBody = 1.0f;
inline constexpr float kCaption = 0.85f;
} // namespace VeltoType
bool veltoButton(const char* label, const ImVec2& size);
bool veltoPrimaryButton(const char* label, const ImVec2& size);
bool veltoSecondaryButton(const char* label, const ImVec2& size);
// As with ImGui::BeginChild: call veltoEndCard() whatever this returns; draw only when true.
bool veltoBeginCard(const char* id, const ImVec2& size, float fontScale);
void veltoEndCard();

namespace VeltoUI {

// Draws in another theme for the life of the object, then restores the mode and the whole
// ImGui style it found.
class ScopedPalette {
public:
    explicit ScopedPalette(VeltoThemeMode mode);
    ~ScopedPalette();
    ScopedPalette(const ScopedPalette&) = delete;
    ScopedPalette& operator=(const ScopedPalette&) = delete;

private:
    VeltoThemeMode m_savedMode;
    ImGuiStyle m_savedStyle;
    bool m_switched = false;
};

} // namespace VeltoUI
