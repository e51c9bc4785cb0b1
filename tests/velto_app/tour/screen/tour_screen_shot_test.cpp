// The tour's pretend screen drawn by the real renderer in a window on a private X display, in
// the light and the dark theme: the page with the real word boxes and word card, the video with
// the real reading strip. Pixels are read back and the program's own recogniser reads the text
// where the recorded scene geometry says it is; the pointer and button go through XTest, and
// what the drawing reports is applied to the pretend screen as the tour window does.
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "support/gl_read_back.h"
#include "support/screen_reading.h"
#include "velto_app/app/ui_fonts.h"
#include "velto_app/app/window.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/tour/tour_mock.h"
#include "velto_app/tour/tour_pretend_screen.h"
#include "velto_app/tour/tour_screen.h"
#include "velto_app/ui_text/ui_text.h"

// Last: X11's macros (None, Status, Bool) must not meet the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "support/private_x_server.h"

namespace {

using namespace std::chrono_literals;
using Tour::CanvasRect;

// The canvas lies off the window's corner, at full scale, so that the recogniser gets text of
// the size the tour shows.
constexpr int kWindowWidth = 1320;
constexpr int kWindowHeight = 860;
const Tour::Canvas kCanvas{ImVec2(24, 36), 1.0f};

struct Rgb {
    int r = 0, g = 0, b = 0;
};

Rgb rgbOf(const ImVec4& c) {
    return {static_cast<int>(c.x * 255 + 0.5f), static_cast<int>(c.y * 255 + 0.5f), static_cast<int>(c.z * 255 + 0.5f)};
}

bool near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

struct Shot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba; // top-down

    Rgb at(int x, int y) const {
        const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // The commonest colour of a rectangle of window pixels.
    Rgb dominant(int x0, int y0, int x1, int y1) const {
        std::map<std::tuple<int, int, int>, int> counts;
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
                const Rgb c = at(x, y);
                ++counts[{c.r, c.g, c.b}];
            }
        std::tuple<int, int, int> best{-1, -1, -1};
        int most = 0;
        for (const auto& [c, n] : counts)
            if (n > most) most = n, best = c;
        return {std::get<0>(best), std::get<1>(best), std::get<2>(best)};
    }
    // Pixels of a rectangle that differ clearly from a colour.
    int differing(int x0, int y0, int x1, int y1, const Rgb& from) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) n += !near(at(x, y), from, 40);
        return n;
    }
    void savePpm(const std::filesystem::path& path) const {
        std::filesystem::create_directories(path.parent_path());
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return;
        std::fprintf(f, "P6\n%d %d\n255\n", width, height);
        for (size_t i = 0; i < rgba.size(); i += 4) std::fwrite(&rgba[i], 1, 3, f);
        std::fclose(f);
    }
};

// Window pixels of a canvas rectangle.
struct Pixels {
    int x0, y0, x1, y1;
};
Pixels pixelsOf(const CanvasRect& r) {
    return {static_cast<int>(kCanvas.origin.x + r.x0 * kCanvas.scale),
            static_cast<int>(kCanvas.origin.y + r.y0 * kCanvas.scale),
            static_cast<int>(kCanvas.origin.x + r.x1 * kCanvas.scale + 0.999f),
            static_cast<int>(kCanvas.origin.y + r.y1 * kCanvas.scale + 0.999f)};
}

bool inside(const CanvasRect& inner, const CanvasRect& outer) {
    return inner.x0 >= outer.x0 - 0.5f && inner.y0 >= outer.y0 - 0.5f && inner.x1 <= outer.x1 + 0.5f &&
           inner.y1 <= outer.y1 + 0.5f;
}

// The text the program's own recogniser reads in a part of the shot, lines joined.
std::string read(const Shot& shot, Pixels r, int margin = 8) {
    return TestSupport::joined(TestSupport::readLines(shot.width, shot.height, r.x0, r.y0, r.x1, r.y1, margin,
                                                      [&](int x, int y, int& red, int& green, int& blue) {
                                                          const Rgb c = shot.at(x, y);
                                                          red = c.r, green = c.g, blue = c.b;
                                                      }));
}

std::filesystem::path shotPath(const std::string& name) {
    return std::filesystem::path(VELTO_BIN_DIR) / "tour_screens" / (name + ".ppm");
}

