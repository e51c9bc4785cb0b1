#pragma once
// The program's icon: drawn by us at any size, given to windows and to the tray.
#include <cstdint>
#include <vector>

struct GLFWwindow;

namespace Velto::Platform::Icon {

struct Image {
    int size = 0;                      // width and height in pixels
    std::vector<std::uint8_t> rgba;    // rows top-down, four bytes a pixel, not premultiplied
};

// The icon at size x size pixels (a lens over a page), smoothed at its edges.
Image render(int size);

// Gives the window the icon at 32 x 32 and 16 x 16 pixels; nothing for a null window.
void apply(GLFWwindow* window);

} // namespace Velto::Platform::Icon
