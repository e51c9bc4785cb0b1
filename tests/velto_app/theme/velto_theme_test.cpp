/*
 * Checks the theme at three levels: names and palettes as plain data, the style and widgets in
 * ImGui frames that are never shown, and the clear colour in a real OpenGL context. Setting the
 * palette works without an ImGui context, while applying a theme also writes the current context's
 * style, so those tests use a fixture that makes a new context each time. The palette itself is
 * shared by the whole program and outlives each test, so tests that switch it go back to Light.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <unistd.h>

#include <cstdlib>

#include "velto_app/theme/velto_theme.h"
#include "velto_core/settings/settings_manager.h"

namespace {

// An ImGui context without a window or renderer: a display size, a built font atlas, and
// frames that end in Render() with nobody to draw them.
class HeadlessImGui : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 800);
        io.DeltaTime = 1.0f / 60.0f;
        // Without a file name ImGui neither reads nor writes window positions, so no earlier run
        // can affect the sizes measured here.
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        // Asking for the pixels builds the atlas, which has to be ready before the first NewFrame
        // when no renderer handles the fonts. The pixels belong to the atlas and are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        veltoSetPalette(VeltoThemeMode::Light);
    }
    void TearDown() override {
        // The palette is not part of the context, so destroying the context would not reset it.
        veltoSetPalette(VeltoThemeMode::Light);
        ImGui::DestroyContext(m_context);
    }
    // Runs one frame with one window around the body.
    void frame(const std::function<void()>& body, ImGuiWindowFlags flags = 0) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        // The size is applied only when the window first appears; later frames in the same context
        // keep it.
        ImGui::SetNextWindowSize(ImVec2(600, 500), ImGuiCond_FirstUseEver);
        ImGui::Begin("Test", nullptr, flags);
        body();
        // End is due whatever Begin returned. Render then closes the frame and produces the draw
        // data that a test may read afterwards.
        ImGui::End();
        ImGui::Render();
    }
    ImGuiContext* m_context = nullptr;
};

// One step of an 8-bit channel is 1/255, about 0.0039, so the tolerance absorbs rounding but still
// catches a colour that is off by one.
bool sameColour(const ImVec4& a, const ImVec4& b) {
    return std::abs(a.x - b.x) < 1e-6f && std::abs(a.y - b.y) < 1e-6f && std::abs(a.z - b.z) < 1e-6f &&
           std::abs(a.w - b.w) < 1e-6f;
}

// Turns 0xRRGGBB into ImGui's 0 to 1 channels: 0xF7F3EA becomes 247/255, 243/255 and 234/255,
// about 0.969, 0.953 and 0.918.
ImVec4 hex(std::uint32_t rgb, float alpha = 1.0f) {
    return ImVec4(((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha);
}

} // namespace

TEST(VeltoThemeNames, Table) {
    // Names match exactly; another case, a trailing space or an empty name falls back to Light.
    const std::pair<const char*, VeltoThemeMode> cases[] = {
        {"dark", VeltoThemeMode::Dark}, {"Dark", VeltoThemeMode::Light}, {"dark ", VeltoThemeMode::Light},
        {"", VeltoThemeMode::Light},    {"light", VeltoThemeMode::Light},
    };
    for (const auto& [name, mode] : cases) EXPECT_EQ(veltoThemeFromName(name), mode) << "'" << name << "'";
    EXPECT_STREQ(veltoThemeName(VeltoThemeMode::Dark), "dark");
    EXPECT_STREQ(veltoThemeName(VeltoThemeMode::Light), "light");
    // Values outside the enumeration have a defined answer too: "light" for a mode and an empty
    // glyph for a status.
    EXPECT_STREQ(veltoThemeName(static_cast<VeltoThemeMode>(7)), "light");
    EXPECT_STREQ(veltoStatusGlyph(VeltoStatus::Ok), "✓");
    EXPECT_STREQ(veltoStatusGlyph(VeltoStatus::Warning), "⚠");
    EXPECT_STREQ(veltoStatusGlyph(VeltoStatus::Error), "×");
    EXPECT_STREQ(veltoStatusGlyph(static_cast<VeltoStatus>(3)), "");
}

TEST(VeltoThemePalettes, WordBoxColoursAgreeAndModesSwitch) {
    veltoSetPalette(VeltoThemeMode::Light);
    // A copy, since veltoTheme() returns a reference and the light values must survive the switch
    // to Dark.
    const VeltoPalette light = veltoTheme();
    veltoSetPalette(VeltoThemeMode::Dark);
    const VeltoPalette& dark = veltoTheme();
    EXPECT_EQ(veltoThemeMode(), VeltoThemeMode::Dark);
    // The loops below walk the palette as an array of 29 colours. A colour added to the struct
    // stops the build here until the bounds are brought up to date.
    static_assert(sizeof(VeltoPalette) == 29 * sizeof(ImVec4));
    // Index 0 is ground, so the walk relies on ground being the first member.
    const ImVec4* l = &light.ground;
    const ImVec4* d = &dark.ground;
    // The last eight entries, 21 to 28, must be the same in both palettes, so their place at the
    // end of the struct matters.
    for (int i = 21; i < 29; ++i) EXPECT_TRUE(sameColour(l[i], d[i])) << i;
    for (int i = 0; i < 29; ++i) EXPECT_EQ(l[i].w, 1.0f) << i;
    EXPECT_TRUE(sameColour(light.ground, hex(0xF7F3EA)));
    EXPECT_TRUE(sameColour(dark.ground, hex(0x1A2030)));
    EXPECT_TRUE(sameColour(dark.warning, hex(0xFFB259)));
    EXPECT_TRUE(sameColour(veltoStatusColour(VeltoStatus::Error), dark.error));
    // An unknown status takes the normal text colour.
    EXPECT_TRUE(sameColour(veltoStatusColour(static_cast<VeltoStatus>(9)), dark.text));
    veltoSetPalette(VeltoThemeMode::Light);
}

TEST_F(HeadlessImGui, ApplyWritesTheStyle) {
    // Taken before any theme is applied, to show below that applying one leaves these two style
    // values alone.
    const ImVec4 cursorBefore = ImGui::GetStyle().Colors[ImGuiCol_InputTextCursor];
    const float indentBefore = ImGui::GetStyle().IndentSpacing;
    struct Case {
        VeltoThemeMode mode;
        std::uint32_t windowBg;
        std::uint32_t accent;
    };
    // Dark comes first because SetUp has already chosen Light; both passes therefore change the
    // mode.
    for (const Case c : {Case{VeltoThemeMode::Dark, 0x1A2030, 0xD4AC52}, Case{VeltoThemeMode::Light, 0xF7F3EA, 0xB08A2E}}) {
        applyVeltoTheme(c.mode);
        const ImGuiStyle& style = ImGui::GetStyle();
        EXPECT_EQ(veltoThemeMode(), c.mode);
        EXPECT_TRUE(sameColour(style.Colors[ImGuiCol_WindowBg], hex(c.windowBg)));
        // Hovered and pressed states are the accent colour at different opacity, 0.18 and 0.34,
        // not colours of their own.
        EXPECT_TRUE(sameColour(style.Colors[ImGuiCol_FrameBgHovered], hex(c.accent, 0.18f)));
        EXPECT_TRUE(sameColour(style.Colors[ImGuiCol_ButtonActive], hex(c.accent, 0.34f)));
        EXPECT_TRUE(sameColour(style.Colors[ImGuiCol_TableRowBg], ImVec4(0, 0, 0, 0)));
        EXPECT_TRUE(sameColour(style.Colors[ImGuiCol_InputTextCursor], cursorBefore));
        EXPECT_EQ(style.FramePadding.x, 12.0f);
        EXPECT_EQ(style.WindowPadding.y, 20.0f);
        EXPECT_EQ(style.IndentSpacing, indentBefore);
    }
}

TEST_F(HeadlessImGui, SetThemeStoresSavesAndApplies) {
    // The process id keeps test programs that run at the same time out of each other's directory.
    const std::string dir = std::filesystem::temp_directory_path() / ("velto_theme_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto& settings = Settings::SettingsManager::get();
    // Loading comes first because it ties the shared settings object to this path; the save made
    // by setVeltoTheme then lands in the temporary directory. The test writes no config.yml
    // beforehand, and load must still succeed.
    ASSERT_TRUE(settings.load(dir + "/config.yml"));
    setVeltoTheme(VeltoThemeMode::Dark);
    EXPECT_EQ(settings.getUiTheme(), "dark");
    // Reading the file back shows that the choice was saved and not just kept in memory.
    std::ifstream in(dir + "/config.yml");
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_NE(saved.str().find("dark"), std::string::npos);
    EXPECT_EQ(veltoThemeMode(), VeltoThemeMode::Dark);
    EXPECT_EQ(&veltoTheme(), &veltoTheme());
    EXPECT_TRUE(sameColour(ImGui::GetStyle().Colors[ImGuiCol_WindowBg], hex(0x1A2030)));
    EXPECT_TRUE(sameColour(ImGui::GetStyle().Colors[ImGuiCol_FrameBgHovered], hex(0xD4AC52, 0.18f)));

    // Storing a name changes nothing on screen until the settings are applied. "Dark" with a
    // capital is not a known name, so the theme goes to Light, which also makes the next switch to
    // "dark" a real one.
    settings.setUiTheme("Dark");
    applyVeltoThemeFromSettings();
    EXPECT_EQ(veltoThemeMode(), VeltoThemeMode::Light);
    settings.setUiTheme("dark");
    applyVeltoThemeFromSettings();
    EXPECT_EQ(veltoThemeMode(), VeltoThemeMode::Dark);
    std::filesystem::remove_all(dir);
}

TEST_F(HeadlessImGui, ScopedPaletteRestoresEverything) {
    applyVeltoTheme(VeltoThemeMode::Light);
    const ImGuiStyle before = ImGui::GetStyle();
    {
        // Light is already active, so this scope neither switches nor restores, and the caller's
        // Alpha of 0.5 outlives it.
        VeltoUI::ScopedPalette same(VeltoThemeMode::Light);
        ImGui::GetStyle().Alpha = 0.5f;  // the caller's own change inside a scope that did not switch
    }
    EXPECT_EQ(ImGui::GetStyle().Alpha, 0.5f);
    // Undone by hand, because the comparison at the end covers the whole style.
    ImGui::GetStyle().Alpha = before.Alpha;
    {
        VeltoUI::ScopedPalette other(VeltoThemeMode::Dark);
        EXPECT_EQ(veltoThemeMode(), VeltoThemeMode::Dark);
        EXPECT_TRUE(sameColour(ImGui::GetStyle().Colors[ImGuiCol_WindowBg], hex(0x1A2030)));
        // Changes made inside a scope that did switch are dropped at its end, also for fields the
        // theme does not set, such as IndentSpacing.
        ImGui::GetStyle().Alpha = 0.25f;
        ImGui::GetStyle().IndentSpacing = 99.0f;
        {
            // The inner scope must return to the style it found, including the 99 set just above,
            // and not to the one from before the outer scope.
            VeltoUI::ScopedPalette back(VeltoThemeMode::Light);
            EXPECT_EQ(veltoThemeMode(), VeltoThemeMode::Light);
        }
        EXPECT_EQ(veltoThemeMode(), VeltoThemeMode::Dark);
        EXPECT_EQ(ImGui::GetStyle().IndentSpacing, 99.0f);
    }
    EXPECT_EQ(veltoThemeMode(), VeltoThemeMode::Light);
    // Compares the whole struct, so a field that is not restored is noticed without being named
    // here.
    EXPECT_EQ(std::memcmp(&before, &ImGui::GetStyle(), sizeof(ImGuiStyle)), 0);
}

// Every widget draws in both themes inside a frame, with the sizes its rules give.
TEST_F(HeadlessImGui, WidgetsDrawInBothModes) {
    for (VeltoThemeMode mode : {VeltoThemeMode::Light, VeltoThemeMode::Dark}) {
        SCOPED_TRACE(veltoThemeName(mode));
        applyVeltoTheme(mode);
        const char* longLabel = "A rather long button label##id";
        // Declared outside the frame body so that the second pass overwrites the first and the
        // checks see the settled sizes.
        ImVec2 primarySmall, primaryFit, primaryBig, secondary, plain, cardAuto, cardFixed, labelSize;
        float frameHeight = 0, padX = 0;
        for (int pass = 0; pass < 2; ++pass) {  // auto-sized cards settle on the second frame
            frame([&] {
                frameHeight = ImGui::GetFrameHeight();
                padX = ImGui::GetStyle().FramePadding.x;
                // The last argument leaves out what follows "##", which belongs to the widget's id
                // and is not drawn.
                labelSize = ImGui::CalcTextSize(longLabel, nullptr, true);
                veltoPrimaryButton(longLabel, ImVec2(10, 0));
                // GetItemRectSize describes the latest item, so each size has to be read before
                // the next widget is drawn.
                primarySmall = ImGui::GetItemRectSize();
                veltoPrimaryButton("OK##fit", ImVec2(0, 0));
                primaryFit = ImGui::GetItemRectSize();
                veltoPrimaryButton("OK##big", ImVec2(200, 50));
                primaryBig = ImGui::GetItemRectSize();
                // The height of 5 is below the frame height and must be raised to it, while the
                // width of 120 is kept.
                veltoSecondaryButton("B##sec", ImVec2(120, 5));
                secondary = ImGui::GetItemRectSize();
                EXPECT_FALSE(veltoButton("C##plain", ImVec2(0, 0)));
                plain = ImGui::GetItemRectSize();
                veltoSectionHeader("Title", 1.0f);
                veltoHint("A hint");
                veltoStatusText(VeltoStatus::Warning, "x");
                // EndTable may be called only when BeginTable returned true. A card differs:
                // veltoEndCard is called after either result.
                if (ImGui::BeginTable("rows", 2)) {
                    veltoLabelValue("Label", "Value");
                    ImGui::EndTable();
                }
                if (veltoBeginCard("auto", ImVec2(0, 0), 1.0f)) {
                    ImGui::TextUnformatted("one");
                    ImGui::TextUnformatted("two");
                }
                veltoEndCard();
                // Once the card is closed, the latest item is the card itself and not the text
                // inside it.
                cardAuto = ImGui::GetItemRectSize();
                if (veltoBeginCard("fixed", ImVec2(0, 120), 1.0f)) ImGui::TextUnformatted("one");
                veltoEndCard();
                cardFixed = ImGui::GetItemRectSize();
            });
        }
        // A requested width of 10 is too small for the label, so the button grows to the text plus
        // padding on both sides.
        EXPECT_FLOAT_EQ(primarySmall.x, labelSize.x + 2 * padX);
        EXPECT_FLOAT_EQ(primarySmall.y, frameHeight);
        EXPECT_FLOAT_EQ(primaryFit.y, frameHeight);
        EXPECT_FLOAT_EQ(primaryFit.x, ImGui::CalcTextSize("OK").x + 2 * padX);
        EXPECT_FLOAT_EQ(primaryBig.x, 200.0f);
        EXPECT_FLOAT_EQ(primaryBig.y, 50.0f);
        EXPECT_FLOAT_EQ(secondary.x, 120.0f);
        EXPECT_FLOAT_EQ(secondary.y, frameHeight);
        EXPECT_GT(plain.x, 0.0f);
        EXPECT_FLOAT_EQ(cardFixed.y, 120.0f);
        // Two lines plus padding exceed two line heights. The upper bound shows that the card fits
        // its content and does not fill the 500-high window.
        EXPECT_GT(cardAuto.y, 2 * ImGui::GetTextLineHeight());
        EXPECT_LT(cardAuto.y, 120.0f);
        const ImDrawData* drawn = ImGui::GetDrawData();
        ASSERT_NE(drawn, nullptr);
        EXPECT_GT(drawn->TotalVtxCount, 0);
    }
}

TEST_F(HeadlessImGui, StatusLineWrapsOnlyOutsideAutoResizingWindows) {
    applyVeltoTheme(VeltoThemeMode::Light);
    // One word without spaces, so it can wrap only by breaking inside the word.
    const std::string longText(400, 'w');
    float wrappedHeight = 0, autoHeight = 0;
    frame([&] {
        veltoStatusText(VeltoStatus::Ok, longText);
        wrappedHeight = ImGui::GetItemRectSize().y;
    });
    // This window gets no set size: its width follows its content, so there is no fixed edge to
    // wrap at and the text stays on one line.
    ImGui::NewFrame();
    ImGui::Begin("Auto", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    veltoStatusText(VeltoStatus::Ok, longText);
    autoHeight = ImGui::GetItemRectSize().y;
    ImGui::End();
    ImGui::Render();
    EXPECT_FLOAT_EQ(autoHeight, ImGui::GetTextLineHeight());
    EXPECT_GT(wrappedHeight, 2 * ImGui::GetTextLineHeight());
}

// The clear colour needs a real OpenGL context: a hidden GLFW window on the test display.
TEST(VeltoThemeClear, ClearColourIsTheGround) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_TRUE(glfwInit());
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(64, 64, "clear", nullptr, nullptr);
    // A display may exist without offering OpenGL 3.3. The skip leaves the function at once, so
    // GLFW has to be shut down before it.
    if (!window) {
        glfwTerminate();
        GTEST_SKIP() << "no OpenGL 3.3 context on this display";
    }
    // OpenGL calls act on the current context, so this must come before the first of them.
    glfwMakeContextCurrent(window);
    for (VeltoThemeMode mode : {VeltoThemeMode::Dark, VeltoThemeMode::Light}) {
        veltoSetPalette(mode);
        // Cleared to zero on each pass, so the colour read back can only come from
        // veltoClearToGround and not from the previous mode.
        glClearColor(0, 0, 0, 0);
        veltoClearToGround();
        float rgba[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, rgba);
        const ImVec4& ground = veltoTheme().ground;
        EXPECT_FLOAT_EQ(rgba[0], ground.x);
        EXPECT_FLOAT_EQ(rgba[1], ground.y);
        EXPECT_FLOAT_EQ(rgba[2], ground.z);
        EXPECT_FLOAT_EQ(rgba[3], 1.0f);
    }
    glfwDestroyWindow(window);
    glfwTerminate();
}