class TourScreenShot : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        std::string why;
        if (!TestSupport::startPrivateXServer(why, "1600x1000x24")) GTEST_SKIP() << why;
        m_set = Tour::mockSet();
        ASSERT_NE(m_set, nullptr) << "the shipped mock set was refused";
        glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_X11);
        ASSERT_TRUE(glfwInit()) << "no X display";
        m_x = XOpenDisplay(nullptr);
        ASSERT_NE(m_x, nullptr);
        VeltoUI::Text::initFrom("en", {}, false);

        setProgramWindowHints();
        glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
        m_window = glfwCreateWindow(kWindowWidth, kWindowHeight, "Veltoscope tour screen test", nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        glfwSetWindowPos(m_window, 0, 0);
        // The pointer rests off the canvas, where it points at nothing.
        XTestFakeMotionEvent(m_x, -1, kWindowWidth - 4, kWindowHeight - 4, CurrentTime);
        XSync(m_x, False);
        glfwMakeContextCurrent(m_window);
        glfwSwapInterval(0);
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        ImGui_ImplGlfw_InitForOpenGL(m_window, true);
        ImGui_ImplOpenGL3_Init("#version 330");
        // The program's theme stays light; the pretend screen picks its own.
        applyVeltoTheme(VeltoThemeMode::Light);
        VeltoUI::UiFonts::load(io.Fonts, 21.0f, false);
    }

    void TearDown() override {
        if (ImGui::GetCurrentContext()) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplGlfw_Shutdown();
            ImGui::DestroyContext();
        }
        if (m_window) glfwDestroyWindow(m_window);
        if (m_x) XCloseDisplay(m_x);
        glfwTerminate();
    }

    Tour::ScreenContext context() const {
        Tour::ScreenContext c;
        c.mockSet = m_set;
        c.language = std::string(VeltoUI::Text::currentCode());
        c.now = static_cast<float>(ImGui::GetTime());
        c.shownKey = [](const std::string& key) { return key == "hotkeys.capture" ? "Ctrl+Alt+X" : ""; };
        c.trayPlace = Tour::TrayPlace::DarkTopBar;
        c.shortcuts = {{"Ctrl+Alt+X", "hotkeys.does.capture"}, {"Ctrl+Alt+W", "hotkeys.does.watch"}};
        return c;
    }

    // One pass as the tour window makes it: the pretend screen in a full-window ImGui window,
    // its acts applied to the screen; the frame's pixels.
    Shot frame(const Tour::Frame* demo = nullptr) {
        glfwPollEvents();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("tour", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoScrollWithMouse);
        ImGui::PopStyleVar();
        Tour::ScreenContext c = context();
        c.demoFrame = demo;
        const std::vector<Tour::LearnerAct> acts = Tour::drawScreen(m_screen, kCanvas, c, m_geometry, m_state);
        ImGui::End();
        for (const Tour::LearnerAct& act : acts) {
            m_acts.push_back(act);
            m_screen.apply(act.event, act.detail, *m_set, static_cast<float>(ImGui::GetTime()));
        }
        ImGui::Render();
        veltoClearToGround();
        Shot shot;
        shot.rgba = TestSupport::drawAndReadBack(m_window, shot.width, shot.height);
        glfwSwapBuffers(m_window);
        return shot;
    }

    // A screen drawn on a canvas of its own, in a plain ImGui window, for three frames (enough for
    // its glyphs to be uploaded and its layout to settle); what it drew stays in geometry and state.
    void drawOnCanvas(const Tour::PretendScreen& screen, const Tour::Canvas& canvas, Tour::SceneGeometry& geometry,
                      Tour::ScreenDrawState& state) {
        for (int i = 0; i < 3; ++i) {
            glfwPollEvents();
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            ImGui::NewFrame();
            ImGui::Begin("tour", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            Tour::drawScreen(screen, canvas, context(), geometry, state);
            ImGui::End();
            ImGui::Render();
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        }
    }

    // A scene shown anew, drawn until its glyphs are uploaded and its layout has settled.
    Shot show(const std::string& scene, bool dark) {
        m_screen = Tour::PretendScreen::fromScene(scene, dark);
        m_state = Tour::ScreenDrawState{};
        m_geometry = Tour::SceneGeometry{};
        m_acts.clear();
        Shot shot;
        for (int i = 0; i < 6; ++i) shot = frame();
        return shot;
    }

    // The pointer to a canvas point, through the X server; returns once ImGui has it there and
    // the widgets under it have had two frames to answer.
    void pointAt(Tour::CanvasPoint p) {
        int wx = 0, wy = 0;
        glfwGetWindowPos(m_window, &wx, &wy);
        const ImVec2 target(kCanvas.origin.x + p.x * kCanvas.scale, kCanvas.origin.y + p.y * kCanvas.scale);
        XTestFakeMotionEvent(m_x, -1, wx + static_cast<int>(target.x), wy + static_cast<int>(target.y), CurrentTime);
        XSync(m_x, False);
        framesUntil([&] {
            const ImVec2 at = ImGui::GetIO().MousePos;
            return std::abs(at.x - static_cast<float>(static_cast<int>(target.x))) < 0.5f &&
                   std::abs(at.y - static_cast<float>(static_cast<int>(target.y))) < 0.5f;
        });
    }
    // The left button down or up, through the X server; returns as pointAt does.
    void button(bool down) {
        XTestFakeButtonEvent(m_x, 1, down ? True : False, CurrentTime);
        XSync(m_x, False);
        framesUntil([&] { return ImGui::GetIO().MouseDown[0] == down; });
    }
    // The left button pressed at `from` and let go at `to`.
    void drag(Tour::CanvasPoint from, Tour::CanvasPoint to) {
        pointAt(from);
        button(true);
        pointAt(to);
        button(false);
    }
    void framesUntil(const std::function<bool()>& arrived) {
        const auto limit = std::chrono::steady_clock::now() + 20s;
        while (!arrived()) {
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the X server's input never reached the window";
            frame();
        }
        settle();
    }
    // Two frames: one for ImGui to act on its input, one for the drawing to show the result.
    void settle() {
        frame();
        frame();
    }
    static Tour::CanvasPoint centre(const CanvasRect& r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }
    bool acted(Tour::Event event, const std::string& detail = {}) const {
        return std::any_of(m_acts.begin(), m_acts.end(),
                           [&](const Tour::LearnerAct& a) { return a.event == event && a.detail == detail; });
    }

    const Tour::MockSet* m_set = nullptr;
    GLFWwindow* m_window = nullptr;
    Display* m_x = nullptr;
    Tour::PretendScreen m_screen;
    Tour::ScreenDrawState m_state;
    Tour::SceneGeometry m_geometry;
    std::vector<Tour::LearnerAct> m_acts;
};

