// The embedded fonts are read where they lie by every atlas, never copied, and still draw.
#include <gtest/gtest.h>

#include <imgui.h>

#include "support/imgui_textures.h"
#include "velto_app/app/app_fonts.h"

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
        ASSERT_EQ(context->atlas().Sources.Size, 2);
        EXPECT_EQ(context->atlas().Sources[0].FontData, japanese.data());
        EXPECT_EQ(context->atlas().Sources[0].FontDataSize, static_cast<int>(japanese.size()));
        EXPECT_EQ(context->atlas().Sources[1].FontData, fallback.data());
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

} // namespace
