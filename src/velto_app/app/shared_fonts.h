#pragma once
// The main window's font atlas and OpenGL objects, lent to the program's other windows. Each
// window kept an atlas of its own: its own FreeType faces of the four fonts, glyph tables and
// texture, about 3 MB apiece. A window made while the main one lends them shares its OpenGL
// objects (the atlas texture among them) and draws from the one atlas; the main window's ImGui
// context owns it and brings it up to date at the start of each of its frames. UI thread only.
#include <imgui.h>

struct GLFWwindow;

namespace VeltoUI::SharedFonts {

// Lends `atlas` and its default `font`, drawn by `window`'s OpenGL context, until withdraw().
void lend(GLFWwindow* window, ImFontAtlas* atlas, ImFont* font);
// Before the main window's context goes; windows made later keep atlases of their own.
void withdraw();

// The window whose OpenGL objects a new window should share; null when nothing is lent.
GLFWwindow* window();
ImFontAtlas* atlas();
ImFont* font();
// The owner's first frame has set the atlas up: another context may start a frame with it.
bool ready();

} // namespace VeltoUI::SharedFonts
