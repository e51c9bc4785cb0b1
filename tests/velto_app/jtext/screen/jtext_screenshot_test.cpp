// JText drawn by the real renderer in a GLFW window (OpenGL 3.3 core) under X, read back
// with glReadPixels: the ink must stand where the layout says.
#include "support/gl_read_back.h"
#include "velto_app/app/app_fonts.h"
#include "velto_app/jtext/jtext_widget.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // top-down rows

    bool ink(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return false;
        const uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        // The three channels are added up: an edge pixel of grey 159 gives 477 and counts, while
        // grey 160 gives 480 and does not.
        return p[0] + p[1] + p[2] < 3 * 160; // clearly darker than the white ground
    }
    // Counts the ink in the pixels the rectangle covers, partly covered ones included: the start
    // is cut down and the end rounded up, so 10.4 to 20.2 takes in pixels 10 to 20.
    int inkIn(float x0, float y0, float x1, float y1) const
    {
        int n = 0;
        for (int y = static_cast<int>(y0); y < static_cast<int>(y1 + 0.999f); ++y)
            for (int x = static_cast<int>(x0); x < static_cast<int>(x1 + 0.999f); ++x)
                n += ink(x, y);
        return n;
    }
    void savePpm(const std::string& path) const
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return;
        std::fprintf(f, "P6\n%d %d\n255\n", width, height);
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            std::fwrite(&rgba[i], 1, 3, f);
        std::fclose(f);
    }
};

JText::Token token(std::string text, std::vector<Nihongo::FuriganaSegment> furigana = {})
{
    JText::Token t;
    t.text = std::move(text);
    t.furigana = std::move(furigana);
    return t;
}

// Gives a test its own window, GL context and ImGui context, built in SetUp and released in
// TearDown. A test passes its drawing code to frame() and gets the pixels back.
class JTextScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before glfwInit, which chooses the platform; it asks for X11 even where
        // Wayland is available.
        glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_X11);
        ASSERT_TRUE(glfwInit()) << "no X display (DISPLAY=" << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") << ")";
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
        m_window = glfwCreateWindow(kWidth, kHeight, "jtext", nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        glfwMakeContextCurrent(m_window);
        m_context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        ImGui::StyleColorsLight();
        ImGui::GetStyle().Colors[ImGuiCol_WindowBg] = ImVec4(1, 1, 1, 1);
        ImGui::GetStyle().Colors[ImGuiCol_Text] = ImVec4(0, 0, 0, 1);
        // Dark text on white keeps text and ground far apart on either side of the ink threshold.
        // Disabled text at 0.1 comes to about 26 a channel, roughly 78 in sum, so it counts as ink
        // too.
        ImGui::GetStyle().Colors[ImGuiCol_TextDisabled] = ImVec4(0.1f, 0.1f, 0.1f, 1);
        ASSERT_TRUE(ImGui_ImplGlfw_InitForOpenGL(m_window, false));
        ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
        VeltoUI::Fonts::addBundled(io.Fonts, 21, JText::installVerticalFont);
    }

    // Runs even when an assertion in SetUp has failed, so the window and the context may still be
    // null. The backends go first, because they need the ImGui context and, for their GL objects,
    // the window's context.
    void TearDown() override
    {
        if (m_context) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplGlfw_Shutdown();
            ImGui::DestroyContext(m_context);
        }
        if (m_window)
            glfwDestroyWindow(m_window);
        glfwTerminate();
    }

    // Draws one frame with body inside a borderless full-window window and reads it back.
    Shot frame(const std::function<void()>& body)
    {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
        ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        ImGui::PopStyleVar(2);
        body();
        ImGui::End();
        ImGui::Render();
        // The ImGui window is drawn without a background, so the white ground that ink() relies on
        // comes from this clear colour.
        glClearColor(1, 1, 1, 1);
        Shot shot;
        // The pixels are fetched before the swap, after which the back buffer's content is
        // undefined.
        shot.rgba = TestSupport::drawAndReadBack(m_window, shot.width, shot.height);
        glfwSwapBuffers(m_window);
        return shot;
    }

    GLFWwindow* m_window = nullptr;
    ImGuiContext* m_context = nullptr;
};

