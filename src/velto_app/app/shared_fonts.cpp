/*
 * Holds borrowed pointers to the lent window, atlas and font; they are set and cleared together
 * and never freed here.
 */
#include "velto_app/app/shared_fonts.h"

#include <imgui_internal.h>

namespace VeltoUI::SharedFonts {
namespace {

GLFWwindow* g_window = nullptr;
ImFontAtlas* g_atlas = nullptr;
ImFont* g_font = nullptr;

} // namespace

void lend(GLFWwindow* window, ImFontAtlas* atlas, ImFont* font) {
    g_window = window;
    g_atlas = atlas;
    g_font = font;
}

void withdraw() { lend(nullptr, nullptr, nullptr); }

GLFWwindow* window() { return g_window; }

ImFontAtlas* atlas() { return g_atlas; }

ImFont* font() { return g_font; }

// A builder alone is not enough: its frame count must have reached zero too.
bool ready() { return g_atlas != nullptr && g_atlas->Builder != nullptr && g_atlas->Builder->FrameCount >= 0; }

} // namespace VeltoUI::SharedFonts
