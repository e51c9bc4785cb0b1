#pragma once
// Showing a changed frame of the main window a part at a time. Most changes of a screen left on
// its own are small: a caret's blink, a control lit under the pointer, a tooltip. With software
// OpenGL, drawing and showing the whole window is what such a frame costs. Here a frame is
// compared with the one last shown, triangle by triangle in drawing order: the triangles before
// the first difference and after the last one are drawn alike by both, so pixels outside the
// differing triangles' bounds come out the same, and only that box is drawn and shown; the rest of
// the back buffer keeps the last frame. A new size, lost pixels, other window state, a texture on
// its way to the renderer, or a window that cannot show parts (see PartPresent) are drawn whole.
// UI thread, with the window's OpenGL context current.
#include <cstdint>
#include <optional>
#include <vector>

#include "velto_platform/common/rect.h"

struct GLFWwindow;
struct ImDrawData;

namespace FrameParts {

// One triangle of a frame: a digest of what it draws, and the box it can touch (framebuffer
// pixels, origin top left, its clip rectangle applied; empty when clipped away).
struct Piece {
    std::uint64_t digest = 0;
    Velto::Platform::Rect box;
};

// The frame's triangles in drawing order.
std::vector<Piece> piecesOf(const ImDrawData* data);
// The box outside which frames `was` and `is` come out alike; none when they are alike.
std::optional<Velto::Platform::Rect> changedBox(const std::vector<Piece>& was, const std::vector<Piece>& is);

// Clears `rect` (framebuffer pixels, origin top left) of a buffer `height` high and draws
// the frame into it only.
void drawInto(ImDrawData* data, const Velto::Platform::Rect& rect, int height);

// Shows this pass's frame of `window`, whose other state (screen, opacity, clear colour) is
// `state`: true when it drew and showed it here, in part or whole; false when the caller must
// draw it whole and swap.
bool present(GLFWwindow* window, ImDrawData* data, std::uint64_t state);
// The back buffer no longer holds the frame last shown here (something else drew in it).
void forget();
// The part the last frame shown here took; none when it was drawn whole.
std::optional<Velto::Platform::Rect> lastPart();

} // namespace FrameParts
