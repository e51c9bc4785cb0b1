/*
 * Maps a role number to a colour of the active theme through a table of member pointers indexed by
 * that number. The table's order is a contract: token colours are computed as offsets into it, so
 * inserting or moving an entry recolours words.
 */
#include "velto_app/jtext/palette_colours.h"

#include "velto_app/theme/velto_theme.h"

#include <array>

namespace JText {
namespace {

// Palette roles in their numbered order.
constexpr std::array<ImVec4 VeltoPalette::*, 29> kRoles = {
    &VeltoPalette::ground,      &VeltoPalette::surface,     &VeltoPalette::control,     &VeltoPalette::text,
    &VeltoPalette::textMuted,   &VeltoPalette::border,      &VeltoPalette::accent,      &VeltoPalette::accentHover,
    &VeltoPalette::onAccent,    &VeltoPalette::accentText,  &VeltoPalette::ok,          &VeltoPalette::warning,
    &VeltoPalette::error,       &VeltoPalette::tokenKind2,  &VeltoPalette::tokenKind3,  &VeltoPalette::tokenKind4,
    &VeltoPalette::tokenKind5,  &VeltoPalette::tokenKind6,  &VeltoPalette::tokenKind7,  &VeltoPalette::tokenKind8,
    &VeltoPalette::tokenKind9,  &VeltoPalette::boxGround,   &VeltoPalette::boxBorder,   &VeltoPalette::boxText,
    &VeltoPalette::tokenKind10, &VeltoPalette::tokenKind11, &VeltoPalette::tokenKind12, &VeltoPalette::tokenKind13,
    &VeltoPalette::tokenKind14,
};

} // namespace

ImVec4 paletteColour(int role)
{
    // Valid roles are 0 to 28; others give opaque black.
    if (role < 0 || role >= static_cast<int>(kRoles.size()))
        return ImVec4(0, 0, 0, 1);
    // The member is read at call time, so colours follow the theme veltoTheme() returns.
    return veltoTheme().*kRoles[static_cast<std::size_t>(role)];
}

} // namespace JText