std::string themeName(bool dark) { return dark ? "dark" : "light"; }

// The palette the pretend screen draws in, taken without changing the program's theme.
VeltoPalette paletteOf(bool dark) {
    const VeltoUI::ScopedPalette scoped(dark ? VeltoThemeMode::Dark : VeltoThemeMode::Light);
    return veltoTheme();
}

Rgb desktopColour(const VeltoPalette& p) {
    const ImVec4 a = p.control, b = p.accent;
    return rgbOf(ImVec4(a.x + (b.x - a.x) * 0.12f, a.y + (b.y - a.y) * 0.12f, a.z + (b.z - a.z) * 0.12f, 1));
}

TEST_P(TourScreenShot, PageWithWordBoxesAndCard) {
    const bool dark = GetParam();
    const VeltoPalette palette = paletteOf(dark);
    const Shot shot = show("page.card:nihon", dark);
    shot.savePpm(shotPath("page_card_" + themeName(dark)));
    EXPECT_EQ(veltoThemeMode(), VeltoThemeMode::Light) << "the program's own theme is left alone";

    // Two page lines, their tokens placed left to right within them.
    ASSERT_TRUE(m_geometry.drawn);
    ASSERT_EQ(m_geometry.textRects.size(), 2u);
    ASSERT_EQ(m_geometry.words.size(), 6u);
    const char* ids[] = {"nihon", "no", "hon", "wo", "yomu", "arigatou"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(m_geometry.words[i].wordId, ids[i]);
        EXPECT_TRUE(inside(m_geometry.words[i].rect, m_geometry.textRects[i < 5 ? 0 : 1])) << ids[i];
        if (i > 0 && i < 5) {
            EXPECT_GE(m_geometry.words[i].rect.x0, m_geometry.words[i - 1].rect.x1 - 0.5f) << ids[i];
        }
    }
    EXPECT_FLOAT_EQ(m_geometry.textRects[0].x0, 110);
    EXPECT_FLOAT_EQ(m_geometry.textRects[0].y0, 190);
    EXPECT_FLOAT_EQ(m_geometry.textRects[1].y0, 286);

    // The desktop around the pretend browser is in the screen's theme.
    EXPECT_TRUE(near(shot.dominant(pixelsOf({10, 660, 700, 790}).x0, pixelsOf({10, 660, 700, 790}).y0,
                                   pixelsOf({10, 660, 700, 790}).x1, pixelsOf({10, 660, 700, 790}).y1),
                     desktopColour(palette), 3));

    // A word box over each line: the box's own ground fills it, its border frames it, and the
    // recogniser reads the line in it.
    const Rgb boxGround = rgbOf(palette.boxGround);
    for (std::size_t i = 0; i < 2; ++i) {
        const CanvasRect& t = m_geometry.textRects[i];
        const Pixels box = pixelsOf({t.x0 - 4, t.y0 - 4, t.x1 + 4, t.y1 + 4});
        const Rgb ground = shot.dominant(box.x0 + 3, box.y0 + 3, box.x1 - 3, box.y1 - 3);
        EXPECT_TRUE(near(ground, boxGround, 40)) << "line " << i << " box ground " << ground.r << "," << ground.g
                                                 << "," << ground.b;
        EXPECT_GT(shot.differing(box.x0 + 3, box.y0 + 3, box.x1 - 3, box.y1 - 3, ground), 50) << "no words in box " << i;
        // Just outside the box lies the page, not the box.
        EXPECT_TRUE(near(shot.at(box.x0 - 3, (box.y0 + box.y1) / 2), rgbOf(palette.surface), 6)) << "line " << i;
    }
    const std::string first = read(shot, pixelsOf(m_geometry.textRects[0]));
    EXPECT_NE(first.find("読みました"), std::string::npos) << first;
    EXPECT_NE(first.find("日本"), std::string::npos) << first;
    const std::string second = read(shot, pixelsOf(m_geometry.textRects[1]));
    EXPECT_NE(second.find("ありがとう"), std::string::npos) << second;

    // The card: from (720, 60) to (1250, 740), its parts recorded inside it, its headline read.
    const CanvasRect card{720, 60, 1250, 740};
    for (const char* name : {"tab.word", "tab.kanji", "tab.examples", "pitch", "hear"}) {
        ASSERT_TRUE(m_geometry.named.count(name)) << name;
        EXPECT_TRUE(inside(m_geometry.named.at(name), card)) << name;
    }
    const Pixels cardPixels = pixelsOf(card);
    // The card window's own margin, left of its panels, is in the ground of the screen's theme.
    const Rgb margin = shot.dominant(cardPixels.x0 + 3, cardPixels.y0 + 40, cardPixels.x0 + 12, cardPixels.y1 - 40);
    EXPECT_TRUE(near(margin, rgbOf(palette.ground), 3)) << margin.r << "," << margin.g << "," << margin.b;
    const std::string headline = read(shot, pixelsOf({720, 60, 1250, m_geometry.named.at("pitch").y1 + 10}), 0);
    EXPECT_NE(headline.find("日本"), std::string::npos) << headline;
    const Pixels tab = pixelsOf(m_geometry.named.at("tab.word"));
    EXPECT_GT(shot.differing(tab.x0, tab.y0, tab.x1, tab.y1, rgbOf(palette.ground)), 20) << "the word tab";
    EXPECT_TRUE(m_acts.empty()) << "nothing was done on the screen";
}

