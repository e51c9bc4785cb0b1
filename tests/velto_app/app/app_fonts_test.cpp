// The embedded fonts are read where they lie by every atlas, never copied, and still draw.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "support/imgui_textures.h"
#include "velto_app/app/app_fonts.h"
#include "velto_platform/common/system_fonts.h"

namespace {

// One ImGui context with the bundled fonts, as each window of the program has.
class FontContext {
public:
    explicit FontContext(float size) : m_context(ImGui::CreateContext()) {
        ImGui::SetCurrentContext(m_context);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(640, 480);
        io.DeltaTime = 1.0f / 60.0f;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
        m_font = VeltoUI::Fonts::addBundled(io.Fonts, size, {});
    }
    ~FontContext() { ImGui::DestroyContext(m_context); }
    FontContext(const FontContext&) = delete;
    FontContext& operator=(const FontContext&) = delete;

    ImFontAtlas& atlas() const { return *ImGui::GetIO().Fonts; }
    ImFont* font() const { return m_font; }
    void use() const { ImGui::SetCurrentContext(m_context); }

    // The width of `text` as a frame lays it out (rasterising its glyphs).
    float width(const char* text) const {
        use();
        ImGui::NewFrame();
        ImGui::PushFont(m_font, 0.0f);
        const float w = ImGui::CalcTextSize(text).x;
        ImGui::PopFont();
        ImGui::Render();
        TestSupport::acknowledgeTextures();
        return w;
    }

private:
    ImGuiContext* m_context;
    ImFont* m_font = nullptr;
};

TEST(AppFonts, EveryAtlasReadsTheEmbeddedBytesInPlace) {
    const auto japanese = VeltoUI::Fonts::japaneseFontBytes();
    const auto fallback = VeltoUI::Fonts::fallbackFontBytes();
    FontContext first(20.0f);
    FontContext second(30.0f);
    for (const FontContext* context : {&first, &second}) {
        context->use();
        ASSERT_NE(context->font(), nullptr);
        ASSERT_EQ(context->atlas().Sources.Size, 4);
        EXPECT_EQ(context->atlas().Sources[0].FontData, japanese.data());
        EXPECT_EQ(context->atlas().Sources[0].FontDataSize, static_cast<int>(japanese.size()));
        EXPECT_EQ(context->atlas().Sources[1].FontData, fallback.data());
        // The system's face is mapped once and read in place too.
        EXPECT_EQ(context->atlas().Sources[2].FontData, Velto::Platform::SystemFonts::japanese().bytes.data());
        EXPECT_EQ(context->atlas().Sources[3].FontData, Velto::Platform::SystemFonts::rareIdeographs().bytes.data());
    }
    // Both faces still draw: Japanese from the first, Cyrillic from the merged fallback.
    EXPECT_GT(first.width("日本語"), 40.0f);
    EXPECT_GT(second.width("Привет"), 40.0f);
}

TEST(AppFonts, AtlasesComeAndGoAndImGuiStillFreesItsOwnMemory) {
    // Atlases cleared, reloaded and destroyed leave the embedded bytes alone (a free of them
    // would abort the program), and what ImGui allocates for itself is freed as before.
    for (int round = 0; round < 3; ++round) {
        FontContext context(24.0f);
        EXPECT_GT(context.width("読みます"), 40.0f);
        context.atlas().Clear();
        ASSERT_NE(VeltoUI::Fonts::addBundled(&context.atlas(), 18.0f, {}), nullptr);
        EXPECT_EQ(context.atlas().Sources[0].FontData, VeltoUI::Fonts::japaneseFontBytes().data());
        void* own = IM_ALLOC(4096);
        ASSERT_NE(own, nullptr);
        IM_FREE(own);
    }
    const auto japanese = VeltoUI::Fonts::japaneseFontBytes();
    ASSERT_GE(japanese.size(), 4u);
    // Still the font it was (an OpenType face starts with "OTTO" or 0x00010000).
    const bool openType = (japanese[0] == 'O' && japanese[1] == 'T') || (japanese[0] == 0 && japanese[1] == 1);
    EXPECT_TRUE(openType);
}

// Every code point in what a command prints that the pattern's first group matches.
std::set<char32_t> codePointsFrom(const std::string& command, const std::regex& pattern) {
    std::set<char32_t> found;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return found;
    std::string text;
    char buffer[65536];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
    pclose(pipe);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
        const std::string item = (*it)[1];
        const char* p = item.c_str();
        while (*p != 0) {
            unsigned int c = 0;
            p += ImTextCharFromUtf8(&c, p, nullptr);
            found.insert(static_cast<char32_t>(c));
        }
    }
    return found;
}

// The characters the card can draw from the dictionaries: every kanji of the kanji dictionary,
// every component of the stroke-order data (the look-alike tiles name them) and the look-alike
// lists. None may come out as the replacement glyph.
TEST(AppFonts, EveryKanjiAndComponentOfTheDictionariesHasAGlyph) {
    const std::string kanjidic = "/usr/share/edict/kanjidic2.xml.gz";
    const std::string kanjivg = std::string(VELTO_SHARED_DATA_DIR) + "/kanjivg/kvg_base.tar.xz";
    const std::string lookalikes = std::string(VELTO_SHARED_DATA_DIR) + "/kanjium/lookalikes.txt";
    const std::set<char32_t> kanji = codePointsFrom("gzip -dc " + kanjidic, std::regex("<literal>([^<]+)</literal>"));
    const std::set<char32_t> parts =
        codePointsFrom("tar -xJOf " + kanjivg, std::regex("kvg:element=\"([^\"]+)\""));
    const std::set<char32_t> listed = codePointsFrom("cat " + lookalikes, std::regex("([^\\t\\n,]+)"));
    ASSERT_GT(kanji.size(), 10000u) << "the kanji dictionary was not read";
    ASSERT_GT(parts.size(), 1000u) << "the stroke-order data was not read";
    ASSERT_GT(listed.size(), 400u) << "the look-alike lists were not read";

    FontContext context(20.0f);
    std::string missing;
    int missingCount = 0;
    for (const auto* set : {&kanji, &parts, &listed})
        for (const char32_t c : *set) {
            if (c < 0x80 || context.font()->IsGlyphInFont(static_cast<ImWchar>(c))) continue;
            if (++missingCount <= 40) {
                char utf8[8] = {};
                ImTextCharToUtf8(utf8, static_cast<unsigned int>(c));
                missing += std::string(utf8) + " ";
            }
        }
    EXPECT_EQ(missingCount, 0) << "without a glyph: " << missing;
}

} // namespace
