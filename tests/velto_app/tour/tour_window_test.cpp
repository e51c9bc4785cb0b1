// The tour window frame by frame, in a real GLFW window on a private display with a Dear ImGui
// context whose input and clock the test drives: the window's size and placement, the header's
// buttons and keys, the learner's shortcuts as this Dear ImGui version reports them (also with
// the macOS behaviour), the close button, a window too small for the pretend screen, and a
// chapter that ends inside a frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <fstream>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <spdlog/sinks/ostream_sink.h>

#include "brisktrace/brisktrace.h"
#include "support/imgui_textures.h"
#include "support/temp_dirs.h"
#include "velto_app/app/app_fonts.h"
#include "velto_app/app/app_state.h"
#include "velto_app/app/window.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/tour/tour_record.h"
#include "velto_app/tour/tour_session.h"
#include "velto_app/tour/tour_window.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"

// Last: X11's macros clash with names above.
#include "support/private_x_server.h"
#undef Status
#undef None

namespace {

namespace fs = std::filesystem;
using namespace Tour;

// One hidden GLFW window with an OpenGL context, made the program's main window, and one
// Dear ImGui context over the bundled fonts, for the whole test program.
struct TestDisplay {
    bool ok = false;
    std::string why;
    ImGuiContext* context = nullptr;
    std::shared_ptr<std::ostringstream> log = std::make_shared<std::ostringstream>();

    TestDisplay() {
        // The window logs where it put its buttons and the pretend screen's places.
        brisktrace::Config config;
        config.customSinks.push_back(std::make_shared<spdlog::sinks::ostream_sink_mt>(*log));
        brisktrace::detail::init_checked(config, 200);
        brisktrace::enable(brisktrace::Level::Debug);
        if (!TestSupport::startPrivateXServer(why)) return;
        if (!glfwInit()) {
            why = "GLFW did not start";
            return;
        }
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        overlayWindow = glfwCreateWindow(200, 150, "main", nullptr, nullptr);
        if (overlayWindow == nullptr) {
            why = "no OpenGL 3.3 context on this display";
            return;
        }
        glfwMakeContextCurrent(overlayWindow);
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
        // Every event of a test frame counts in that frame (presses together are together).
        io.ConfigInputTrickleEventQueue = false;
        VeltoUI::Fonts::addBundled(io.Fonts, 20.0f, VeltoUI::Fonts::FontSetup());
        ok = true;
    }
};

TestDisplay& display() {
    static TestDisplay d;
    return d;
}

std::string logText() {
    brisktrace::wait_idle();
    brisktrace::flush();
    return display().log->str();
}

struct Input {
    ImVec2 mouse{-1000, -1000};
    bool down = false;
    std::vector<ImGuiKey> keys;   // pressed in this frame, released before the next
};

class TourWindow : public ::testing::Test {
public:
    void SetUp() override {
        if (!display().ok) GTEST_SKIP() << display().why;
        ImGui::SetCurrentContext(display().context);
        m_dir = TestSupport::tempDir("tour-window");
        fs::create_directories(m_dir / "db");
        Settings::setDatabasePathOverrides((m_dir / "db/corpus.db3").string(), (m_dir / "db/userdict.db3").string());
        settings().reloadFromFile((m_dir / "config.yml").string(), true);
        ImGui::GetIO().ConfigMacOSXBehaviors = false;
        glfwSetWindowSizeLimits(overlayWindow, GLFW_DONT_CARE, GLFW_DONT_CARE, GLFW_DONT_CARE, GLFW_DONT_CARE);
        glfwSetWindowSize(overlayWindow, 200, 150);
        veltoCurrentMode = 0;
    }
    void TearDown() override {
        if (Window::open()) Window::leave("");
        veltoCurrentMode = 0;
    }

    static Settings::SettingsManager& settings() { return Settings::SettingsManager::get(); }

