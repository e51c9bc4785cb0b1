#pragma once
// The program's fonts for one ImGui context: the main and word-box windows load them at 21 px with
// the vertical-text glyphs, side windows at 18 px without.
#include <imgui.h>

namespace VeltoUI::UiFonts {

ImFont* load(ImFontAtlas* atlas, float pixelSize, bool verticalGlyphs);

} // namespace VeltoUI::UiFonts
