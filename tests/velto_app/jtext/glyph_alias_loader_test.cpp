#include "velto_app/jtext/glyph_alias_loader.h"

#include "imgui_headless_helpers.h"
#include "velto_app/app/app_fonts.h"
#include "velto_app/jtext/jtext_widget.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <optional>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

TEST(GlyphAliases, SynthesizedWidths)
{
    struct Case {
        uint32_t cp;
        float em;
    };
    const std::vector<Case> cases = {
        {0x2000, 0.5f},  {0x2001, 1.0f},  {0x2002, -1},     {0x2003, -1},    {0x2004, 1.0f / 3}, {0x2005, 0.25f},
        {0x2006, 1.0f / 6}, {0x2007, 0.5f}, {0x2008, 0.5f},  {0x2009, 0.2f},  {0x202F, 0.2f},     {0x200A, 0.1f},
        {0x205F, 0.2222222f}, {0x200B, 0}, {0x200F, 0},      {0x2028, 0},     {0x202E, 0},        {0x2060, 0},
        {0x2064, 0},     {0x2065, -1},    {0x2066, 0},       {0x2069, 0},     {0xFE0E, 0},        {0xFE0F, 0},
        {0xFEFF, 0},     {0x41, -1},      {0x3000, -1},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(JText::synthesizedWidth(c.cp, nullptr), c.em) << std::hex << c.cp;

    // With a face the figure and punctuation spaces take the advances of "0" and ".".
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    const auto fallback = VeltoUI::Fonts::fallbackFontBytes();
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, fallback.data(), static_cast<FT_Long>(fallback.size()), 0, &face), 0);
    auto advanceEm = [&](char ch) {
        EXPECT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(ch), FT_LOAD_NO_SCALE), 0);
        return static_cast<float>(face->glyph->advance.x) / static_cast<float>(face->units_per_EM);
    };
    EXPECT_FLOAT_EQ(JText::synthesizedWidth(0x2007, face), advanceEm('0'));
    EXPECT_FLOAT_EQ(JText::synthesizedWidth(0x2008, face), advanceEm('.'));
    EXPECT_NE(JText::synthesizedWidth(0x2007, face), 0.5f);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST(GlyphAliases, FingerprintCoversTheTableDirectoryOnly)
{
    std::vector<uint8_t> font(200, 0);
    font[5] = 2; // two tables: directory of 12 + 32 bytes
    const uint64_t base = JText::fontFingerprint(font.data(), static_cast<int64_t>(font.size()));
    EXPECT_EQ(base, JText::fontFingerprint(font.data(), static_cast<int64_t>(font.size())));
    auto changed = font;
    changed[100] = 7; // table data: not hashed
    EXPECT_EQ(JText::fontFingerprint(changed.data(), static_cast<int64_t>(changed.size())), base);
    changed = font;
    changed[12 + 16 + 4] = 1; // a checksum in the directory
    EXPECT_NE(JText::fontFingerprint(changed.data(), static_cast<int64_t>(changed.size())), base);
    // The length takes part, even when the directory is the same.
    EXPECT_NE(JText::fontFingerprint(font.data(), 199), base);
    // Short data hashes what there is.
    const uint8_t tiny[3] = {1, 2, 3};
    EXPECT_NE(JText::fontFingerprint(tiny, 3), JText::fontFingerprint(tiny, 2));
    EXPECT_EQ(JText::fontFingerprint(tiny, 0), JText::fontFingerprint(nullptr, 0));
}

// A copy of the glyph: looking up another glyph may load it and grow the baked font's glyph
// list, which moves every glyph, so a pointer into the list must not be kept across lookups.
std::optional<ImFontGlyph> glyphOf(ImFont* font, float size, uint32_t cp)
{
    const ImFontGlyph* glyph = font->GetFontBaked(size)->FindGlyphNoFallback(static_cast<ImWchar>(cp));
    if (glyph == nullptr) return std::nullopt;
    return *glyph;
}

TEST(GlyphAliases, BundledFontsAnswerInTurn)
{
    Headless::Context ctx(21, false);
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    ASSERT_EQ(font->Sources.Size, 4);   // and the two system faces after them
    EXPECT_STREQ(font->Sources[0]->FontLoader->Name, "FreeType + glyph aliases (Veltoscope)");
    ctx.frame([&] {
        struct Case {
            uint32_t cp;
            int source;
        };
        // Japanese and basic Cyrillic from the Japanese face; what it lacks from the fallback.
        for (const Case c : {Case{0x3042, 0}, Case{0x5B57, 0}, Case{0x411, 0}, Case{'A', 0}, Case{0x150, 1},
                             Case{0x1E9E, 1}, Case{0x2007, 1}}) {
            const std::optional<ImFontGlyph> g = glyphOf(font, 21, c.cp);
            ASSERT_TRUE(g) << std::hex << c.cp;
            EXPECT_EQ(g->SourceIdx, c.source) << std::hex << c.cp;
            EXPECT_TRUE(g->Visible || c.cp == 0x2007) << std::hex << c.cp;
        }
        // Neither font maps the isolate controls: the last source gives them zero width.
        const std::optional<ImFontGlyph> isolate = glyphOf(font, 21, 0x2066);
        ASSERT_TRUE(isolate);
        EXPECT_EQ(isolate->AdvanceX, 0);
        EXPECT_FALSE(isolate->Visible);
        EXPECT_TRUE(font->IsGlyphInFont(0x2066));
        // Nothing at all for a character no source has and none synthesises.
        EXPECT_FALSE(glyphOf(font, 21, 0x10FFF0));
    });
}