    // One pass of the main loop in the tour's mode, `seconds` of the ImGui clock after the last.
    void frame(const Input& in = {}, float seconds = 1.0f / 60.0f) {
        ImGuiIO& io = ImGui::GetIO();
        int w = 0, h = 0;
        glfwGetWindowSize(overlayWindow, &w, &h);
        io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
        io.DeltaTime = seconds;
        io.AddMousePosEvent(in.mouse.x, in.mouse.y);
        io.AddMouseButtonEvent(0, in.down);
        for (ImGuiKey k : in.keys) io.AddKeyEvent(k, true);
        ImGui::NewFrame();
        if (veltoCurrentMode.load() == 13) Window::draw();
        // Whatever the frame did, the tour's ImGui window was ended.
        EXPECT_EQ(ImGui::GetCurrentContext()->CurrentWindowStack.Size, 1);
        ImGui::Render();
        TestSupport::acknowledgeTextures();
        for (auto it = in.keys.rbegin(); it != in.keys.rend(); ++it) io.AddKeyEvent(*it, false);
    }

    // The last place logged for a name ("Tour: <name> at x0,y0 to x1,y1") after the log offset.
    static ImVec4 place(const std::string& name, std::size_t from) {
        const std::string log = logText();
        const std::regex line("Tour: " + name + " at (-?\\d+),(-?\\d+) to (-?\\d+),(-?\\d+)");
        ImVec4 r(-1, -1, -1, -1);
        const auto begin = log.begin() + static_cast<long>(std::min(from, log.size()));
        for (auto it = std::sregex_iterator(begin, log.end(), line); it != std::sregex_iterator(); ++it)
            r = ImVec4(std::stof((*it)[1]), std::stof((*it)[2]), std::stof((*it)[3]), std::stof((*it)[4]));
        return r;
    }
    static std::size_t logSize() { return logText().size(); }
    static bool shownSince(const std::string& name, std::size_t from) { return place(name, from).z >= 0; }

    // A click on a place the window logged since `from` (two frames: press and release).
    void click(const std::string& name, std::size_t from, const std::vector<ImGuiKey>& keys = {}) {
        const ImVec4 r = place(name, from);
        ASSERT_GE(r.z, 0) << name << "\n" << logText().substr(from);
        const ImVec2 at((r.x + r.z) / 2, (r.y + r.w) / 2);
        frame({at, false});
        frame({at, true});
        frame({at, false, keys});   // a button acts on the release
    }

    std::vector<StepRecord> records() const {
        std::vector<StepRecord> out;
        std::ifstream in(m_dir / "db/tour_record.txt", std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            auto r = parseRecord(line);
            EXPECT_TRUE(r.has_value()) << line;
            if (r) out.push_back(*r);
        }
        return out;
    }

    void startAt(ChapterId chapter, const std::string& stored) {
        settings().setString(std::string("tour.") + chapterKey(chapter), stored);
        Window::start(chapter);
        ASSERT_TRUE(Window::open());
        frame();
    }

    fs::path m_dir;
};

TEST_F(TourWindow, TheWindowTakesTheSavedSizeNoSmallerThanItsLeast) {
    const struct {
        int savedWidth, savedHeight;   // 0: not saved
        int width, height;
    } cases[] = {{0, 0, 960, 640}, {300, 200, 420, 300}, {1000, 700, 1000, 700}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.savedWidth) + "x" + std::to_string(c.savedHeight));
        settings().remove("ui.tour.width");
        settings().remove("ui.tour.height");
        if (c.savedWidth) {
            settings().setInt("ui.tour.width", c.savedWidth);
            settings().setInt("ui.tour.height", c.savedHeight);
        }
        startAt(ChapterId::Reading, "not_started");
        int w = 0, h = 0;
        glfwGetWindowSize(overlayWindow, &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_TRUE(glfwGetWindowAttrib(overlayWindow, GLFW_VISIBLE));
        EXPECT_TRUE(glfwGetWindowAttrib(overlayWindow, GLFW_DECORATED));
        Window::leave("");
    }
}

