#include "velto_app/app/app_fonts.h"

#include <cstdlib>
#include <mutex>

#include "velto_app/jtext/glyph_alias_loader.h"
#include "velto_core/metrics/metrics.h"
#include "velto_platform/common/system_fonts.h"

extern "C" {
extern const uint8_t font_FontNotoSansData[];
extern const uint32_t font_FontNotoSansSize;
extern const uint8_t font_FontFallbackData[];
extern const uint32_t font_FontFallbackSize;
}

namespace VeltoUI::Fonts {
namespace {

bool isEmbedded(const void* pointer)
{
    const auto* p = static_cast<const uint8_t*>(pointer);
    const auto inside = [p](std::span<const uint8_t> blob) { return p >= blob.data() && p < blob.data() + blob.size(); };
    return p != nullptr && (inside(japaneseFontBytes()) || inside(fallbackFontBytes()) ||
                            inside(Velto::Platform::SystemFonts::japanese().bytes) ||
                            inside(Velto::Platform::SystemFonts::rareIdeographs().bytes));
}

void* allocate(size_t size, void*) { return std::malloc(size); }

void release(void* pointer, void*)
{
    if (!isEmbedded(pointer))
        std::free(pointer);
}

// An atlas copies every font it is not given to own, so each window's atlas held its own 5 MB
// copy of the embedded fonts (15 MB for the program's three). Given to own, the fonts are read
// in place; ImGui then frees them with the atlas, and its free leaves the embedded bytes be.
// The same functions as ImGui's own otherwise (malloc and free), so the switch can come at
// any time.
void keepEmbeddedFontsInPlace()
{
    static std::once_flag once;
    std::call_once(once, [] { ImGui::SetAllocatorFunctions(&allocate, &release, nullptr); });
}

} // namespace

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
    keepEmbeddedFontsInPlace();
    const auto japanese = japaneseFontBytes();
    ImFontConfig japaneseConfig;
    japaneseConfig.FontDataOwnedByAtlas = true;
    japaneseConfig.FontLoaderFlags = 0;
    JText::useGlyphAliases(japaneseConfig, japanese, {});
    if (setup)
        setup(japaneseConfig, japanese);
    ImFont* font = atlas->AddFontFromMemoryTTF(const_cast<uint8_t*>(japanese.data()), static_cast<int>(japanese.size()),
                                               pixelSize, &japaneseConfig, nullptr);

    const auto fallback = fallbackFontBytes();
    ImFontConfig fallbackConfig;
    fallbackConfig.FontDataOwnedByAtlas = true;
    fallbackConfig.MergeMode = true;
    fallbackConfig.FontLoaderFlags = 0;
    JText::useGlyphAliases(fallbackConfig, fallback, {});
    atlas->AddFontFromMemoryTTF(const_cast<uint8_t*>(fallback.data()), static_cast<int>(fallback.size()), pixelSize,
                                &fallbackConfig, nullptr);

    // The embedded Japanese face holds what recognition and the dictionary's words use; rare
    // kanji, kanji components and signs come from the system's full face. Mapped, not copied.
    // The rarest (supplementary-plane ideographs) from whichever installed face has most of them.
    for (const auto* system : {&Velto::Platform::SystemFonts::japanese(), &Velto::Platform::SystemFonts::rareIdeographs()}) {
        if (system->empty()) continue;
        ImFontConfig systemConfig;
        systemConfig.FontDataOwnedByAtlas = true;
        systemConfig.MergeMode = true;
        systemConfig.FontLoaderFlags = 0;
        systemConfig.FontNo = static_cast<unsigned>(system->index);
        // The same loader as the embedded faces: the last source still gives the invisible
        // controls (isolates, joiners) their zero width.
        JText::useGlyphAliases(systemConfig, system->bytes, {});
        atlas->AddFontFromMemoryTTF(const_cast<uint8_t*>(system->bytes.data()), static_cast<int>(system->bytes.size()),
                                    pixelSize, &systemConfig, nullptr);
    }
    return font;
}

} // namespace VeltoUI::Fonts
