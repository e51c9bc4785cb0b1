// The guided tour as a user meets it: opened from the tray icon's menu, the reading chapter
// followed with the real keyboard and pointer on the pretend screen (the capture shortcut, a
// box dragged around the pretend line, a word box pointed at, the card), left half-way and
// opened again where it was left; a second start of the program brings the tour window back.
// Every ended step leaves one line in "tour_record.txt" beside the user database. A newcomer
// whose program is ready meets the tour by itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "program_helpers.h"

namespace {
using namespace ShellTest;
namespace fs = std::filesystem;

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool found() const { return x1 > x0 && y1 > y0; }
    int cx() const { return (x0 + x1) / 2; }
    int cy() const { return (y0 + y1) / 2; }
};

// The last place the tour logged for a name ("Tour: <name> at x0,y0 to x1,y1"), in window pixels,
// looked for after the log offset `from`.
Box place(const std::string& log, const std::string& name, std::size_t from = 0) {
    const std::regex line("Tour: " + name + " at (-?\\d+),(-?\\d+) to (-?\\d+),(-?\\d+)");
    Box box;
    const auto begin = log.begin() + static_cast<long>(std::min(from, log.size()));
    for (auto it = std::sregex_iterator(begin, log.end(), line); it != std::sregex_iterator(); ++it)
        box = {std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4])};
    return box;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return out;
        start = tab + 1;
    }
}

std::vector<std::vector<std::string>> recordLines(const Sandbox& box) {
    std::ifstream in(box.root() + "/home/.local/share/Veltoscope/db/tour_record.txt", std::ios::binary);
    std::vector<std::vector<std::string>> out;
    for (std::string line; std::getline(in, line);) out.push_back(fields(line));
    return out;
}