TEST_F(TourWindow, AResizeIsSavedOnceTheMouseButtonIsUp) {
    startAt(ChapterId::Reading, "not_started");
    glfwSetWindowSize(overlayWindow, 800, 520);
    const ImVec2 inside(5, 300);
    frame({inside, true});
    frame({inside, true});
    EXPECT_FALSE(settings().has("ui.tour.width")) << "not while the button is down";
    frame({inside, false});
    EXPECT_EQ(settings().getInt("ui.tour.width", 0), 800);
    EXPECT_EQ(settings().getInt("ui.tour.height", 0), 520);
}

TEST_F(TourWindow, NextEnterAndSkipAdvanceOneStepAtATime) {
    startAt(ChapterId::Reading, "not_started");
    std::size_t mark = logSize();
    frame();
    ASSERT_TRUE(shownSince("button next", 0));
    // Enter and Skip in one frame: the step moves on once.
    click("button skip", 0, {ImGuiKey_Enter});
    EXPECT_EQ(Window::snapshot().stepId, "reading.shortcut");
    // A step that waits for the learner has no Next, and Enter does nothing; Skip moves on.
    mark = logSize();
    frame();
    frame();
    EXPECT_FALSE(shownSince("button next", mark));
    frame({{-1000, -1000}, false, {ImGuiKey_Enter}});
    EXPECT_EQ(Window::snapshot().stepId, "reading.shortcut");
    click("button skip", mark);
    EXPECT_EQ(Window::snapshot().stepId, "reading.draw");
    const auto r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].step, "reading.welcome");
    EXPECT_EQ(r[0].outcome, Outcome::CompletedNext);
    EXPECT_EQ(r[1].step, "reading.shortcut");
    EXPECT_EQ(r[1].outcome, Outcome::Skipped);
}

TEST_F(TourWindow, LeaveAndTheCloseButtonEndTheTourWithTheirReasons) {
    const struct {
        const char* what;
        std::function<void(TourWindow&)> act;
        const char* detail;
    } ways[] = {
        {"the Leave button", [](TourWindow& t) { t.click("button leave", 0); }, ""},
        {"the window's close button",
         [](TourWindow& t) {
             glfwSetWindowShouldClose(overlayWindow, GLFW_TRUE);
             t.frame();
         },
         "closed"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        fs::remove(m_dir / "db/tour_record.txt");
        startAt(ChapterId::Card, "in_progress:2");
        frame();
        way.act(*this);
        EXPECT_FALSE(Window::open());
        EXPECT_EQ(veltoCurrentMode.load(), 0);
        EXPECT_FALSE(glfwWindowShouldClose(overlayWindow));
        const auto r = records();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].step, "card.kanji");
        EXPECT_EQ(r[0].outcome, Outcome::Left);
        EXPECT_EQ(r[0].detail, way.detail);
        EXPECT_EQ(settings().getString("tour.card", ""), "in_progress:2");
    }
}

TEST_F(TourWindow, StartOverIsOfferedOnlyForAChapterResumedPastItsStart) {
    startAt(ChapterId::Reading, "in_progress:0");
    frame();
    EXPECT_FALSE(Window::snapshot().startOverOffered);
    Window::leave("");
    fs::remove(m_dir / "db/tour_record.txt");
    const std::size_t mark = logSize();
    startAt(ChapterId::Reading, "in_progress:3");
    frame();
    EXPECT_TRUE(Window::snapshot().startOverOffered);
    click("button start_over", mark);
    const auto snap = Window::snapshot();
    EXPECT_EQ(snap.stepId, "reading.welcome");
    EXPECT_FALSE(snap.startOverOffered);
    EXPECT_EQ(settings().getString("tour.reading", ""), "in_progress:0");
    EXPECT_TRUE(records().empty()) << "starting over ends no step";
}