TEST_P(TourScreenShot, VideoWithReadingStrip) {
    const bool dark = GetParam();
    const VeltoPalette palette = paletteOf(dark);
    const Shot shot = show("video.following", dark);
    shot.savePpm(shotPath("video_strip_" + themeName(dark)));

    // The subtitle, white on the player, centred, its bottom 70 above the player's bottom.
    ASSERT_EQ(m_geometry.textRects.size(), 1u);
    const CanvasRect subtitle = m_geometry.textRects[0];
    EXPECT_NEAR((subtitle.x0 + subtitle.x1) / 2, 640, 1);
    EXPECT_NEAR(subtitle.y1, 490, 1);
    EXPECT_TRUE(m_geometry.words.empty());
    const std::string said = read(shot, pixelsOf(subtitle));
    EXPECT_NE(said.find("今日は雨です"), std::string::npos) << said;

    // The strip: centred under the player within its box, drawn in the screen's ground.
    ASSERT_TRUE(m_geometry.named.count("strip"));
    const CanvasRect strip = m_geometry.named.at("strip");
    EXPECT_TRUE(inside(strip, {160, 590, 1120, 770})) << strip.x0 << "," << strip.y0 << " " << strip.x1 << ","
                                                      << strip.y1;
    EXPECT_NEAR(strip.y0, 590, 1);
    EXPECT_NEAR((strip.x0 + strip.x1) / 2, 640, 1);
    EXPECT_GT(strip.x1 - strip.x0, 100);
    const Pixels sp = pixelsOf(strip);
    const Rgb ground = shot.dominant(sp.x0 + 2, sp.y0 + 2, sp.x1 - 2, sp.y1 - 2);
    EXPECT_TRUE(near(ground, rgbOf(palette.ground), 3)) << ground.r << "," << ground.g << "," << ground.b;
    const std::string words = read(shot, sp, 4);
    EXPECT_NE(words.find("雨"), std::string::npos) << words;
    EXPECT_NE(words.find("今日"), std::string::npos) << words;
    // The translation row under the words at the size of the tour's own texts, not at half the
    // strip's type: its ink about as high as the words' own.
    ASSERT_TRUE(m_geometry.named.count("strip.translation"));
    const Pixels row = pixelsOf(m_geometry.named.at("strip.translation"));
    int inkTop = row.y1, inkBottom = row.y0;
    for (int y = row.y0; y < row.y1; ++y)
        if (shot.differing(row.x0, y, row.x1, y + 1, ground) > 0) {
            inkTop = std::min(inkTop, y);
            inkBottom = std::max(inkBottom, y + 1);
        }
    EXPECT_GE(inkBottom - inkTop, 11) << "the translation row's text is " << inkBottom - inkTop << " pixels high";
    // The progress bar of the first of three subtitles fills a third of its track.
    const Rgb accent = rgbOf(palette.accent);
    const int barY = pixelsOf({0, 540, 1, 541}).y0;
    EXPECT_TRUE(near(shot.at(pixelsOf({90 + 1100 / 3.0f - 8, 0, 1, 1}).x0, barY), accent, 6));
    EXPECT_FALSE(near(shot.at(pixelsOf({90 + 1100 / 3.0f + 8, 0, 1, 1}).x0, barY), accent, 40));
    // Nothing of the strip is drawn beyond it, down to the canvas's bottom rim.
    const Pixels below = pixelsOf({160, strip.y1 + 4, 1120, 780});
    const Rgb desktop = desktopColour(palette);
    EXPECT_EQ(shot.differing(below.x0, below.y0, below.x1, below.y1, desktop), 0);
}

