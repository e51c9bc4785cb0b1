#include "velto_app/jtext/palette_colours.h"

#include <array>
#include <cstdint>

namespace JText {
namespace {

// Interim: the light palette's roles, until the theme module is linked in.
constexpr std::array<uint32_t, 29> kLight = {
    0xF7F3EA, 0xFFFDF7, 0xEFE9DB, 0x1A2030, 0x4A5063, 0xD9D2C2, 0xB08A2E, 0xC99F3C, 0x1A2030, 0x816522,
    0x3A6B32, 0x8A6A1F, 0xA0453E, 0x1B4FA8, 0x8A5A12, 0x4A5063, 0x1B4FA8, 0x2E6B2B, 0x7A2F8C, 0x9C4A1A,
    0x11636B, 0x141414, 0x00FF64, 0xFFFFFF, 0x8CBEFF, 0x93D993, 0xD9A3F2, 0xF2A874, 0x7FD5DC,
};

} // namespace

ImVec4 paletteColour(int role)
{
    if (role < 0 || role >= static_cast<int>(kLight.size()))
        return ImVec4(0, 0, 0, 1);
    const uint32_t rgb = kLight[static_cast<std::size_t>(role)];
    return ImVec4(static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                  static_cast<float>(rgb & 0xFF) / 255.0f, 1.0f);
}

} // namespace JText