// The learner's own capture shortcut pressed while the tour window has the keyboard, as the
// GLFW back end reports keys to this Dear ImGui version: modifier flags and the key. With the
// macOS behaviour Dear ImGui itself swaps Ctrl and Cmd as the keys come in.
TEST_F(TourWindow, TheCaptureShortcutInTheWindowCompletesItsStep) {
    const ImGuiKey ctrl[] = {ImGuiMod_Ctrl, ImGuiKey_LeftCtrl};
    const ImGuiKey cmd[] = {ImGuiMod_Super, ImGuiKey_LeftSuper};
    const ImGuiKey alt[] = {ImGuiMod_Alt, ImGuiKey_LeftAlt};
    const ImGuiKey shift[] = {ImGuiMod_Shift, ImGuiKey_LeftShift};
    auto chord = [](std::initializer_list<const ImGuiKey*> mods, ImGuiKey key) {
        std::vector<ImGuiKey> keys;
        for (const ImGuiKey* m : mods) keys.insert(keys.end(), m, m + 2);
        keys.push_back(key);
        return keys;
    };
    const struct {
        const char* what;
        const char* setting;   // empty: never changed
        bool mac;
        std::vector<ImGuiKey> keys;
        bool completes;
    } cases[] = {
        {"the default shortcut", "", false, chord({ctrl, alt}, ImGuiKey_X), true},
        {"the default without Alt", "", false, chord({ctrl}, ImGuiKey_X), false},
        {"another key", "", false, chord({ctrl, alt}, ImGuiKey_Z), false},
        {"a changed shortcut", "Ctrl+Shift+F9", false, chord({ctrl, shift}, ImGuiKey_F9), true},
        {"the old one after a change", "Ctrl+Shift+F9", false, chord({ctrl, alt}, ImGuiKey_X), false},
        {"macOS: the Control key as written", "", true, chord({ctrl, alt}, ImGuiKey_X), true},
        {"macOS: Cmd is not Control", "", true, chord({cmd, alt}, ImGuiKey_X), false},
        {"macOS: Win is Cmd", "Win+F13", true, chord({cmd}, ImGuiKey_F13), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.setting) settings().setString("hotkeys.capture", c.setting);
        else settings().remove("hotkeys.capture");
        ImGui::GetIO().ConfigMacOSXBehaviors = c.mac;
        startAt(ChapterId::Reading, "in_progress:1");
        frame({{-1000, -1000}, false, c.keys});
        frame();
        EXPECT_EQ(Window::snapshot().stepId, c.completes ? "reading.draw" : "reading.shortcut");
        Window::leave("");
    }
}

// With too little room the pretend screen is not drawn, but the header and the shortcuts work.
TEST_F(TourWindow, ASmallWindowStillTakesTheShortcuts) {
    settings().setInt("ui.tour.width", 420);
    settings().setInt("ui.tour.height", 300);
    startAt(ChapterId::Reading, "in_progress:1");
    frame();
    EXPECT_FALSE(Window::snapshot().canvasShown);
    frame({{-1000, -1000}, false, {ImGuiMod_Ctrl, ImGuiKey_LeftCtrl, ImGuiMod_Alt, ImGuiKey_LeftAlt, ImGuiKey_X}});
    EXPECT_EQ(Window::snapshot().stepId, "reading.draw");
}

// The chapter's last step ends inside a frame: the frame goes on with the session it holds,
// ends its ImGui window, and the tour is closed with one line for the step.
TEST_F(TourWindow, AChapterThatEndsInsideAFrameClosesTheTour) {
    startAt(ChapterId::Reading, "in_progress:5");
    frame({{-1000, -1000}, false, {ImGuiKey_Enter}});
    EXPECT_FALSE(Window::open());
    EXPECT_EQ(veltoCurrentMode.load(), 0);
    frame();
    const auto r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].step, "reading.done");
    EXPECT_EQ(settings().getString("tour.reading", ""), "done");
}