TEST_P(TourScreenShot, KanjiPageWithStrokeOrder) {
    const bool dark = GetParam();
    const VeltoPalette palette = paletteOf(dark);
    const Shot shot = show("page.card:nihon.kanji", dark);
    shot.savePpm(shotPath("page_kanji_" + themeName(dark)));
    for (const char* name : {"strokes.0", "strokes.1"}) {
        ASSERT_TRUE(m_geometry.named.count(name)) << name;
        const CanvasRect r = m_geometry.named.at(name);
        EXPECT_TRUE(inside(r, {720, 60, 1250, 740})) << name;
        const Pixels p = pixelsOf(r);
        EXPECT_GT(shot.differing(p.x0, p.y0, p.x1, p.y1, rgbOf(palette.ground)), 100) << name << ": no strokes drawn";
    }
}

TEST_P(TourScreenShot, DesktopWithTrayMenuAndSettings) {
    const bool dark = GetParam();
    const VeltoPalette palette = paletteOf(dark);
    m_screen = Tour::PretendScreen::fromScene("desktop.settings", dark);
    m_screen.trayMenuOpen = true;
    Shot shot;
    for (int i = 0; i < 6; ++i) shot = frame();
    shot.savePpm(shotPath("desktop_settings_" + themeName(dark)));
    ASSERT_TRUE(m_geometry.named.count("tray.icon"));
    const CanvasRect icon = m_geometry.named.at("tray.icon");
    EXPECT_NEAR((icon.x0 + icon.x1) / 2, 1170, 0.01);
    EXPECT_NEAR((icon.y0 + icon.y1) / 2, 17, 0.01);
    const Tour::CanvasPoint c = centre(icon);
    EXPECT_TRUE(near(shot.at(pixelsOf({c.x - 8, c.y - 8, c.x, c.y}).x0, pixelsOf({c.x - 8, c.y - 8, c.x, c.y}).y0),
                     rgbOf(palette.accent), 6))
        << "the icon's accent tile";
    for (const char* name : {"tray.settings", "settings.theme", "settings.shortcuts"}) {
        ASSERT_TRUE(m_geometry.named.count(name)) << name;
    }
    EXPECT_TRUE(inside(m_geometry.named.at("tray.settings"), {920, 42, 1220, 242}));
    EXPECT_TRUE(inside(m_geometry.named.at("settings.theme"), {240, 90, 1040, 720}));
    const Pixels shortcuts = pixelsOf(m_geometry.named.at("settings.shortcuts"));
    EXPECT_GT(shortcuts.y1 - shortcuts.y0, 20) << "two rows";
    EXPECT_GT(shot.differing(shortcuts.x0, shortcuts.y0, shortcuts.x1, shortcuts.y1, rgbOf(palette.ground)), 50);
}

