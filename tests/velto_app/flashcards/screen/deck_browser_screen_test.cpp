// The deck browser on a real X display against an AnkiConnect of our own: a word saved through
// the save action lands in its deck on the server; the browser lists the decks, a click checks
// the deck, Preview card brings the saved note in and its window draws the word; a note with
// ruby draws its annotation above its base. Clicks go through XTest, pixels are read back.
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/anki_connect_server.h"
#include "support/gl_read_back.h"
#include "support/screen_reading.h"
#include "support/temp_dirs.h"
#include "velto_app/flashcards/anki_deck_window.h"
#include "velto_app/app/app_state.h"
#include "velto_app/flashcards/anki_deck_layout.h"
#include "velto_app/flashcards/flashcards.h"
#include "velto_app/app/ui_fonts.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/app/window.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"

// Last: X11's macros (None, Status, Bool) must not meet the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "support/private_x_server.h"

namespace {

using namespace std::chrono_literals;
using TestSupport::AnkiConnectServer;

struct Shot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba; // top-down
    void pixel(int x, int y, int& r, int& g, int& b) const {
        const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        r = p[0], g = p[1], b = p[2];
    }
    void savePpm(const std::string& path) const {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return;
        std::fprintf(f, "P6\n%d %d\n255\n", width, height);
        for (size_t i = 0; i < rgba.size(); i += 4) std::fwrite(&rgba[i], 1, 3, f);
        std::fclose(f);
    }
};

class DeckBrowserScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // An X server of this process's own: the clicks and the pointer never meet other tests.
        std::string why;
        if (!TestSupport::startPrivateXServer(why, "1280x1024x24")) GTEST_SKIP() << why;
        glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_X11);
        ASSERT_TRUE(glfwInit()) << "no X display";
        m_x = XOpenDisplay(nullptr);
        ASSERT_NE(m_x, nullptr);
        m_folder = TestSupport::tempDir("deck-browser");
        Settings::setDatabasePathOverrides((m_folder / "db" / "corpus.db3").string(), "");
        auto& s = Settings::SettingsManager::get();
        s.setString("anki.connect.url", m_anki.url());
        s.setInt("anki.connect.timeout_ms", 3000);
        s.setString("anki.save.deck", "Veltoscope::Verbs");
        s.setString("anki.save.model", "Japanese");
        m_anki.addModel("Japanese", {"Expression", "Meaning", "Reading"});
        VeltoUI::Text::initFrom("en", {}, false);

        setProgramWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        overlayWindow = glfwCreateWindow(700, 520, "Veltoscope deck browser test", nullptr, nullptr);
        ASSERT_NE(overlayWindow, nullptr);
        glfwMakeContextCurrent(overlayWindow);
        ImGui::CreateContext();
        ImGui_ImplOpenGL3_Init("#version 330");
        applyVeltoTheme(VeltoThemeMode::Light);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        if (ImFont* font = VeltoUI::UiFonts::load(io.Fonts, 21.0f, false)) font->Scale = 2.0f;
        ImGui_ImplGlfw_InitForOpenGL(overlayWindow, true);
        veltoCurrentMode = 7;
    }
    void TearDown() override {
        // Leave as a user does, so the next test meets a fresh browser.
        if (overlayWindow && veltoCurrentMode == 7) {
            frame();
            click(AnkiDeckWindow::lastLayout().close);
        }
        VeltoUI::Flashcards::shutdown();
        if (ImGui::GetCurrentContext()) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplGlfw_Shutdown();
            ImGui::DestroyContext();
        }
        if (overlayWindow) glfwDestroyWindow(overlayWindow);
        overlayWindow = nullptr;
        if (m_x) XCloseDisplay(m_x);
        glfwTerminate();
    }

    // One pass of the main loop in mode 7; the frame's pixels.
    Shot frame() {
        glfwPollEvents();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        if (veltoCurrentMode == 7) drawVelto_ankiDeckWindow();
        ImGui::Render();
        Shot shot;
        shot.rgba = TestSupport::drawAndReadBack(overlayWindow, shot.width, shot.height);
        glfwSwapBuffers(overlayWindow);
        return shot;
    }
    bool framesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            frame();
            if (done()) return true;
            std::this_thread::sleep_for(15ms);
        }
        return false;
    }
    // A left click through the X server at the middle of a rectangle of the main window.
    void click(const AnkiDeckWindow::Rect& r) {
        int wx = 0, wy = 0;
        glfwGetWindowPos(overlayWindow, &wx, &wy);
        const int x = wx + static_cast<int>((r.x0 + r.x1) / 2), y = wy + static_cast<int>((r.y0 + r.y1) / 2);
        // Each step goes on once the frames have seen the one before: how many frames that
        // takes is up to the server and the scheduler.
        XTestFakeMotionEvent(m_x, -1, x, y, CurrentTime);
        XSync(m_x, False);
        EXPECT_TRUE(framesUntil([&] {
            const ImVec2 p = ImGui::GetIO().MousePos;
            return std::abs(p.x - static_cast<float>(x - wx)) < 1.5f && std::abs(p.y - static_cast<float>(y - wy)) < 1.5f;
        })) << "the pointer did not reach " << x << "," << y;
        XTestFakeButtonEvent(m_x, 1, True, CurrentTime);
        XSync(m_x, False);
        EXPECT_TRUE(framesUntil([] { return ImGui::GetIO().MouseDown[0]; })) << "the press did not arrive";
        XTestFakeButtonEvent(m_x, 1, False, CurrentTime);
        XSync(m_x, False);
        EXPECT_TRUE(framesUntil([] { return !ImGui::GetIO().MouseDown[0]; })) << "the release did not arrive";
    }
    int rowOf(const std::string& deck) const {
        const auto& rows = AnkiDeckWindow::lastLayout().rows;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == deck) return static_cast<int>(i);
        return -1;
    }
    // The wheel over the deck table until the deck's row is in view; its check box.
    AnkiDeckWindow::Rect reveal(const std::string& deck) {
        int wx = 0, wy = 0;
        glfwGetWindowPos(overlayWindow, &wx, &wy);
        for (int turn = 0; turn < 20; ++turn) {
            frame();
            const auto& layout = AnkiDeckWindow::lastLayout();
            const int row = rowOf(deck);
            if (row < 0) return {};
            const AnkiDeckWindow::Rect box = layout.rows[static_cast<size_t>(row)].checkBox;
            if (box.y0 >= layout.table.y0 && box.y1 <= layout.table.y1) return box;
            XTestFakeMotionEvent(m_x, -1, wx + static_cast<int>((layout.table.x0 + layout.table.x1) / 2),
                                 wy + static_cast<int>((layout.table.y0 + layout.table.y1) / 2), CurrentTime);
            const unsigned wheel = box.y1 > layout.table.y1 ? 5 : 4; // down or up
            XTestFakeButtonEvent(m_x, wheel, True, CurrentTime);
            XTestFakeButtonEvent(m_x, wheel, False, CurrentTime);
            XSync(m_x, False);
            // The notch has been taken in once the table's rows moved.
            const float before = layout.rows[static_cast<size_t>(row)].checkBox.y0;
            framesUntil([&] {
                const auto& now = AnkiDeckWindow::lastLayout();
                const int at = rowOf(deck);
                return at >= 0 && now.rows[static_cast<size_t>(at)].checkBox.y0 != before;
            });
        }
        return {};
    }
    // The preview of the checked deck, from a press of Preview card to its window.
    void preview(const std::string& deck) {
        ASSERT_TRUE(framesUntil([&] { return rowOf(deck) >= 0; })) << deck;
        const AnkiDeckWindow::Rect box = reveal(deck);
        ASSERT_FALSE(box.empty()) << deck << " cannot be scrolled into view";
        click(box);
        ASSERT_TRUE(framesUntil([] { return AnkiDeckWindow::lastLayout().previewEnabled; }));
        click(AnkiDeckWindow::lastLayout().preview);
        ASSERT_TRUE(framesUntil([] { return AnkiDeckWindow::lastLayout().previewShown; }));
        for (int i = 0; i < 5; ++i) frame(); // the window settles at its place
    }

    AnkiConnectServer m_anki;
    Display* m_x = nullptr;
    std::filesystem::path m_folder;
};

