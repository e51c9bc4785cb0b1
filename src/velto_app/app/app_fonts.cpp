#include "velto_app/app/app_fonts.h"

#include "velto_app/jtext/glyph_alias_loader.h"
#include "velto_core/metrics/metrics.h"

extern "C" {
extern const uint8_t font_FontNotoSansData[];
extern const uint32_t font_FontNotoSansSize;
extern const uint8_t font_FontFallbackData[];
extern const uint32_t font_FontFallbackSize;
}

namespace VeltoUI::Fonts {

std::span<const uint8_t> japaneseFontBytes()
{
    return {font_FontNotoSansData, font_FontNotoSansSize};
}

std::span<const uint8_t> fallbackFontBytes()
{
    return {font_FontFallbackData, font_FontFallbackSize};
}

ImFont* addBundled(ImFontAtlas* atlas, float pixelSize, const FontSetup& setup)
{
    VELTO_TIMED_SCOPE();
    // The atlas reads the blobs in place: they live as long as the program.
    const auto japanese = japaneseFontBytes();
    ImFontConfig japaneseConfig;
    japaneseConfig.FontDataOwnedByAtlas = false;
    japaneseConfig.FontLoaderFlags = 0;
    JText::useGlyphAliases(japaneseConfig, japanese, {});
    if (setup)
        setup(japaneseConfig, japanese);
    ImFont* font = atlas->AddFontFromMemoryTTF(const_cast<uint8_t*>(japanese.data()), static_cast<int>(japanese.size()),
                                               pixelSize, &japaneseConfig, nullptr);

    const auto fallback = fallbackFontBytes();
    ImFontConfig fallbackConfig;
    fallbackConfig.FontDataOwnedByAtlas = false;
    fallbackConfig.MergeMode = true;
    fallbackConfig.FontLoaderFlags = 0;
    JText::useGlyphAliases(fallbackConfig, fallback, {});
    atlas->AddFontFromMemoryTTF(const_cast<uint8_t*>(fallback.data()), static_cast<int>(fallback.size()), pixelSize,
                                &fallbackConfig, nullptr);
    return font;
}

} // namespace VeltoUI::Fonts