TEST(GlyphAliases, AliasesDrawTheSubstituteGlyph)
{
    Headless::Context ctx(40, true);
    const JText::VerticalFont* vf = JText::installedVerticalFont();
    ASSERT_NE(vf, nullptr);
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    ctx.frame([&] {
        // The vertical comma sits in the upper right where the horizontal one sits lower left.
        const JText::VerticalGlyph v = vf->glyph(0x3001);
        const std::optional<ImFontGlyph> horizontal = glyphOf(font, 40, 0x3001);
        const std::optional<ImFontGlyph> vertical = glyphOf(font, 40, v.codepoint);
        ASSERT_TRUE(horizontal);
        ASSERT_TRUE(vertical);
        EXPECT_TRUE(vertical->Visible);
        EXPECT_EQ(vertical->SourceIdx, 0);
        EXPECT_GT(vertical->X0, horizontal->X0 + 10);
        EXPECT_LT(vertical->Y1, horizontal->Y1 - 10);
        // The long-vowel mark's vertical form is tall and narrow.
        const std::optional<ImFontGlyph> bar = glyphOf(font, 40, vf->glyph(0x30FC).codepoint);
        ASSERT_TRUE(bar);
        EXPECT_GT(bar->Y1 - bar->Y0, bar->X1 - bar->X0);
        // A code point without an alias keeps its own glyph.
        EXPECT_EQ(glyphOf(font, 40, 0x5B57)->SourceIdx, 0);
    });
}

TEST(GlyphAliases, ZeroGlyphIndexAndReplacedLists)
{
    // Register a list for the fallback font's bytes, then replace it before the atlas sees it:
    // only the second list applies, and its glyph-0 entry is no alias at all.
    const auto japanese = VeltoUI::Fonts::japaneseFontBytes();
    const auto vf = JText::VerticalFont::read(japanese, 0xE000);
    ASSERT_TRUE(vf);
    const uint16_t verticalComma = vf->tables.verticalOf(vf->tables.glyphOf(0x3001));
    const uint16_t kanji = vf->tables.glyphOf(0x5B57);

    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(640, 480);
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    JText::useGlyphAliases(config, japanese, {{'B', kanji}});
    JText::useGlyphAliases(config, japanese, {{'A', verticalComma}, {'C', 0}});
    ImFont* font = io.Fonts->AddFontFromMemoryTTF(const_cast<uint8_t*>(japanese.data()), static_cast<int>(japanese.size()), 30,
                                                  &config);
    ImGui::NewFrame();
    const std::optional<ImFontGlyph> a = glyphOf(font, 30, 'A');
    const std::optional<ImFontGlyph> b = glyphOf(font, 30, 'B');
    const std::optional<ImFontGlyph> c = glyphOf(font, 30, 'C');
    const std::optional<ImFontGlyph> comma = glyphOf(font, 30, vf->glyph(0x3001).codepoint);
    ASSERT_TRUE(a && b && c);
    EXPECT_NEAR(a->AdvanceX, 30.0f * 1000 / 1448, 0.6f); // a full-width form, unlike the Latin letter
    EXPECT_LT(b->AdvanceX, 17.0f);                       // the earlier list no longer applies
    EXPECT_LT(c->AdvanceX, 17.0f);                       // glyph 0: the character map's own C
    EXPECT_FALSE(comma);                       // this font was given no vertical aliases
    ImGui::EndFrame();
    ImGui::DestroyContext(context);
}

TEST(GlyphAliases, AWindowWithoutAliasesLeavesAnotherWindowsAliases)
{
    // The main window sets its fonts up with the vertical forms; a later window (the capture
    // toast's host) adds the same font without them. The main window must still draw the
    // vertical forms at sizes it bakes afterwards.
    Headless::Context mainWindow(21, true);
    const uint32_t comma = JText::installedVerticalFont()->glyph(0x3001).codepoint;
    {
        Headless::Context hostWindow(18, false);
        hostWindow.frame([] {});
    }
    mainWindow.frame([&] {
        const std::optional<ImFontGlyph> g = glyphOf(ImGui::GetIO().Fonts->Fonts[0], 33, comma);
        ASSERT_TRUE(g);
        EXPECT_TRUE(g->Visible);
    });
}

} // namespace
