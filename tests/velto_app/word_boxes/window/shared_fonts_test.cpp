// A window made while the main one lends its fonts draws from the main window's atlas, its
// texture one OpenGL object of both windows; one made without them keeps an atlas of its own.
#include <gtest/gtest.h>

#include <string>

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include "popup_window_helpers.h"
#include "velto_app/app/gl_library.h"
#include "velto_app/app/host_window.h"
#include "velto_app/app/shared_fonts.h"
#include "velto_app/app/ui_fonts.h"
#include "velto_app/app/window.h"
#include "velto_platform/common/platform.h"

namespace {

constexpr const char* kText = "猫が好き";

// A hidden main window with its ImGui context and fonts, as the program starts them.
class MainWindow {
public:
    MainWindow() {
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        setProgramWindowHints();
        m_window = glfwCreateWindow(320, 200, "main", nullptr, nullptr);
        glfwDefaultWindowHints();
        if (m_window == nullptr) return;
        keepOpenGlLoaded();
        glfwMakeContextCurrent(m_window);
        m_context = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui_ImplOpenGL3_Init("#version 330");
        m_font = VeltoUI::UiFonts::load(ImGui::GetIO().Fonts, 21.0f, true);
    }
    ~MainWindow() {
        if (m_window == nullptr) return;
        glfwMakeContextCurrent(m_window);
        ImGui::SetCurrentContext(m_context);
        ImGui_ImplOpenGL3_Shutdown();
        ImGui::DestroyContext(m_context);
        glfwDestroyWindow(m_window);
    }
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // One frame of the main window, drawn: it brings the atlas it owns up to date.
    void frame() {
        glfwMakeContextCurrent(m_window);
        ImGui::SetCurrentContext(m_context);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(320, 200);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }

    GLFWwindow* window() const { return m_window; }
    ImFontAtlas* atlas() const { return m_context == nullptr ? nullptr : m_font->ContainerAtlas; }
    ImFont* font() const { return m_font; }

private:
    GLFWwindow* m_window = nullptr;
    ImGuiContext* m_context = nullptr;
    ImFont* m_font = nullptr;
};

class SharedFonts : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!PopupWindowTest::ensurePrivateDisplay(why)) GTEST_SKIP() << why;
        static const bool platform = Velto::Platform::init(Velto::Platform::Options{"Veltoscope", true}).ok;
        ASSERT_TRUE(platform);
        glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_X11);
        ASSERT_TRUE(glfwInit());
    }
    void TearDown() override {
        VeltoUI::SharedFonts::withdraw();
        glfwTerminate();
    }

    // The text drawn in `host`'s frame.
    static void drawText(VeltoUI::HostWindow& host) {
        host.place(100, 100, 240, 60);
        host.show();
        host.frame([] { ImGui::GetForegroundDrawList()->AddText(ImVec2(4, 4), IM_COL32_WHITE, kText); },
                   ImVec4(0, 0, 0, 1));
    }
};

TEST_F(SharedFonts, AWindowMadeWhileTheyAreLentDrawsFromTheMainWindowsAtlas) {
    MainWindow main;
    ASSERT_NE(main.window(), nullptr);
    ASSERT_NE(main.font(), nullptr);
    VeltoUI::SharedFonts::lend(main.window(), main.atlas(), main.font());
    main.frame();

    VeltoUI::HostWindow host({"Veltoscope popups", false, true, 21.0f, true});
    ASSERT_TRUE(host.create());
    EXPECT_EQ(host.font(), main.font());
    ImFontAtlas* hostAtlas = nullptr;
    host.withContext([&] { hostAtlas = ImGui::GetIO().Fonts; });
    EXPECT_EQ(hostAtlas, main.atlas());

    // The host's frame adds the text's glyphs to the one atlas and uploads them; the texture
    // it names is an object of the host's OpenGL context as well as of the main window's.
    drawText(host);
    ImFontBaked* baked = main.font()->GetFontBaked(21.0f);
    ASSERT_NE(baked, nullptr);
    EXPECT_NE(baked->FindGlyphNoFallback(U'猫'), nullptr);
    const ImTextureID texture = main.atlas()->TexRef.GetTexID();
    ASSERT_NE(texture, ImTextureID_Invalid);
    glfwMakeContextCurrent(host.window());
    EXPECT_EQ(glIsTexture(static_cast<GLuint>(texture)), GL_TRUE);
    glfwMakeContextCurrent(main.window());
    EXPECT_EQ(glIsTexture(static_cast<GLuint>(texture)), GL_TRUE);

    // The host goes first, as at the program's end; the atlas stays the main window's.
    host.destroy();
    main.frame();
    EXPECT_EQ(main.atlas()->TexRef.GetTexID(), texture);
}

TEST_F(SharedFonts, AWindowMadeWithoutThemKeepsAnAtlasOfItsOwn) {
    MainWindow main;
    ASSERT_NE(main.window(), nullptr);
    VeltoUI::HostWindow host({"Veltoscope capture status", false, true});
    ASSERT_TRUE(host.create());
    ASSERT_NE(host.font(), nullptr);
    EXPECT_NE(host.font(), main.font());
    ImFontAtlas* hostAtlas = nullptr;
    host.withContext([&] { hostAtlas = ImGui::GetIO().Fonts; });
    EXPECT_NE(hostAtlas, main.atlas());
    EXPECT_EQ(hostAtlas, host.font()->ContainerAtlas);
    drawText(host);
    host.destroy();
}

// A window drawn once while hidden (the capture's status strip ahead of the first capture)
// stays off the screen, and its first frame shown finds the text's glyphs already in its atlas.
TEST_F(SharedFonts, ARehearsedWindowStaysHiddenWithItsGlyphsReady) {
    MainWindow main;
    ASSERT_NE(main.window(), nullptr);
    VeltoUI::HostWindow host({"Veltoscope capture status", false, true});
    ASSERT_TRUE(host.create());
    ImFontBaked* baked = nullptr;
    host.withContext([&] { baked = host.font()->GetFontBaked(21.0f); });
    ASSERT_NE(baked, nullptr);
    EXPECT_FALSE(baked->IsGlyphLoaded(U'猫')) << "the glyph was there before the rehearsal";

    host.rehearse([&] { ImGui::GetForegroundDrawList()->AddText(host.font(), 21.0f, ImVec2(0, 0), IM_COL32_WHITE, kText); });
    EXPECT_FALSE(host.visible());
    EXPECT_FALSE(glfwGetWindowAttrib(host.window(), GLFW_VISIBLE));
    for (const char32_t c : std::u32string(U"猫が好き")) EXPECT_TRUE(baked->IsGlyphLoaded(static_cast<ImWchar>(c)));
    const int glyphs = baked->Glyphs.Size;

    // Shown, the same text adds nothing to the atlas.
    host.place(100, 100, 240, 60);
    host.show();
    host.frame([&] { ImGui::GetForegroundDrawList()->AddText(host.font(), 21.0f, ImVec2(4, 4), IM_COL32_WHITE, kText); },
               ImVec4(0, 0, 0, 1));
    EXPECT_EQ(baked->Glyphs.Size, glyphs);
    host.destroy();
}

} // namespace
