#pragma once

#include <imgui.h>

namespace JText {

// Colour of a palette role of the active theme (accent 6, accent text 9, word hues 13-20, 24-28).
ImVec4 paletteColour(int role);

} // namespace JText
