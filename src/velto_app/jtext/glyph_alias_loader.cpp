/*
 * Draws listed code points with fixed glyph indices by wrapping ImGui's FreeType loader for single
 * fonts. useGlyphAliases files the list under a fingerprint of the font bytes and puts the wrapper
 * on the config, so it has to run before the font is added to an atlas. When the atlas opens the
 * source, srcInit finds the list by the same fingerprint and opens a second FreeType face on the
 * bytes. Glyph requests then try the alias, the stock loader and last a synthesized width. The
 * maps behind this are process-wide and take no lock.
 */
#include "velto_app/jtext/glyph_alias_loader.h"

#include "velto_core/metrics/metrics.h"

#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>

namespace JText {
namespace {

// State kept beside the stock loader's own for one font source. While face is null, requests go to
// the stock loader alone.
struct AliasSource {
    // Points into aliasesByFont. Entries there are not erased, and an unordered_map keeps its
    // elements in place when it rehashes, so the pointer stays valid.
    const GlyphAliases* aliases = nullptr;
    FT_Face face = nullptr;
    int32_t loadFlags = 0;
    int32_t loaderFlags = 0;
    // One FT_Size per bake, all on the same face; the right one has to be activated before a glyph
    // is loaded.
    std::unordered_map<const ImFontBaked*, FT_Size> sizes;
};

std::unordered_map<uint64_t, GlyphAliases>& aliasesByFont()
{
    static std::unordered_map<uint64_t, GlyphAliases> map;
    return map;
}

// One entry per font source of an atlas. The bytes alone do not name a source: every window's
// atlas reads the embedded fonts in place, and one atlas letting go of its source must leave the
// others' faces and sizes alone.
using SourceKey = std::pair<const ImFontAtlas*, const void*>;

std::map<SourceKey, AliasSource>& bySource()
{
    static std::map<SourceKey, AliasSource> map;
    return map;
}

FT_Library g_library = nullptr; // shared by every alias source, never released

const ImFontLoader* freeType()
{
    return ImGuiFreeType::GetFontLoader();
}

// Finds or creates the entry. The bytes are hashed only on creation, which also fixes the alias
// pointer; a list registered again later still reaches the source, because that vector is changed
// in place.
AliasSource& sourceEntry(const ImFontAtlas* atlas, const ImFontConfig* src)
{
    auto& map = bySource();
    const SourceKey key{atlas, src->FontData};
    auto it = map.find(key);
    if (it == map.end()) {
        AliasSource fresh;
        const uint64_t print = fontFingerprint(static_cast<const uint8_t*>(src->FontData), src->FontDataSize);
        auto found = aliasesByFont().find(print);
        fresh.aliases = found == aliasesByFont().end() ? nullptr : &found->second;
        it = map.emplace(key, std::move(fresh)).first;
    }
    return it->second;
}

AliasSource* sourceOf(const ImFontAtlas* atlas, const ImFontConfig* src)
{
    AliasSource& source = sourceEntry(atlas, src);
    return source.face ? &source : nullptr;
}

// Returns 0 for no alias, so a pair that names glyph 0 counts as none. The binary search relies on
// the order useGlyphAliases sorts into; if a code point is listed twice, the lower glyph index
// comes first and wins.
uint16_t aliasFor(const AliasSource& source, uint32_t codepoint)
{
    if (!source.aliases)
        return 0;
    const auto& list = *source.aliases;
    auto it = std::lower_bound(list.begin(), list.end(), codepoint,
                               [](const std::pair<uint32_t, uint16_t>& e, uint32_t c) { return e.first < c; });
    if (it == list.end() || it->first != codepoint)
        return 0;
    return it->second;
}

// Synthesized widths are left to the last merged source: an earlier one claiming the character
// would keep a later source's real glyph from being used.
bool isLastSource(const ImFontConfig* src)
{
    return src->DstFont && !src->DstFont->Sources.empty() && src->DstFont->Sources.back() == src;
}

// A failure of the stock loader is final. A failure of the second face is not: the source still
// reports success and draws without aliases.
bool srcInit(ImFontAtlas* atlas, ImFontConfig* src)
{
    const bool ok = freeType()->FontSrcInit(atlas, src);
    if (!ok)
        return ok;
    AliasSource& source = sourceEntry(atlas, src);
    if (source.face)
        return ok;
    if (!g_library && FT_Init_FreeType(&g_library) != 0) {
        g_library = nullptr;
        return ok;
    }
    // FreeType does not copy the bytes, so FontData has to outlive this face; srcDestroy closes
    // it.
    if (FT_New_Memory_Face(g_library, static_cast<const FT_Byte*>(src->FontData), src->FontDataSize, src->FontNo,
                           &source.face)
        != 0) {
        source.face = nullptr;
        return ok;
    }
    FT_Select_Charmap(source.face, FT_ENCODING_UNICODE);
    const int32_t flags = static_cast<int32_t>(src->FontLoaderFlags | atlas->FontLoaderFlags);
    source.loaderFlags = flags;
    int32_t load = 0;
    if (!(flags & ImGuiFreeTypeLoaderFlags_Bitmap))
        load |= FT_LOAD_NO_BITMAP;
    if (flags & ImGuiFreeTypeLoaderFlags_NoHinting)
        load |= FT_LOAD_NO_HINTING;
    if (flags & ImGuiFreeTypeLoaderFlags_NoAutoHint)
        load |= FT_LOAD_NO_AUTOHINT;
    if (flags & ImGuiFreeTypeLoaderFlags_ForceAutoHint)
        load |= FT_LOAD_FORCE_AUTOHINT;
    // Light hinting wins when both modes are set.
    if (flags & ImGuiFreeTypeLoaderFlags_LightHinting)
        load |= FT_LOAD_TARGET_LIGHT;
    else if (flags & ImGuiFreeTypeLoaderFlags_MonoHinting)
        load |= FT_LOAD_TARGET_MONO;
    source.loadFlags = load;
    return ok;
}

// Sizes belong to the face, so they are released before it, and both go before the stock loader
// lets go of the source.
void srcDestroy(ImFontAtlas* atlas, ImFontConfig* src)
{
    auto& map = bySource();
    if (auto it = map.find(SourceKey{atlas, src->FontData}); it != map.end()) {
        for (auto& [baked, size] : it->second.sizes)
            FT_Done_Size(size);
        if (it->second.face)
            FT_Done_Face(it->second.face);
        map.erase(it);
    }
    freeType()->FontSrcDestroy(atlas, src);
}

// Asks in the same order as bakedLoadGlyph: alias, stock glyph, then synthesized width. Keep the
// two in step when either changes.
bool containsGlyph(ImFontAtlas* atlas, ImFontConfig* src, ImWchar codepoint)
{
    AliasSource* source = sourceOf(atlas, src);
    if (!source)
        return freeType()->FontSrcContainsGlyph(atlas, src, codepoint);
    if (aliasFor(*source, codepoint) != 0)
        return true;
    if (freeType()->FontSrcContainsGlyph(atlas, src, codepoint))
        return true;
    return isLastSource(src) && synthesizedWidth(codepoint, source->face) >= 0;
}

// A cached size comes back without being activated, so the caller has to activate it.
FT_Size sizeFor(AliasSource& source, ImFontConfig* src, ImFontBaked* baked)
{
    if (auto it = source.sizes.find(baked); it != source.sizes.end())
        return it->second;
    FT_Size size = nullptr;
    if (FT_New_Size(source.face, &size) != 0)
        return nullptr;
    // FT_Request_Size works on the face's active size; without this call it would resize whichever
    // bake was used last.
    FT_Activate_Size(size);
    float pixels = baked->Size;
    // A merged source keeps its proportion to the first one: a bake of 20 with sources of 18 and
    // 24 gives 20 * 18 / 24 = 15 pixels.
    if (src->MergeMode && src->SizePixels != 0.0f)
        pixels *= src->SizePixels / baked->ContainerFont->Sources[0]->SizePixels;
    const float density = src->RasterizerDensity * baked->RasterizerDensity;
    FT_Size_RequestRec req{};
    req.type = (source.loaderFlags & ImGuiFreeTypeLoaderFlags_Bitmap) ? FT_SIZE_REQUEST_TYPE_NOMINAL
                                                                      : FT_SIZE_REQUEST_TYPE_REAL_DIM;
    req.width = 0;
    // FreeType takes 26.6 fixed point, so 15 pixels at density 2 are requested as 15 * 64 * 2 =
    // 1920.
    req.height = static_cast<FT_Long>(static_cast<int>(pixels * 64 * density));
    FT_Request_Size(source.face, &req);
    source.sizes[baked] = size;
    return size;
}

// With outAdvance set the caller wants only the advance, so nothing is rendered or packed.
// Otherwise the glyph is rendered, given a rectangle in the atlas and described in out.
bool loadAliased(AliasSource& source, ImFontAtlas* atlas, ImFontConfig* src, ImFontBaked* baked, ImWchar codepoint,
                 uint16_t glyphIndex, ImFontGlyph* out, float* outAdvance)
{
    FT_Size size = sizeFor(source, src, baked);
    if (!size)
        return false;
    FT_Activate_Size(size);
    if (FT_Load_Glyph(source.face, glyphIndex, source.loadFlags) != 0)
        return false;
    FT_GlyphSlot slot = source.face->glyph;
    // Emboldening can widen the advance, so it comes before the advance is read.
    if (source.loaderFlags & ImGuiFreeTypeLoaderFlags_Bold)
        FT_GlyphSlot_Embolden(slot);
    if (source.loaderFlags & ImGuiFreeTypeLoaderFlags_Oblique)
        FT_GlyphSlot_Oblique(slot);
    const float density = src->RasterizerDensity * baked->RasterizerDensity;
    // From 26.6 device pixels back to layout pixels: 1280 at density 2 is 1280 / 64 / 2 = 10.
    const float advance = static_cast<float>(slot->advance.x) / 64.0f / density;
    if (outAdvance) {
        *outAdvance = advance;
        return true;
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    out->AdvanceX = advance;
    out->Codepoint = codepoint;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int w = static_cast<int>(bitmap.width);
    const int h = static_cast<int>(bitmap.rows);
    if (w == 0 || h == 0 || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        return true; // an advance with nothing to draw

    const ImFontAtlasRectId pack = ImFontAtlasPackAddRect(atlas, w, h);
    if (pack == ImFontAtlasRectId_Invalid)
        return false;
    ImTextureRect* rect = ImFontAtlasPackGetRect(atlas, pack);
    auto& buffer = atlas->Builder->TempBuffer;
    buffer.resize(w * h);
    // FreeType's rows may be padded, so pitch can differ from w; copying row by row packs them
    // tightly, as the upload below expects with its pitch of w.
    for (int row = 0; row < h; ++row)
        std::memcpy(buffer.Data + static_cast<std::size_t>(row) * w, bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch,
                    static_cast<std::size_t>(w));

    const float ref = baked->ContainerFont->Sources[0]->SizePixels;
    const float scale = ref != 0.0f ? baked->Size / ref : 1.0f;
    float offX = src->GlyphOffset.x * scale;
    float offY = src->GlyphOffset.y * scale + baked->Ascent;
    if (src->PixelSnapH)
        offX = static_cast<float>(static_cast<int>(offX + 0.5f));
    if (src->PixelSnapV)
        offY = static_cast<float>(static_cast<int>(offY + 0.5f));
    // bitmap_top counts upward from the baseline while y grows downward, hence the minus. With
    // bitmap_top 32, h 40, density 2 and offY 18, the glyph spans y from 2 to 22.
    out->X0 = static_cast<float>(slot->bitmap_left) / density + offX;
    out->Y0 = static_cast<float>(-slot->bitmap_top) / density + offY;
    out->X1 = static_cast<float>(w + slot->bitmap_left) / density + offX;
    out->Y1 = static_cast<float>(h - slot->bitmap_top) / density + offY;
    out->Visible = true;
    out->PackId = pack;
    ImFontAtlasBakedSetFontGlyphBitmap(atlas, baked, src, out, rect, buffer.Data, ImTextureFormat_Alpha8, w);
    return true;
}

bool bakedLoadGlyph(ImFontAtlas* atlas, ImFontConfig* src, ImFontBaked* baked, void* loaderData, ImWchar codepoint,
                    ImFontGlyph* out, float* outAdvance)
{
    AliasSource* source = sourceOf(atlas, src);
    if (!source)
        return freeType()->FontBakedLoadGlyph(atlas, src, baked, loaderData, codepoint, out, outAdvance);
    // Checked before the stock loader so that an alias overrides the font's own mapping. If the
    // aliased glyph fails to load, the font's own glyph is not tried instead.
    if (const uint16_t g = aliasFor(*source, codepoint))
        return loadAliased(*source, atlas, src, baked, codepoint, g, out, outAdvance);
    if (freeType()->FontBakedLoadGlyph(atlas, src, baked, loaderData, codepoint, out, outAdvance))
        return true;
    if (!isLastSource(src))
        return false;
    const float w = synthesizedWidth(codepoint, source->face);
    if (w < 0)
        return false;
    float px = baked->Size * w;
    // The baked size spans ascender to descender, not one em.
    const int span = source->face->ascender - source->face->descender;
    // Converts to em: with ascender 1000, descender -250 and 1000 units per em, a half-em space at
    // size 20 is 10 * 1000 / 1250 = 8 pixels.
    if (span > 0)
        px *= static_cast<float>(source->face->units_per_EM) / static_cast<float>(span);
    if (outAdvance) {
        *outAdvance = px;
    } else {
        out->AdvanceX = px;
        out->Codepoint = codepoint;
        out->Visible = false;
    }
    return true;
}

// The cache is keyed by address, so the size has to go with its bake; otherwise a new bake at the
// same address would pick up the old size.
void bakedDestroy(ImFontAtlas* atlas, ImFontConfig* src, ImFontBaked* baked, void* loaderData)
{
    if (auto it = bySource().find(SourceKey{atlas, src->FontData}); it != bySource().end()) {
        if (auto s = it->second.sizes.find(baked); s != it->second.sizes.end()) {
            FT_Done_Size(s->second);
            it->second.sizes.erase(s);
        }
    }
    freeType()->FontBakedDestroy(atlas, src, baked, loaderData);
}

const ImFontLoader* aliasLoader()
{
    static const ImFontLoader loader = [] {
        // Starting from a copy keeps the stock loader's other fields, so the loaderData handed
        // through still has the layout its functions expect.
        ImFontLoader l = *freeType();
        l.Name = "FreeType + glyph aliases (Veltoscope)";
        // These two hooks serve a whole atlas, while this loader is set on single font configs.
        l.LoaderInit = nullptr;
        l.LoaderShutdown = nullptr;
        l.FontSrcInit = srcInit;
        l.FontSrcDestroy = srcDestroy;
        l.FontSrcContainsGlyph = containsGlyph;
        l.FontBakedDestroy = bakedDestroy;
        l.FontBakedLoadGlyph = bakedLoadGlyph;
        return l;
    }();
    return &loader;
}

// Loads unscaled, so the advance is in font units and no FT_Size is needed: 556 of 1000 units
// gives 0.556. A missing face or character gives the fallback.
float advanceOfCharEm(FT_Face face, FT_ULong ch, float otherwise)
{
    if (!face || face->units_per_EM == 0)
        return otherwise;
    const FT_UInt index = FT_Get_Char_Index(face, ch);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0)
        return otherwise;
    return static_cast<float>(face->glyph->advance.x) / static_cast<float>(face->units_per_EM);
}

} // namespace

// The size is mixed into the start value, so fonts with equal directories but different lengths
// get different prints. Zero or negative sizes read no bytes.
uint64_t fontFingerprint(const uint8_t* data, int64_t size)
{
    int64_t hashed = size > 0 ? size : 0;
    if (size >= 6) {
        const int64_t numTables = data[4] << 8 | data[5];
        // The directory is a 12-byte header and 16 bytes per table: 15 tables make 252 bytes. The
        // minimum keeps a short buffer from being overrun.
        hashed = std::min<int64_t>(size, 12 + 16 * numTables);
    }
    uint64_t h = static_cast<uint64_t>(size) ^ 0x14650fb0739d0383ull;
    for (int64_t i = 0; i < hashed; ++i) {
        h ^= data[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

// Zero and negative differ: zero is an answer, a character that takes no room, while negative
// leaves the character unhandled.
float synthesizedWidth(uint32_t codepoint, void* face)
{
    switch (codepoint) {
    case 0x2000: return 0.5f;
    case 0x2001: return 1.0f;
    case 0x2004: return 1.0f / 3.0f;
    case 0x2005: return 0.25f;
    case 0x2006: return 1.0f / 6.0f;
    case 0x2007: return advanceOfCharEm(static_cast<FT_Face>(face), '0', 0.5f);
    case 0x2008: return advanceOfCharEm(static_cast<FT_Face>(face), '.', 0.5f);
    case 0x2009:
    case 0x202F: return 0.2f;
    case 0x200A: return 0.1f;
    case 0x205F: return 0.2222222f;
    case 0xFE0E:
    case 0xFE0F:
    case 0xFEFF: return 0.0f;
    default: break;
    }
    // Zero-width spaces and joiners, direction marks and controls, line separators and invisible
    // operators.
    if ((codepoint >= 0x200B && codepoint <= 0x200F) || (codepoint >= 0x2028 && codepoint <= 0x202E)
        || (codepoint >= 0x2060 && codepoint <= 0x2064) || (codepoint >= 0x2066 && codepoint <= 0x2069))
        return 0.0f;
    return -1.0f;
}

void useGlyphAliases(ImFontConfig& config, std::span<const uint8_t> fontData, const GlyphAliases& aliases)
{
    VELTO_TIMED_SCOPE();
    const uint64_t print = fontFingerprint(fontData.data(), static_cast<int64_t>(fontData.size()));
    // Creates the entry even for an empty list, so a source opened now points at it and sees
    // aliases registered later.
    GlyphAliases& stored = aliasesByFont()[print];
    // Windows that set up the same font bytes share one list. A window that adds no aliases
    // (an empty list) must not take them away from the fonts of the windows that did.
    if (!aliases.empty() || stored.empty()) {
        // Has to be sorted for the binary search in aliasFor.
        stored = aliases;
        std::sort(stored.begin(), stored.end());
    }
    config.FontLoader = aliasLoader();
}

} // namespace JText