// The lines the program's own recogniser reads in a part of the shot.
std::vector<std::string> read(const Shot& shot, const AnkiDeckWindow::Rect& r) {
    return TestSupport::readLines(shot.width, shot.height, static_cast<int>(r.x0), static_cast<int>(r.y0),
                                  static_cast<int>(r.x1), static_cast<int>(r.y1), 8,
                                  [&](int x, int y, int& red, int& green, int& blue) { shot.pixel(x, y, red, green, blue); });
}

using TestSupport::joined;

TEST_F(DeckBrowserScreen, SavedNoteIsListedPreviewedAndDrawnWithRuby) {
    m_anki.addExistingNote("Grammar", "Basic", {{"Front", "<ruby>漢字<rt>かんじ</rt></ruby>"}, {"Back", "<b>kanji</b>"}});
    // The learner saves 食べる from its card.
    VeltoUI::Flashcards::CardSaveState card;
    card.show("食べる");
    ASSERT_TRUE(card.press({"食べる", "たべる", "to eat"}));
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (card.running() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    card.poll();
    EXPECT_EQ(card.message(), "Saved 食べる to the Anki deck \"Veltoscope::Verbs\".");
    EXPECT_TRUE(card.saved());
    ASSERT_EQ(m_anki.notes().size(), 2u);
    const auto saved = m_anki.notes()[1];
    EXPECT_EQ(saved.deck, "Veltoscope::Verbs");
    EXPECT_EQ(saved.fields, (std::vector<std::pair<std::string, std::string>>{
                                {"Expression", "食べる"}, {"Meaning", "to eat"}, {"Reading", "たべる"}}));

    // The deck browser lists every deck; the saved word's deck is previewed.
    ASSERT_TRUE(framesUntil([&] { return AnkiDeckWindow::lastLayout().rows.size() == 4; }));
    EXPECT_GE(rowOf("Default"), 0);
    EXPECT_GE(rowOf("Grammar"), 0);
    EXPECT_GE(rowOf("Veltoscope"), 0);
    preview("Veltoscope::Verbs");
    const auto actions = m_anki.actions();
    EXPECT_NE(std::find(actions.begin(), actions.end(), "findCards deck:\"Veltoscope::Verbs\""), actions.end());
    Shot shot = frame();
    shot.savePpm((m_folder / "preview-word.ppm").string());
    const AnkiDeckWindow::Rect word = AnkiDeckWindow::lastLayout().previewSurface;
    ASSERT_FALSE(word.empty());
    EXPECT_NE(joined(read(shot, word)).find("食べる"), std::string::npos) << joined(read(shot, word));

    // Close the preview; the other deck's note has ruby.
    for (int turn = 0; turn < 10; ++turn) { // the wheel brings the window's Close button into view
        const auto& layout = AnkiDeckWindow::lastLayout();
        if (layout.previewClose.y1 <= layout.previewWindow.y1) break;
        int wx = 0, wy = 0;
        glfwGetWindowPos(overlayWindow, &wx, &wy);
        XTestFakeMotionEvent(m_x, -1, wx + static_cast<int>((layout.previewWindow.x0 + layout.previewWindow.x1) / 2),
                             wy + static_cast<int>((layout.previewWindow.y0 + layout.previewWindow.y1) / 2), CurrentTime);
        XTestFakeButtonEvent(m_x, 5, True, CurrentTime);
        XTestFakeButtonEvent(m_x, 5, False, CurrentTime);
        XFlush(m_x);
        for (int i = 0; i < 3; ++i) frame();
    }
    click(AnkiDeckWindow::lastLayout().previewClose);
    ASSERT_TRUE(framesUntil([] { return !AnkiDeckWindow::lastLayout().previewShown; }));
    click(reveal("Veltoscope::Verbs")); // unchecked again
    preview("Grammar");
    shot = frame();
    shot.savePpm((m_folder / "preview-ruby.ppm").string());
    const AnkiDeckWindow::Rect field = AnkiDeckWindow::lastLayout().previewSurface;
    EXPECT_NE(joined(read(shot, field)).find("漢字"), std::string::npos) << joined(read(shot, field));
    // The annotation stands above its base, within the base's width.
    TestSupport::expectRubyAboveItsBase(shot.width, shot.height, static_cast<int>(field.x0), static_cast<int>(field.y0),
                                        static_cast<int>(field.x1), static_cast<int>(field.y1),
                                        [&](int x, int y, int& r, int& g, int& b) { shot.pixel(x, y, r, g, b); });
}

TEST_F(DeckBrowserScreen, StatusLineAndItsGlyph) {
    ASSERT_TRUE(framesUntil([] { return !AnkiDeckWindow::lastLayout().status.empty(); }));
    EXPECT_EQ(AnkiDeckWindow::lastLayout().status, "1 deck");
    EXPECT_FALSE(AnkiDeckWindow::lastLayout().statusError);
    // Anki answers but the deck list fails: an error, whatever the connection says.
    m_anki.failAction("deckNames", "collection is not available");
    click(AnkiDeckWindow::lastLayout().refresh);
    ASSERT_TRUE(framesUntil([] { return AnkiDeckWindow::lastLayout().rows.empty(); }));
    EXPECT_EQ(AnkiDeckWindow::lastLayout().status, "Could not get the decks. Start Anki, then press Refresh.");
    EXPECT_TRUE(AnkiDeckWindow::lastLayout().statusError);
    // Close, then back with nobody answering: not connected, no table.
    m_anki.stop();
    click(AnkiDeckWindow::lastLayout().close);
    EXPECT_EQ(veltoCurrentMode.load(), 0);
    veltoCurrentMode = 7;
    ASSERT_TRUE(framesUntil([] { return !AnkiDeckWindow::lastLayout().status.empty(); }));
    EXPECT_EQ(AnkiDeckWindow::lastLayout().status, "Not connected. Start Anki with the AnkiConnect add-on.");
    EXPECT_TRUE(AnkiDeckWindow::lastLayout().statusError);
    EXPECT_TRUE(AnkiDeckWindow::lastLayout().rows.empty());
    click(AnkiDeckWindow::lastLayout().close);
}

TEST_F(DeckBrowserScreen, CloseDuringALoadLeavesNoOldResultBehind) {
    m_anki.addExistingNote("Slow", "Basic", {{"Front", "遅い"}, {"Back", "slow"}});
    // Anki holds the preview's cards until the test lets go of them.
    m_anki.delayAction("findCards", 120s);
    ASSERT_TRUE(framesUntil([&] { return rowOf("Slow") >= 0; }));
    click(reveal("Slow"));
    ASSERT_TRUE(framesUntil([] { return AnkiDeckWindow::lastLayout().previewEnabled; }));
    click(AnkiDeckWindow::lastLayout().preview);
    EXPECT_TRUE(AnkiDeckWindow::previewLoading());
    // The request is in Anki's hands.
    ASSERT_TRUE(framesUntil([&] {
        const auto asked = m_anki.actions();
        return std::any_of(asked.begin(), asked.end(), [](const std::string& a) { return a.rfind("findCards", 0) == 0; });
    }));
    click(AnkiDeckWindow::lastLayout().close);
    EXPECT_EQ(veltoCurrentMode.load(), 0);
    EXPECT_FALSE(AnkiDeckWindow::previewLoading());
    // Back in the browser: a new connection, nothing loading, and no preview when Anki answers
    // the old request now.
    veltoCurrentMode = 7;
    frame();
    m_anki.delayAction("findCards", 0ms);
    EXPECT_TRUE(framesUntil([&] { return m_anki.answered("findCards") > 0; }));
    const auto until = std::chrono::steady_clock::now() + 2500ms;
    while (std::chrono::steady_clock::now() < until) {
        frame();
        EXPECT_FALSE(AnkiDeckWindow::lastLayout().previewShown);
        EXPECT_FALSE(AnkiDeckWindow::previewLoading());
    }
    // A new preview of the deck works.
    preview("Slow");
    EXPECT_TRUE(AnkiDeckWindow::lastLayout().previewShown);
}

} // namespace