INSTANTIATE_TEST_SUITE_P(Themes, TourScreenShot, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return themeName(info.param); });

// The learner on the pretend page: the capture box, a word in the word boxes, the card's kanji
// tab and the theme switch, each reported and applied as the tour window does.
TEST_F(TourScreenShot, LearnerDrivesThePretendPage) {
    show("page.armed", false);
    ASSERT_EQ(m_geometry.textRects.size(), 2u);
    // A drag of 8 canvas units or less is no box.
    drag({100, 200}, {108, 230});
    EXPECT_TRUE(m_acts.empty());
    EXPECT_TRUE(m_screen.pageArmed);
    // A box away from the text misses it.
    drag({100, 420}, {400, 600});
    ASSERT_EQ(m_acts.size(), 1u);
    EXPECT_EQ(m_acts[0].event, Tour::Event::BoxMissedText);
    EXPECT_TRUE(m_screen.nothingFound);
    EXPECT_FALSE(m_screen.pageArmed);

    // Armed again; a box over the first line shows the word boxes.
    m_screen.apply(Tour::Event::ShortcutPressed, "capture", *m_set, 0);
    m_acts.clear();
    const CanvasRect line = m_geometry.textRects[0];
    drag({line.x0 - 20, line.y0 - 20}, {line.x0 + 60, line.y1 + 10});
    ASSERT_EQ(m_acts.size(), 1u);
    EXPECT_EQ(m_acts[0].event, Tour::Event::BoxOverText);
    EXPECT_TRUE(m_screen.boxesShown);
    EXPECT_FALSE(m_screen.nothingFound);

    // Pointing at 本 in the word box opens its card.
    ASSERT_EQ(m_geometry.words.size(), 6u);
    pointAt(centre(m_geometry.words[2].rect));
    ASSERT_TRUE(acted(Tour::Event::WordPointed, "hon"));
    EXPECT_EQ(m_screen.cardWord, "hon");

    // The card's kanji tab: reported, and the card shows the kanji page from then on.
    settle();
    ASSERT_TRUE(m_geometry.named.count("tab.kanji"));
    pointAt(centre(m_geometry.named.at("tab.kanji")));
    button(true);
    button(false);
    ASSERT_TRUE(acted(Tour::Event::KanjiPageOpened));
    EXPECT_EQ(m_screen.cardPage, 1);
    settle();
    EXPECT_TRUE(m_geometry.named.count("strokes.0"));
}

TEST_F(TourScreenShot, LearnerSwitchesThePretendTheme) {
    show("desktop.settings", false);
    const Shot light = frame();
    ASSERT_TRUE(m_geometry.named.count("settings.theme"));
    const CanvasRect group = m_geometry.named.at("settings.theme");
    // The dark radio button is the right half of the group.
    pointAt({group.x1 - (group.x1 - group.x0) / 4, (group.y0 + group.y1) / 2});
    button(true);
    button(false);
    ASSERT_TRUE(acted(Tour::Event::SettingsThemeSwitched));
    EXPECT_TRUE(m_screen.dark);
    const Shot dark = frame();
    EXPECT_EQ(veltoThemeMode(), VeltoThemeMode::Light) << "the program's own theme is left alone";
    const Pixels corner = pixelsOf({10, 700, 200, 790});
    EXPECT_TRUE(near(light.dominant(corner.x0, corner.y0, corner.x1, corner.y1), desktopColour(paletteOf(false)), 3));
    EXPECT_TRUE(near(dark.dominant(corner.x0, corner.y0, corner.x1, corner.y1), desktopColour(paletteOf(true)), 3));
    // Clicking the theme already chosen reports nothing.
    m_acts.clear();
    button(true);
    button(false);
    EXPECT_TRUE(m_acts.empty());
}

TEST_F(TourScreenShot, LastSubtitleFillsTheProgressBar) {
    m_screen = Tour::PretendScreen::fromScene("video", false);
    m_screen.subtitleIndex = 2;
    Shot shot;
    for (int i = 0; i < 3; ++i) shot = frame();
    const Rgb accent = rgbOf(paletteOf(false).accent);
    const Pixels end = pixelsOf({1180, 540, 1181, 541});
    EXPECT_TRUE(near(shot.at(end.x0, end.y0), accent, 6));
    EXPECT_FALSE(m_geometry.named.count("strip")) << "no strip while Watch does not follow";
    // An index past the subtitles shows the line it comes to modulo their number.
    m_screen.subtitleIndex = 4;
    shot = frame();
    shot = frame();
    const std::string said = read(shot, pixelsOf(m_geometry.textRects.at(0)));
    EXPECT_NE(said.find("傘"), std::string::npos) << said;
}