// Each chapter's last step leads into the next chapter, in the same window; the last chapter's
// last step only finishes.
TEST_F(TourWindow, NextChapterAtAChaptersEndOpensTheNextChapter) {
    const struct {
        ChapterId chapter;
        const char* stored;
        const char* lastStep;
        const char* nextStep;   // nullptr: no next chapter
    } ends[] = {
        {ChapterId::Reading, "in_progress:5", "reading.done", "card.meanings"},
        {ChapterId::Card, "in_progress:6", "card.size", "watch.shortcut"},
        {ChapterId::Watch, "in_progress:4", "watch.done", "everything.tray"},
        {ChapterId::Everything, "in_progress:4", "everything.shortcuts", nullptr},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.lastStep);
        fs::remove(m_dir / "db/tour_record.txt");
        const std::size_t mark = logSize();
        startAt(e.chapter, e.stored);
        frame();
        ASSERT_EQ(Window::snapshot().stepId, e.lastStep);
        EXPECT_TRUE(shownSince("button next", mark)) << "Finish";
        if (e.nextStep == nullptr) {
            EXPECT_FALSE(shownSince("button next_chapter", mark));
            Window::leave("");
            continue;
        }
        click("button next_chapter", mark);
        ASSERT_TRUE(Window::open());
        EXPECT_EQ(Window::snapshot().stepId, e.nextStep);
        EXPECT_EQ(veltoCurrentMode.load(), 13);
        EXPECT_EQ(settings().getString(std::string("tour.") + chapterKey(e.chapter), ""), "done");
        const auto r = records();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].step, e.lastStep);
        EXPECT_EQ(r[0].outcome, Outcome::CompletedNext);
        Window::leave("");
    }
}

// Every step of every chapter, in both themes and both interface languages, at the window's
// default size: the counter, the caption and the buttons stand whole in the window (the log of
// drawn texts says none is cut or outside it).
TEST_F(TourWindow, EveryStepShowsItsTextsWhole) {
    const std::regex place(" at (-?\\d+),(-?\\d+) to (-?\\d+),(-?\\d+) in (\\d+)x(\\d+)(, cut)?");
    for (const char* language : {"en", "ru"})
        for (const VeltoThemeMode theme : {VeltoThemeMode::Light, VeltoThemeMode::Dark}) {
            SCOPED_TRACE(std::string(language) + (theme == VeltoThemeMode::Dark ? " dark" : " light"));
            VeltoUI::Text::initFrom(language, {}, false);
            veltoSetPalette(theme);
            int texts = 0;
            for (const ChapterId chapter : {ChapterId::Reading, ChapterId::Card, ChapterId::Watch, ChapterId::Everything}) {
                // The log from the action that showed the step on (a text is logged when it moves).
                std::size_t mark = logSize();
                startAt(chapter, "not_started");
                for (int guard = 0; guard < 12 && Window::open(); ++guard) {
                    const std::string step = Window::snapshot().stepId;
                    frame();
                    frame();
                    const std::string log = logText().substr(mark);
                    for (std::size_t at = log.find("Text: tour."); at != std::string::npos; at = log.find("Text: tour.", at + 1)) {
                        const std::string line = log.substr(at, log.find('\n', at) - at);
                        std::smatch m;
                        ASSERT_TRUE(std::regex_search(line, m, place)) << line;
                        ++texts;
                        const bool outside = std::stoi(m[1]) < 0 || std::stoi(m[2]) < 0 || std::stoi(m[3]) > std::stoi(m[5]) ||
                                             std::stoi(m[4]) > std::stoi(m[6]);
                        EXPECT_FALSE(m[7].matched || outside) << step << ": " << line;
                    }
                    const std::size_t next = logSize();
                    click("button skip", mark);
                    mark = next;
                }
                if (Window::open()) Window::leave("");
            }
            // A chapter's last step resumed in a narrow window: Start over, Next chapter, Finish,
            // Skip and Leave wrap onto a second line rather than run out of the window.
            settings().setInt("ui.tour.width", 640);
            for (const auto& [chapter, last] : {std::pair{ChapterId::Reading, 5}, std::pair{ChapterId::Card, 6}}) {
                const std::size_t mark = logSize();
                startAt(chapter, "in_progress:" + std::to_string(last));
                frame();
                frame();
                const std::string log = logText().substr(mark);
                ASSERT_NE(log.find("Tour: button start_over"), std::string::npos);
                for (std::size_t at = log.find("Text: tour."); at != std::string::npos; at = log.find("Text: tour.", at + 1)) {
                    const std::string line = log.substr(at, log.find('\n', at) - at);
                    std::smatch m;
                    ASSERT_TRUE(std::regex_search(line, m, place)) << line;
                    const bool outside = std::stoi(m[3]) > std::stoi(m[5]) || std::stoi(m[4]) > std::stoi(m[6]);
                    EXPECT_FALSE(m[7].matched || outside) << line;
                }
                Window::leave("");
            }
            settings().remove("ui.tour.width");
            EXPECT_GT(texts, 0);
        }
    veltoSetPalette(VeltoThemeMode::Light);
    VeltoUI::Text::resetForTests();
}

