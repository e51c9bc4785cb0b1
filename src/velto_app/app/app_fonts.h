#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <span>

namespace VeltoUI::Fonts {

using FontSetup = std::function<void(ImFontConfig&, std::span<const uint8_t>)>;

// Adds the embedded Japanese font and, merged into it, the Latin/Greek/Cyrillic fallback and the
// system's Japanese font for whatever the two lack.
// The callback sees the Japanese font's config and bytes before the font is added.
ImFont* addBundled(ImFontAtlas* atlas, float pixelSize, const FontSetup& setup);

std::span<const uint8_t> japaneseFontBytes();
std::span<const uint8_t> fallbackFontBytes();

} // namespace VeltoUI::Fonts