// The learner draws the Watch zone over the subtitle, and points at a word of the strip.
TEST_F(TourScreenShot, LearnerFollowsTheVideo) {
    show("video.armed", true);
    ASSERT_EQ(m_geometry.textRects.size(), 1u);
    const CanvasRect subtitle = m_geometry.textRects[0];
    drag({subtitle.x0 - 30, subtitle.y0 - 20}, {subtitle.x1 + 30, subtitle.y1 + 20});
    ASSERT_EQ(m_acts.size(), 1u);
    EXPECT_EQ(m_acts[0].event, Tour::Event::SubtitleBoxDrawn);
    EXPECT_TRUE(m_screen.following);
    settle();
    ASSERT_TRUE(m_geometry.named.count("strip"));
    // Where the demo points: the strip's first word.
    const CanvasRect strip = m_geometry.named.at("strip");
    m_acts.clear();
    pointAt({strip.x0 + (strip.x1 - strip.x0) * 0.12f, strip.y0 + (strip.y1 - strip.y0) * 0.35f});
    EXPECT_TRUE(acted(Tour::Event::WordPointed, "kyou"));
}

// The demo's pointer, the box it drags and the shortcut it shows; none of it is the learner's.
TEST_F(TourScreenShot, DemoPointerBoxAndShortcut) {
    show("page.armed", false);
    const VeltoPalette palette = paletteOf(false);
    Tour::Frame demo;
    demo.pointer = {200, 400};
    demo.pressed = true;
    demo.chord = "hotkeys.capture";
    frame(&demo);
    EXPECT_TRUE(m_state.demoDragging);
    EXPECT_EQ(m_state.demoDragStart, (Tour::CanvasPoint{200, 400}));
    demo.pointer = {500, 600};
    Shot shot;
    for (int i = 0; i < 3; ++i) shot = frame(&demo);
    shot.savePpm(shotPath("demo_pointer_light"));
    EXPECT_TRUE(m_acts.empty());
    EXPECT_EQ(m_state.demoDragStart, (Tour::CanvasPoint{200, 400}));

    const Rgb accent = rgbOf(palette.accent);
    // The dragged box's outline runs from where the press began to the pointer.
    const Pixels top = pixelsOf({300, 400, 301, 401});
    EXPECT_TRUE(near(shot.at(top.x0, top.y0), accent, 30));
    const Pixels side = pixelsOf({200, 500, 201, 501});
    EXPECT_TRUE(near(shot.at(side.x0, side.y0), accent, 30));
    // The shortcut badge, centred at the top.
    const Pixels badge = pixelsOf({600, 34, 680, 48});
    EXPECT_TRUE(near(shot.dominant(badge.x0, badge.y0, badge.x1, badge.y1), accent, 6));
    // The arrow at the pointer, with the pressed ring around it.
    const Pixels arrow = pixelsOf({501, 606, 504, 612});
    EXPECT_TRUE(near(shot.dominant(arrow.x0, arrow.y0, arrow.x1, arrow.y1), rgbOf(palette.text), 30));
    const Pixels ring = pixelsOf({500 - 12 * 1.4f, 600, 500 - 12 * 1.4f + 1, 601});
    EXPECT_TRUE(near(shot.at(ring.x0, ring.y0), accent, 60));

    // Released: the box ends.
    demo.pressed = false;
    frame(&demo);
    EXPECT_FALSE(m_state.demoDragging);
    // A chord without a shown shortcut gets no badge.
    demo.chord = "hotkeys.watch";
    shot = frame(&demo);
    EXPECT_FALSE(near(shot.dominant(badge.x0, badge.y0, badge.x1, badge.y1), accent, 6));
}

// Page tokens placed from the text: a surface not found after the previous token is left out
// and the search goes on from the same place; a box word is traced to the first line holding it.
TEST_F(TourScreenShot, PageTokensAndBoxWordsOfAnOwnSet) {
    Tour::MockSet set = *m_set;
    set.page = {{"本を読む本", {{"本", "hon"}, {"ない", "nai"}, {"を", "wo"}, {"本", "hon2"}}},
                {"本だ", {{"本", "other"}}}};
    m_set = &set;
    show("page.popups", false);
    ASSERT_EQ(m_geometry.words.size(), 4u);
    EXPECT_EQ(m_geometry.words[3].wordId, "other");
    EXPECT_EQ(m_geometry.words[0].wordId, "hon");
    EXPECT_EQ(m_geometry.words[1].wordId, "wo");
    EXPECT_EQ(m_geometry.words[2].wordId, "hon2");
    EXPECT_GT(m_geometry.words[2].rect.x0, m_geometry.words[1].rect.x1);
    // The last 本 of the first line and the 本 of the second both open the first line's word.
    pointAt(centre(m_geometry.words[2].rect));
    EXPECT_TRUE(acted(Tour::Event::WordPointed, "hon"));
    m_acts.clear();
    const CanvasRect second = m_geometry.textRects.at(1);
    pointAt({second.x0 + 20, (second.y0 + second.y1) / 2});
    EXPECT_TRUE(acted(Tour::Event::WordPointed, "hon"));
    EXPECT_FALSE(acted(Tour::Event::WordPointed, "other"));
    m_set = Tour::mockSet();
}