// Every step's demo plays on the pretend screen once the scene was drawn; what it emits changes
// the pretend screen only, so the step stays open, and the screen is its own again afterwards.
TEST_F(TourWindow, DemosChangeOnlyThePretendScreen) {
    using Snap = Window::Snapshot;
    const struct {
        ChapterId chapter;
        int index;
        const char* stepId;
        std::function<bool(const Snap&)> seenOnTheWay;   // something the demo's events did
    } demos[] = {
        {ChapterId::Reading, 1, "reading.shortcut", [](const Snap& s) { return s.pageArmed; }},
        {ChapterId::Reading, 2, "reading.draw", [](const Snap& s) { return s.boxesShown && !s.pageArmed; }},
        {ChapterId::Reading, 3, "reading.words", [](const Snap& s) { return s.cardOpen; }},
        {ChapterId::Card, 1, "card.pitch", nullptr},
        {ChapterId::Card, 2, "card.kanji", [](const Snap& s) { return s.cardPage == 1; }},
        {ChapterId::Card, 3, "card.strokes", nullptr},
        {ChapterId::Card, 4, "card.examples", [](const Snap& s) { return s.cardPage == 2; }},
        {ChapterId::Card, 5, "card.hear", nullptr},
        {ChapterId::Watch, 0, "watch.shortcut", nullptr},
        {ChapterId::Watch, 1, "watch.box", nullptr},
        {ChapterId::Watch, 3, "watch.point", nullptr},
        {ChapterId::Everything, 0, "everything.tray", nullptr},
        {ChapterId::Everything, 1, "everything.search", nullptr},
        {ChapterId::Everything, 2, "everything.settings", nullptr},
        {ChapterId::Everything, 3, "everything.theme", nullptr},
    };
    for (const auto& d : demos) {
        SCOPED_TRACE(d.stepId);
        fs::remove(m_dir / "db/tour_record.txt");
        startAt(d.chapter, "in_progress:" + std::to_string(d.index));
        const Snap first = Window::snapshot();
        ASSERT_EQ(first.stepId, d.stepId);
        EXPECT_TRUE(first.demoPlaying);
        bool seen = false;
        for (int i = 0; i < 60 && Window::snapshot().demoPlaying; ++i) {
            frame({}, 0.25f);
            seen = seen || (d.seenOnTheWay && d.seenOnTheWay(Window::snapshot()));
        }
        const Snap after = Window::snapshot();
        EXPECT_FALSE(after.demoPlaying) << "the demo ends";
        EXPECT_EQ(after.stepId, d.stepId) << "the step waits for the learner";
        if (d.seenOnTheWay) {
            EXPECT_TRUE(seen);
        }
        EXPECT_EQ(after.pageArmed, first.pageArmed) << "the step's own scene again";
        EXPECT_EQ(after.cardPage, first.cardPage);
        EXPECT_TRUE(records().empty()) << "no step ended";
        Window::leave("");
    }
}

// Show again plays the step's demo once more from the step's scene and counts the replay.
TEST_F(TourWindow, ShowAgainReplaysTheDemoAndCountsIt) {
    startAt(ChapterId::Card, "in_progress:2");
    for (int i = 0; i < 60 && Window::snapshot().demoPlaying; ++i) frame({}, 0.25f);
    ASSERT_FALSE(Window::snapshot().demoPlaying);
    // The places the window logged last are those of this step.
    const std::size_t mark = 0;
    click("button show_again", mark);
    EXPECT_EQ(Window::snapshot().cardPage, 0);
    EXPECT_TRUE(Window::snapshot().demoPlaying);
    bool kanjiShown = false;
    for (int i = 0; i < 60 && Window::snapshot().demoPlaying; ++i) {
        frame({}, 0.25f);
        kanjiShown = kanjiShown || Window::snapshot().cardPage == 1;
    }
    EXPECT_TRUE(kanjiShown);
    frame();
    click("button skip", mark);
    const auto r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].step, "card.kanji");
    EXPECT_EQ(r[0].outcome, Outcome::Skipped);
    EXPECT_EQ(r[0].demo, DemoSeen::Watched);
    EXPECT_EQ(r[0].replays, 1);
}