TEST_F(JTextScreen, RubyTextHorizontallyAndVertically)
{
    // The tokens cover ruby over a whole word, no ruby at all, ruby followed by okurigana, and
    // punctuation with brackets. Checks below pick tokens by position: index 1 is the one without
    // ruby and index 3 begins with the comma.
    const std::vector<JText::Token> tokens = {
        token("\u65E5\u672C\u8A9E", {{"\u65E5\u672C\u8A9E", "\u306B\u307B\u3093\u3054"}}),
        token("\u3092"),
        token("\u8AAD\u3080", {{"\u8AAD", "\u3088"}, {"\u3080", ""}}),
        token("\u3001\u300C\u30C6\u30B9\u30C8\u300D"),
    };
    const ImVec2 hOrigin(20, 40);
    const ImVec2 vOrigin(500, 40);
    JText::Layout horizontal, vertical;
    Shot shot;
    for (int i = 0; i < 3; ++i) { // the first frames upload the glyphs they ask for
        // Layout runs inside the frame because it measures with ImGui's current font. Each pass
        // overwrites the layouts and the shot, so the checks compare the last frame's pixels with
        // the layouts that drew them.
        shot = frame([&] {
            const JText::Measure m = JText::measureWithCurrentFont();
            JText::Request r;
            r.fontSize = 40;
            r.tokens = tokens;
            horizontal = JText::layout(r, m);
            r.orientation = 1;
            // Set only after the horizontal layout is made, so that this limit does not touch it,
            // while the vertical text has to break into several columns.
            r.wrapLength = 260;
            vertical = JText::layout(r, m);
            JText::draw("h", horizontal, tokens, hOrigin);
            JText::draw("v", vertical, tokens, vOrigin);
        });
    }
    shot.savePpm(std::string(VELTO_BIN_DIR) + "/jtext_screenshot.ppm");
    ASSERT_EQ(shot.width, kWidth);

    // Every character's cell holds ink, in both directions.
    for (const auto* l : {&horizontal, &vertical}) {
        const ImVec2 o = l == &horizontal ? hOrigin : vOrigin;
        for (const auto& g : l->glyphs)
            EXPECT_GT(shot.inkIn(o.x + g.x, o.y + g.y, o.x + g.x + g.width, o.y + g.y + g.height), 5)
                << (l == &horizontal ? "horizontal " : "vertical ") << std::hex << g.codepoint;
    }
    // Ruby stands where the layout put it: above the line, right of the column.
    for (const auto* l : {&horizontal, &vertical}) {
        const ImVec2 o = l == &horizontal ? hOrigin : vOrigin;
        // With the default scale of 0.5 this is 20 px. The probe below runs 1.2 times that, 24 px,
        // along the text and 20 px across it, starting where the ruby starts.
        const float rubySize = l->fontSize * l->rubyScale;
        for (const auto& run : l->ruby) {
            for (std::size_t j = 0; j < run.segments.size(); ++j) {
                // A segment without ruby, such as the okurigana む, still has a position but draws
                // nothing there.
                if (run.segments[j].ruby.empty())
                    continue;
                const ImVec2 p(o.x + run.positions[j].x, o.y + run.positions[j].y);
                const float along = rubySize * 1.2f;
                const bool isVertical = l == &vertical;
                EXPECT_GT(shot.inkIn(p.x, p.y, p.x + (isVertical ? rubySize : along), p.y + (isVertical ? along : rubySize)), 5)
                    << (isVertical ? "vertical" : "horizontal") << " ruby " << run.segments[j].ruby;
            }
        }
    }
    // Horizontal: the ruby band over を (a token without ruby) is empty, and nothing is drawn past the line's end.
    const JText::PlacedWord& wo = horizontal.words[1];
    // The ruby is 20 px high and the default gap 1, so the band has 21 rows; the check takes the
    // top 19 and stays 2 px inside the word at both ends, clear of its neighbours' edges.
    EXPECT_EQ(shot.inkIn(hOrigin.x + wo.x0 + 2, hOrigin.y + wo.y0, hOrigin.x + wo.x1 - 2, hOrigin.y + wo.y0 + 19), 0);
    EXPECT_EQ(shot.inkIn(hOrigin.x + horizontal.width + 3, hOrigin.y, vOrigin.x - 5, hOrigin.y + horizontal.height), 0);
    EXPECT_EQ(shot.inkIn(hOrigin.x, hOrigin.y + horizontal.height + 4, vOrigin.x - 5, kHeight), 0);
    // Vertical: columns right to left: the first word's column is the right-most one.
    EXPECT_EQ(vertical.glyphs.front().line, 0);
    EXPECT_GT(vertical.glyphs.front().x, vertical.glyphs.back().x);
    EXPECT_EQ(shot.inkIn(vOrigin.x - 40, vOrigin.y, vOrigin.x - 3, kHeight), 0);
    EXPECT_EQ(shot.inkIn(vOrigin.x, vOrigin.y + vertical.height + 4, kWidth, kHeight), 0);
    // The vertical comma is drawn in its vertical form: its ink sits in the upper right of the cell.
    for (const auto& g : vertical.glyphs) {
        // Form 1 marks a substituted glyph; byte 0 of token 3 is the comma that opens the last
        // token.
        if (g.form != 1 || g.byteBegin != 0 || g.token != 3)
            continue;
        const float cx = vOrigin.x + g.x, cy = vOrigin.y + g.y;
        const int upperRight = shot.inkIn(cx + g.width / 2, cy, cx + g.width, cy + g.height / 2);
        const int lowerLeft = shot.inkIn(cx, cy + g.height / 2, cx + g.width / 2, cy + g.height);
        EXPECT_GT(upperRight, 5);
        EXPECT_EQ(lowerLeft, 0);
    }
}

} // namespace