// A small tour window: the strip, card and panel texts never go below 9 pixels.
TEST_F(TourScreenShot, SmallCanvas) {
    const Tour::Canvas small{ImVec2(10, 10), 0.3f};
    Tour::ScreenDrawState state;
    Tour::SceneGeometry geometry;
    float stripFont = 0, cardFont = 0;
    for (const char* scene : {"video.following", "page.card:nihon", "desktop.settings"}) {
        const Tour::PretendScreen screen = Tour::PretendScreen::fromScene(scene, false);
        drawOnCanvas(screen, small, geometry, state);
        if (std::string(scene) == "video.following") {
            ASSERT_TRUE(geometry.named.count("strip"));
            stripFont = geometry.named.at("strip").y1 - geometry.named.at("strip").y0;
        }
        if (std::string(scene) == "page.card:nihon") {
            ASSERT_TRUE(geometry.named.count("tab.word"));
            cardFont = geometry.named.at("tab.word").y1 - geometry.named.at("tab.word").y0;
        }
        if (std::string(scene) == "desktop.settings") {
            EXPECT_TRUE(geometry.named.count("settings.theme"));
        }
    }
    // In canvas units a 9-pixel line at scale 0.3 is 30 units high; at the unclamped sizes
    // (22 x 0.3 and 16 x 0.3 pixels) it would be far lower.
    EXPECT_GE(stripFont * small.scale, 9.0f);
    EXPECT_GE(cardFont * small.scale, 9.0f);
}

// Without a mock set nothing is drawn or recorded; a card of a word the set lacks is not drawn.
TEST_F(TourScreenShot, NoMockSetAndUnknownCardWord) {
    m_screen = Tour::PretendScreen::fromScene("page.armed", true);
    const Tour::MockSet* shipped = m_set;
    Tour::ScreenContext c = context();
    c.mockSet = nullptr;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    ImGui::Begin("tour", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    const ImVec2 before = ImGui::GetCursorScreenPos();
    const int vertices = ImGui::GetWindowDrawList()->VtxBuffer.Size;
    EXPECT_TRUE(Tour::drawScreen(m_screen, kCanvas, c, m_geometry, m_state).empty());
    EXPECT_EQ(ImGui::GetCursorScreenPos().y, before.y) << "no canvas item";
    EXPECT_EQ(ImGui::GetWindowDrawList()->VtxBuffer.Size, vertices) << "nothing drawn";
    ImGui::End();
    ImGui::Render();
    EXPECT_FALSE(m_geometry.drawn);

    m_set = shipped;
    show("page.card:nobody", false);
    EXPECT_TRUE(m_screen.boxesShown);
    EXPECT_FALSE(m_geometry.named.count("tab.word"));
    EXPECT_FALSE(m_geometry.named.count("pitch"));
}

// The word boxes lay their words out again when the canvas is drawn at another scale (the tour
// window was resized), so the words keep filling their boxes.
TEST_F(TourScreenShot, WordBoxesFollowTheCanvasScale) {
    const Tour::PretendScreen screen = Tour::PretendScreen::fromScene("page.popups", false);
    Tour::ScreenDrawState state;
    Tour::SceneGeometry geometry;
    const auto fontAt = [&](float scale) {
        drawOnCanvas(screen, Tour::Canvas{ImVec2(10, 10), scale}, geometry, state);
        EXPECT_FALSE(state.boxes.caches.empty());
        return state.boxes.caches.empty() || !state.boxes.caches[0].layout ? 0.0f
                                                                             : state.boxes.caches[0].layout->fontSize;
    };
    const float full = fontAt(1.0f);
    const float half = fontAt(0.5f);
    EXPECT_NEAR(full, 42, 4);
    EXPECT_NEAR(half, full / 2, 3);
    EXPECT_NEAR(fontAt(1.0f), full, 0.01);
}

} // namespace