// The first step shows the pretend screen in the program's theme; a theme switched on the
// pretend settings stays for the later steps, and the program's own theme does not change.
TEST_F(TourWindow, ThePretendThemeStartsAsTheProgramsAndKeepsASwitch) {
    for (VeltoThemeMode mode : {VeltoThemeMode::Light, VeltoThemeMode::Dark}) {
        SCOPED_TRACE(veltoThemeName(mode));
        veltoSetPalette(mode);
        const bool dark = mode == VeltoThemeMode::Dark;
        startAt(ChapterId::Everything, "in_progress:3");
        EXPECT_EQ(Window::openSession()->screen.dark, dark);
        Window::learnerDid(Event::SettingsThemeSwitched, "");
        ASSERT_EQ(Window::snapshot().stepId, "everything.shortcuts");
        EXPECT_EQ(Window::openSession()->screen.dark, !dark);
        frame();
        EXPECT_EQ(veltoThemeMode(), mode);
        Window::leave("");
    }
    veltoSetPalette(VeltoThemeMode::Light);
}

// The pointer on a word of the pretend reading strip ends its step inside the frame that draws
// the strip: the frame goes on with the session it holds and ends its window; the chapter then
// ends with a step of its own, not at once.
TEST_F(TourWindow, AWordOfTheStripEndsItsStepInsideTheFrame) {
    startAt(ChapterId::Watch, "in_progress:3");
    const std::size_t mark = logSize();
    frame();
    const ImVec4 strip = place("target strip", mark);
    ASSERT_GE(strip.z, 0) << logText().substr(mark);
    bool moved = false;
    // Along the strip's first row until a word answers.
    for (float x = strip.x + 4; x < strip.z && !moved; x += 6) {
        frame({ImVec2(x, strip.y + (strip.w - strip.y) * 0.35f), false});
        moved = Window::snapshot().stepId != "watch.point";
    }
    ASSERT_TRUE(moved);
    EXPECT_TRUE(Window::open());
    EXPECT_EQ(Window::snapshot().stepId, "watch.done");
    EXPECT_EQ(veltoCurrentMode.load(), 13);
    frame();
    const auto r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].step, "watch.point");
    EXPECT_EQ(r[0].outcome, Outcome::Completed);
    EXPECT_EQ(settings().getString("tour.watch", ""), "in_progress:4");
    // Finish ends the chapter.
    click("button next", mark);
    EXPECT_FALSE(Window::open());
    EXPECT_EQ(settings().getString("tour.watch", ""), "done");
}

// The pretend video's subtitles move on every four seconds of the ImGui clock; the step that
// waits for the line to follow the video ends on the second change, with no act of the learner.
TEST_F(TourWindow, TheFollowedSubtitlesEndTheirStepOnTheSecondChange) {
    startAt(ChapterId::Watch, "in_progress:2");
    int firstChange = Window::openSession()->screen.subtitleChanges == 1 ? 0 : -1;
    int ended = -1;
    // Frames of a second and a half: the second change comes three frames (4.5 s) after the first.
    for (int i = 1; i <= 20 && ended < 0; ++i) {
        frame({}, 1.5f);
        if (Window::snapshot().stepId != "watch.follows") ended = i;
        else if (firstChange < 0 && Window::openSession()->screen.subtitleChanges == 1) firstChange = i;
    }
    ASSERT_GE(firstChange, 0);
    EXPECT_LE(firstChange, 3);
    EXPECT_EQ(ended - firstChange, 3);
    EXPECT_EQ(Window::snapshot().stepId, "watch.point");
    const auto r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].step, "watch.follows");
    EXPECT_EQ(r[0].outcome, Outcome::Completed);
}

} // namespace