class GuidedTour : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why)) GTEST_SKIP() << why;
        if (system("command -v trayer >/dev/null 2>&1") != 0) GTEST_SKIP() << "trayer is not installed";
        ignoreXErrors();
        m_desktopOwned = std::make_unique<Desktop>();   // on the private display started above
        ASSERT_NE(desktop().display(), nullptr);
        m_trayer = std::make_unique<Background>(std::vector<std::string>{
            "trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "200", "--height", "32"});
        const Atom selection = XInternAtom(desktop().display(), "_NET_SYSTEM_TRAY_S0", False);
        ASSERT_TRUE(waitUntil([&] { return XGetSelectionOwner(desktop().display(), selection) != None; }))
            << "trayer did not take the tray selection";
    }
    void TearDown() override { m_trayer.reset(); }

    // The tray icon's menu (right button), its first entry ("Show me around") clicked.
    void openFromTray(const Sandbox& box) {
        const std::size_t before = box.log().size();
        Window icon = 0;
        // The program's icon in the tray host: a docked window named "Veltoscope ...".
        ASSERT_TRUE(waitUntil([&] { return (icon = dockedWindow(desktop(), "Veltoscope ")) != 0; }))
            << "the tray icon did not dock";
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(desktop().geometry(icon, x, y, w, h));
        desktop().move(x + w / 2, y + h / 2);
        XTestFakeButtonEvent(desktop().display(), 3, True, CurrentTime);
        XTestFakeButtonEvent(desktop().display(), 3, False, CurrentTime);
        XSync(desktop().display(), False);
        Window menu = 0;
        ASSERT_TRUE(waitUntil([&] { return (menu = desktop().findWindow("Veltoscope tray menu")) != 0; })) << box.log();
        // A click near the top of the menu lands on its first entry whatever the entries' height;
        // the menu window takes the click whether or not it has grabbed the pointer yet.
        ASSERT_TRUE(desktop().geometry(menu, x, y, w, h));
        desktop().click(x + w / 2, y + 12);
        ASSERT_TRUE(waitUntil([&] { return box.log().find("Show me around clicked", before) != std::string::npos; }))
            << box.log();
    }

    // The tour window's place on the screen.
    void findWindow(const Sandbox& box) {
        ASSERT_TRUE(waitUntil([&] { return (m_window = desktop().findWindow("Veltoscope tour")) != 0; })) << box.log();
        ASSERT_TRUE(waitUntil([&] { return desktop().geometry(m_window, m_x, m_y, m_w, m_h) && m_w >= 900; }))
            << m_w << "x" << m_h;
    }

    // Waits for the place of `name` logged after `from` and gives it in screen pixels.
    Box onScreen(const Sandbox& box, const std::string& name, std::size_t from) {
        Box b;
        EXPECT_TRUE(waitUntil([&] { return (b = place(box.log(), name, from)).found(); })) << name << "\n" << box.log();
        return {m_x + b.x0, m_y + b.y0, m_x + b.x1, m_y + b.y1};
    }

    void click(const Sandbox& box, const std::string& button, std::size_t from) {
        const Box b = onScreen(box, "button " + button, from);
        desktop().click(b.cx(), b.cy());
    }

    // Waits until the step is shown (after the log offset) and returns where its showing begins.
    std::size_t shown(const Sandbox& box, const std::string& step, std::size_t from) {
        std::size_t at = std::string::npos;
        EXPECT_TRUE(waitUntil([&] { return (at = box.log().find("Tour: showing step " + step, from)) != std::string::npos; }))
            << step << "\n" << box.log();
        return at == std::string::npos ? from : at;
    }

    // Rests the pointer at (x, y) on the pretend screen and waits until the program has drawn a
    // frame with it there: a press on the pretend screen counts from then on.
    void restOnPretendScreen(const Sandbox& box, int x, int y) {
        const std::string on = "Tour: pointer on the pretend screen", off = "Tour: pointer off the pretend screen";
        const std::string log = box.log();
        if (log.rfind(on) != std::string::npos && (log.rfind(off) == std::string::npos || log.rfind(off) < log.rfind(on))) {
            const std::size_t from = box.log().size();
            desktop().move(m_x + 8, m_y + 8);   // the header, off the pretend screen
            ASSERT_TRUE(waitUntil([&] { return box.log().find(off, from) != std::string::npos; })) << box.log();
        }
        const std::size_t from = box.log().size();
        desktop().move(x, y);
        ASSERT_TRUE(waitUntil([&] { return box.log().find(on, from) != std::string::npos; })) << box.log();
    }

    // A demo is watched to its end before the learner acts, as the caption invites.
    void demoOver(const Sandbox& box, const std::string& step, std::size_t from) {
        EXPECT_TRUE(waitUntil([&] { return box.log().find("Tour: demo of " + step + " over", from) != std::string::npos; },
                              std::chrono::seconds(30)))
            << box.log();
    }

    Desktop& desktop() { return *m_desktopOwned; }
    std::unique_ptr<Desktop> m_desktopOwned;
    std::unique_ptr<Background> m_trayer;
    Window m_window = 0;
    int m_x = 0, m_y = 0, m_w = 0, m_h = 0;
};

TEST_F(GuidedTour, TheReadingChapterFromTheTrayWithALeaveAndAResume) {
    Sandbox box;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    EXPECT_EQ(box.log().find("Tour: opening by itself"), std::string::npos) << "the tour was done before";

    openFromTray(box);
    ASSERT_TRUE(box.waitForLog("Tour: reading chapter, step 0")) << box.log();
    findWindow(box);

    // Welcome: Next.
    std::size_t mark = shown(box, "reading.welcome", 0);
    click(box, "next", mark);

    // The capture shortcut, pressed on the real keyboard.
    mark = shown(box, "reading.shortcut", mark);
    demoOver(box, "reading.shortcut", mark);
    desktop().keys({"Control_L", "Alt_L", "x"});

    // A box dragged around the pretend line of text.
    mark = shown(box, "reading.draw", mark);
    demoOver(box, "reading.draw", mark);
    const Box line = onScreen(box, "text 0", mark);
    restOnPretendScreen(box, line.x0 - 12, line.y0 - 12);
    desktop().drag(line.x0 - 12, line.y0 - 12, line.x1 + 12, line.y1 + 12);

    // The word boxes are up: the learner leaves here.
    mark = shown(box, "reading.words", mark);
    click(box, "leave", mark);
    ASSERT_TRUE(waitUntil([&] { return box.log().find("\tleft\t", mark) != std::string::npos; })) << box.log();
    EXPECT_TRUE(waitUntil([&] { return desktop().findWindow("Veltoscope tour") == 0; })) << "the window went away";

    // Opened again from the tray, the chapter resumes at the step left.
    const std::size_t again = box.log().size();
    openFromTray(box);
    ASSERT_TRUE(waitUntil([&] { return box.log().find("Tour: reading chapter, step 3", again) != std::string::npos; }))
        << box.log();
    findWindow(box);
    mark = shown(box, "reading.words", again);
    EXPECT_TRUE(onScreen(box, "button start_over", mark).found()) << "a resumed chapter offers Start over";

    // A second start of the program brings the tour window forward, even once it was hidden.
    XUnmapWindow(desktop().display(), m_window);
    XSync(desktop().display(), False);
    ASSERT_TRUE(waitUntil([&] { return desktop().findWindow("Veltoscope tour") == 0; }));
    std::string err;
    EXPECT_EQ(box.run({}, std::chrono::seconds(90), &err), 0) << err;
    ASSERT_TRUE(box.waitForLog("Command channel: activate")) << box.log();
    findWindow(box);

    // The pointer on a word of the pretend page's word boxes.
    demoOver(box, "reading.words", mark);
    const Box word = onScreen(box, "word nihon", mark);
    desktop().move(word.cx() - 3, word.cy());
    desktop().move(word.cx(), word.cy());

    // Its card, then the last step: Next twice ends the chapter.
    mark = shown(box, "reading.card", mark);
    EXPECT_TRUE(onScreen(box, "target tab.kanji", mark).found()) << "the pretend card is drawn";
    click(box, "next", mark);
    mark = shown(box, "reading.done", mark);
    click(box, "next", mark);
    ASSERT_TRUE(box.waitForLog("reading.done\tcompleted_next")) << box.log();
    EXPECT_TRUE(waitUntil([&] { return desktop().findWindow("Veltoscope tour") == 0; })) << "the tour closed";

    // One line per ended step, in order.
    const struct {
        const char* step;
        const char* outcome;
    } expected[] = {
        {"reading.welcome", "completed_next"}, {"reading.shortcut", "completed"}, {"reading.draw", "completed"},
        {"reading.words", "left"},             {"reading.words", "completed"},    {"reading.card", "completed_next"},
        {"reading.done", "completed_next"},
    };
    const auto lines = recordLines(box);
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(lines[i].size(), 8u);
        EXPECT_EQ(lines[i][1], "reading");
        EXPECT_EQ(lines[i][2], expected[i].step);
        EXPECT_EQ(lines[i][3], expected[i].outcome);
    }
    // The left line says why (the Leave button gives no reason); the demos were watched.
    EXPECT_EQ(lines[3][5], "");
    EXPECT_EQ(lines[1][6], "watched");
    EXPECT_EQ(lines[2][6], "watched");

    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    // The exit waits for a model load still under way (seconds on a busy machine, more in an
    // instrumented build): the limit only guards against a hang.
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
    std::ifstream config(box.configPath());
    const std::string text((std::istreambuf_iterator<char>(config)), {});
    EXPECT_NE(text.find("reading: done"), std::string::npos) << text;
}

// A newcomer whose program is ready (the dictionaries are in place) meets the tour by itself;
// Escape gives the screen back and the step is recorded as left for another screen.
TEST_F(GuidedTour, ANewcomerMeetsTheTourByItself) {
    Sandbox box;
    box.keepTourForNewcomer();
    const pid_t app = box.start();
    // A start on a busy machine may take a while: the limits only guard against a hang.
    ASSERT_TRUE(box.waitForLog("Entering main loop...", std::chrono::seconds(60))) << box.log();
    ASSERT_TRUE(box.waitForLog("Tour: opening by itself for a newcomer", std::chrono::seconds(60))) << box.log();
    ASSERT_TRUE(box.waitForLog("Tour: reading chapter, step 0")) << box.log();
    findWindow(box);
    ASSERT_TRUE(box.waitForLog("Tour: opened in")) << box.log();
    desktop().keys({"Escape"});
    ASSERT_TRUE(box.waitForLog("reading.welcome\tleft\t")) << box.log();
    const auto lines = recordLines(box);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][5], "other_screen");
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    // The exit waits for a model load still under way (seconds on a busy machine, more in an
    // instrumented build): the limit only guards against a hang.
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
    EXPECT_EQ(box.log().find("Tour: opening by itself", box.log().find("Tour: opening by itself") + 1), std::string::npos);
}

} // namespace
