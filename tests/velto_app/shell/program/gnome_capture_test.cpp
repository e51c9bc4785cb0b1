// A capture on GNOME 43 (Wayland): the program runs through XWayland, the screen comes from
// GNOME's screenshot portal, asked once when the capture starts, with the permission the learner
// gave once. The overlay shows that frozen picture (never a black sheet), the words are cut from
// it and read, the word boxes stand over them, and after the release the desktop shows around
// the boxes. One desktop serves the whole program: GNOME Shell takes seconds to come up.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "gnome_bench_helpers.h"
#include "program_helpers.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/search/corpus_schema.h"

namespace {
using namespace ShellTest;

constexpr const char* kTerminalLine = "日本語を読む";

// A window the desktop manages (mutter puts it into a frame of its own) that shows, by its name;
// 0 when there is none.
Window managedWindow(const Desktop& desktop, const std::string& name) {
    // Frames come and go while they are walked.
    ignoreXErrors();
    ::Display* d = desktop.display();
    Window root = 0, parent = 0, *frames = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &frames, &count)) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        Window* clients = nullptr;
        unsigned inFrame = 0;
        if (!XQueryTree(d, frames[i], &root, &parent, &clients, &inFrame)) continue;
        for (unsigned j = 0; j < inFrame && found == 0; ++j) {
            XWindowAttributes a{};
            char* title = nullptr;
            if (XGetWindowAttributes(d, clients[j], &a) && a.map_state == IsViewable &&
                XFetchName(d, clients[j], &title) && title != nullptr) {
                if (name == title) found = clients[j];
                XFree(title);
            }
        }
        if (clients) XFree(clients);
    }
    if (frames) XFree(frames);
    return found;
}

// The texts recognition gave for a capture ("[OCR] <text>" lines, not the region's or the
// boxes' own lines), from the log offset `from` on.
std::vector<std::string> recognisedLines(const std::string& log, std::size_t from) {
    std::vector<std::string> lines;
    std::istringstream in(log.substr(std::min(from, log.size())));
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find("[OCR] ");
        if (at == std::string::npos) continue;
        // Without the log's " [file.cpp:line]" at the end.
        static const std::regex where(R"( \[[^\]\[]+:[0-9]+\]$)");
        const std::string text = std::regex_replace(line.substr(at + 6), where, "");
        if (!text.starts_with("Region origin:") && !text.starts_with("Box[")) lines.push_back(text);
    }
    return lines;
}

// Where the strip last put the first word of `line` ("Strip: word '<word>' at x0,y0 to x1,y1",
// after the line itself was logged).
bool stripWordPlace(const std::string& log, const std::string& line, Spot& place) {
    const auto at = log.rfind("strip text=\"" + line + "\"");
    if (at == std::string::npos) return false;
    const std::regex word("Strip: word '([^']+)' at (-?\\d+),(-?\\d+) to (-?\\d+),(-?\\d+)");
    std::smatch m;
    const std::string after = log.substr(at);
    if (!std::regex_search(after, m, word)) return false;
    place = {std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5])};
    return true;
}

class GnomeCapture : public ::testing::Test {
protected:
    // The desktop is started by the first test that needs it and kept for the others.
    static void TearDownTestSuite() { s_bench.reset(); }

    void SetUp() override {
        if (!s_bench && s_why.empty()) {
            s_bench = std::make_unique<GnomeBench>();
            if (!s_bench->start(kTerminalLine, s_why)) s_bench.reset();
        }
        if (!s_bench) GTEST_SKIP() << "no headless GNOME desktop here: " << s_why;
        ASSERT_TRUE(s_bench->screenshot(width, height, before));
        box.emplace();
        box->addEnvironment(s_bench->environment());
        box->writeConfig("log_level: debug\n");
        // GNOME's portal serves only the desktop's own user's programs.
        box->runAs(s_bench->uid(), s_bench->gid());
    }

    // Starts the program and closes the menu window it opens where no tray shows (GNOME has
    // none), as the learner would: a click into it, Escape. The desktop shows as before then.
    pid_t startAndCloseTheMenu(Desktop& desktop) {
        const pid_t app = box->start();
        EXPECT_TRUE(box->waitForLog("Entering main loop...")) << box->log();
        EXPECT_TRUE(box->waitForLog("Menu window opened (no tray on this desktop)")) << box->log();
        Window menu = 0;
        EXPECT_TRUE(waitUntil([&] { return (menu = managedWindow(desktop, "Veltoscope")) != 0; }));
        int x = 0, y = 0, w = 0, h = 0;
        if (menu == 0 || !desktop.geometry(menu, x, y, w, h)) return app;
        // The menu as the learner first sees it, kept beside the run (once the desktop shows it).
        std::vector<unsigned char> shown;
        int shownWidth = 0, shownHeight = 0;
        const auto drawn = [&] {
            if (!s_bench->screenshot(shownWidth, shownHeight, shown) || shownWidth != width || shownHeight != height)
                return false;
            long changed = 0;
            for (int py = std::max(0, y); py < std::min(height, y + h); ++py)
                for (int px = std::max(0, x); px < std::min(width, x + w); ++px) {
                    const std::size_t at = (static_cast<std::size_t>(py) * width + px) * 4;
                    if (shown[at] != before[at] || shown[at + 1] != before[at + 1] || shown[at + 2] != before[at + 2])
                        ++changed;
                }
            return changed * 2 > static_cast<long>(w) * h;
        };
        if (waitUntil(drawn, std::chrono::seconds(5))) save("menu", shown);
        const bool closed = waitUntil(
            [&] {
                if (!keysReach(desktop, menu)) desktop.click(x + w - 20, y + h - 20);
                desktop.keys({"Escape"});
                return waitUntil([&] { return managedWindow(desktop, "Veltoscope") == 0; }, std::chrono::seconds(2));
            },
            std::chrono::seconds(30));
        EXPECT_TRUE(closed) << "the menu window did not close on Escape";
        int sw = 0, sh = 0;
        std::vector<unsigned char> now;
        EXPECT_TRUE(waitUntil([&] { return s_bench->screenshot(sw, sh, now) && now == before; }))
            << "the desktop did not show as before the program started";
        return app;
    }

    void quit(pid_t app) {
        std::string err;
        EXPECT_EQ(box->run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
        EXPECT_EQ(box->wait(app, std::chrono::seconds(90)), 0);
    }

    // An ordinary X11 window of the test's own that the desktop gives the keyboard to, as the
    // learner's X11 program would have it: the program's X11 keys are heard only then.
    Window focusedX11Window(Desktop& desktop, int x = 0, int y = 0) {
        ::Display* d = desktop.display();
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, 300, 200, 0, 0, 0xFFFFFF);
        XSizeHints hints{};
        hints.flags = USPosition;
        hints.x = x;
        hints.y = y;
        XSetWMNormalHints(d, w, &hints);
        XStoreName(d, w, "X11 program");
        XMapWindow(d, w);
        XSync(d, False);
        return waitUntil([&] { return desktop.focus() == w; }) ? w : 0;
    }

    // A small dictionary (読む among its words) in the program's home, owned by the desktop's user.
    void installDictionary() {
        const std::filesystem::path dir = box->root() + "/home/.local/share/Veltoscope/db";
        std::filesystem::create_directories(dir);
        {
            const std::string fixtures = std::string(VELTO_FIXTURES_DIR) + "/dict/";
            SQLite::Database db((dir / "corpus.db3").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            SQLite::Transaction tx(db);
            Search::Schema::ensureMeta(db);
            Import::importEdict(db, fixtures + "edict_small.utf8", fixtures + "jmdict_antonyms_small.json");
            tx.commit();
        }
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(box->root() + "/home", ec))
            [[maybe_unused]] const int owned = lchown(entry.path().c_str(), s_bench->uid(), s_bench->gid());
    }

    // The shell's picture now, kept under `name` for a look.
    void look(const std::string& name) const {
        std::vector<unsigned char> shot;
        int w = 0, h = 0;
        if (s_bench->screenshot(w, h, shot) && w == width && h == height) save(name, shot);
    }

    // The same once the shell shows the overlay's picture of the desktop: at most a few seconds
    // after the overlay window stands, whose first frames are black.
    void lookOnceDrawn(const std::string& name) const {
        std::vector<unsigned char> shot;
        waitUntil(
            [&] {
                int w = 0, h = 0, light = 0;
                if (!s_bench->screenshot(w, h, shot) || w != width || h != height) return false;
                for (int y = 0; y < height; y += 8)
                    for (int x = 0; x < width; x += 8) light += brightness(shot, x, y) > 60 ? 1 : 0;
                return light * 64 * 2 > width * height;
            },
            std::chrono::seconds(5));
        save(name, shot);
    }

    // The same once the shell shows something new of ours between x0, y0 and x1, y1 (points
    // that differ from the desktop before the program started), at most a few seconds on.
    void lookOnceShown(const std::string& name, int x0, int y0, int x1, int y1) const {
        std::vector<unsigned char> shot;
        waitUntil(
            [&] {
                int w = 0, h = 0, changed = 0;
                if (!s_bench->screenshot(w, h, shot) || w != width || h != height) return false;
                for (int y = y0; y < y1 && y < height; y += 2)
                    for (int x = x0; x < x1 && x < width; x += 2)
                        changed += std::abs(brightness(shot, x, y) - brightness(before, x, y)) > 13 ? 1 : 0;
                return changed > 200;
            },
            std::chrono::seconds(5));
        save(name, shot);
    }

    int brightness(const std::vector<unsigned char>& shot, int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
        return (shot[i] + shot[i + 1] + shot[i + 2]) / 3;
    }

    // Kept beside the program's home for a look (VELTO_KEEP_SANDBOX keeps it), and in
    // VELTO_SHOT_DIR when it is set (the suite's runs remove their folders).
    void save(const std::string& name, const std::vector<unsigned char>& bgrx) const {
        std::vector<std::string> paths = {box->root() + "/" + name + ".ppm"};
        if (const char* dir = std::getenv("VELTO_SHOT_DIR")) paths.push_back(std::string(dir) + "/gnome_" + name + ".ppm");
        for (const std::string& path : paths) {
            std::ofstream out(path, std::ios::binary);
            out << "P6\n" << width << " " << height << "\n255\n";
            for (std::size_t i = 0; i + 3 < bgrx.size(); i += 4) out << bgrx[i + 2] << bgrx[i + 1] << bgrx[i];
        }
    }

    static std::unique_ptr<GnomeBench> s_bench;
    static std::string s_why;
    int width = 0, height = 0;
    std::vector<unsigned char> before;   // the desktop before the program started
    std::optional<Sandbox> box;
};

std::unique_ptr<GnomeBench> GnomeCapture::s_bench;
std::string GnomeCapture::s_why;

// Seen by the shell while the button is held: inside the selection the desktop as it was,
// outside it the desktop dimmed (paper grey, never black). After the release the words are read,
// their boxes stand where the log puts them, over the words, and around them the desktop shows
// as it was. The portal's picture is gone from the disk.
TEST_F(GnomeCapture, ADragOverANativeWindowShowsTheFrozenScreenAndTheWordBoxesOverTheDesktop) {
    Desktop desktop;
    const pid_t app = startAndCloseTheMenu(desktop);
    ASSERT_TRUE(box->waitForLog("models primed for capture sizes", std::chrono::seconds(120))) << box->log();

    std::string err;
    ASSERT_EQ(box->run({"--capture"}, std::chrono::seconds(60), &err), 0) << err;
    ASSERT_TRUE(box->waitForLog("the selection is cut from it")) << box->log();
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen";
    desktop.press(4, 4);
    desktop.move(300, 60);
    desktop.move(560, 110);
    std::vector<unsigned char> during;
    int wrong = 0, paper = 0, ink = 0;
    const bool frozenShown = waitUntil([&] {
        int w = 0, h = 0;
        if (!s_bench->screenshot(w, h, during) || w != width || h != height) return false;
        wrong = paper = ink = 0;
        for (int y = 8; y < height - 8; y += 4)
            for (int x = 8; x < width - 8; x += 4) {
                const bool inside = x < 556 && y < 106;
                const int was = brightness(before, x, y), is = brightness(during, x, y);
                if (inside && was < 60) {
                    ++ink;
                    if (is > 60) ++wrong;
                } else if (inside && was > 200) {
                    ++paper;
                    if (is < was - 10) ++wrong;
                } else if (!inside && was > 200) {
                    ++paper;
                    if (is < 120 || is > was - 20) ++wrong;
                }
            }
        return ink > 20 && paper > 1000 && wrong < (ink + paper) / 100;
    });
    save("during-drag", during);
    desktop.release();
    EXPECT_TRUE(frozenShown) << "during the drag the shell did not show the desktop, dimmed outside the selection ("
                             << wrong << " of " << ink + paper << " points wrong)";

    ASSERT_TRUE(box->waitForLog("[OCR] Region origin:", std::chrono::seconds(120))) << box->log();
    const std::string log = box->log();
    EXPECT_NE(log.find("[OCR] 日本語"), std::string::npos) << log;
    EXPECT_NE(log.find("Capture: the selection cut from the picture taken when the capture began"), std::string::npos)
        << log;

    // The word boxes' window covers the word where the log puts it, and the shell shows a box there.
    Spot spot;
    ASSERT_TRUE(waitUntil([&] { return boxedWordPlace(*box, "日本語", spot); })) << box->log();
    EXPECT_LT(spot.x0, 200);
    EXPECT_LT(spot.y0, 110);
    ASSERT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope popups") != 0; }));
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(desktop.geometry(desktop.findWindow("Veltoscope popups"), wx, wy, ww, wh));
    EXPECT_TRUE(wx <= spot.x0 && wy <= spot.y0 && spot.x1 <= wx + ww && spot.y1 <= wy + wh)
        << "the word boxes' window is at " << wx << "," << wy << " " << ww << "x" << wh;

    // Points of the desktop's white paper outside the windows of ours that show (the boxes, a
    // toast) that are dark now, and points over the word that changed.
    std::vector<unsigned char> after;
    int paperAround = 0, dark = 0, overWord = 0;
    const bool shows = waitUntil([&] {
        int w = 0, h = 0;
        if (!s_bench->screenshot(w, h, after) || w != width || h != height) return false;
        std::vector<std::array<int, 4>> ours;
        for (const char* name : {"Veltoscope popups", "Veltoscope capture status"}) {
            int x = 0, y = 0, cw = 0, ch = 0;
            if (const Window win = desktop.findWindow(name); win != 0 && desktop.geometry(win, x, y, cw, ch))
                ours.push_back({x, y, x + cw, y + ch});
        }
        paperAround = dark = overWord = 0;
        for (int y = 8; y < height - 8; y += 4)
            for (int x = 8; x < width - 8; x += 4) {
                bool covered = false;
                for (const auto& r : ours) covered = covered || (x >= r[0] && y >= r[1] && x < r[2] && y < r[3]);
                if (covered || brightness(before, x, y) < 200) continue;
                ++paperAround;
                if (brightness(after, x, y) < 120) ++dark;
            }
        for (int y = spot.y0; y < spot.y1 && y < height; ++y)
            for (int x = spot.x0; x < spot.x1 && x < width; ++x)
                if (std::abs(brightness(after, x, y) - brightness(before, x, y)) > 13) ++overWord;
        return paperAround > 1000 && dark < paperAround / 100 && overWord > 20;
    });
    save("word-boxes", after);
    EXPECT_TRUE(shows) << "after the release " << dark << " of " << paperAround
                       << " points of the desktop's paper are dark, " << overWord << " points over the word changed";
    EXPECT_TRUE(s_bench->portalPicturesLeft().empty()) << "the portal's picture of the desktop stayed on the disk";

    desktop.keys({"Escape"});
    EXPECT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope popups") == 0; }))
        << "Escape did not close the word boxes";
    quit(app);
}

// The learner reads in a native Wayland window, which has the keyboard, and types on a keyboard
// GNOME reads itself (its remote desktop input, as a physical one): Escape gives the capture
// overlay up, the first time and the next.
TEST_F(GnomeCapture, EscapeFromTheKeyboardGivesTheOverlayUpOverAFocusedNativeWindow) {
    Desktop desktop;
    const pid_t app = startAndCloseTheMenu(desktop);
    ASSERT_TRUE(box->waitForLog("models primed for capture sizes", std::chrono::seconds(120))) << box->log();
    std::string why;
    struct Unplugged {
        ~Unplugged() {
            if (s_bench) s_bench->endRemoteInput();
        }
    } unplugged;
    // A click into the terminal's empty lower part: GNOME gives it the keyboard.
    ASSERT_TRUE(s_bench->click(width / 2, height - 100, why)) << why;
    for (int round = 1; round <= 2; ++round) {
        std::string err;
        const std::size_t from = box->log().size();
        ASSERT_EQ(box->run({"--capture"}, std::chrono::seconds(60), &err), 0) << err;
        ASSERT_TRUE(waitUntil([&] { return box->log().find("the selection is cut from it", from) != std::string::npos; }))
            << box->log().substr(from);
        ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen";
        std::vector<unsigned char> shot;
        int w = 0, h = 0;
        if (round == 1 && s_bench->screenshot(w, h, shot)) save("escape-overlay", shot);
        ASSERT_TRUE(s_bench->keys({XK_Escape}, err)) << err;
        EXPECT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope") == 0; }, std::chrono::seconds(5)))
            << "capture " << round << ": Escape did not give the capture up\n" << box->log().substr(from);
        if (round == 1 && s_bench->screenshot(w, h, shot)) save("escape-overlay-after", shot);
    }
    quit(app);
}

// After a capture over the native terminal, which has the keyboard, Escape from GNOME's own
// keyboard input closes the word boxes. (The drag goes through XWayland alone: GNOME's pointer
// input moves with an acceleration of its own.)
TEST_F(GnomeCapture, EscapeFromTheKeyboardClosesTheWordBoxesOverAFocusedNativeWindow) {
    Desktop desktop;
    const pid_t app = startAndCloseTheMenu(desktop);
    ASSERT_TRUE(box->waitForLog("models primed for capture sizes", std::chrono::seconds(120))) << box->log();
    struct Unplugged {
        ~Unplugged() {
            if (s_bench) s_bench->endRemoteInput();
        }
    } unplugged;
    std::string err;
    ASSERT_EQ(box->run({"--capture"}, std::chrono::seconds(60), &err), 0) << err;
    ASSERT_TRUE(box->waitForLog("the selection is cut from it")) << box->log();
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen";
    desktop.drag(4, 4, 560, 110);
    ASSERT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope popups") != 0; }, std::chrono::seconds(60)))
        << box->log();
    std::vector<unsigned char> shot;
    int w = 0, h = 0;
    if (s_bench->screenshot(w, h, shot)) save("escape-boxes", shot);
    // A moment, as the learner looks at the boxes first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(s_bench->keys({XK_Escape}, err)) << err;
    EXPECT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope popups") == 0; }, std::chrono::seconds(5)))
        << "Escape did not close the word boxes\n" << box->log();
    if (s_bench->screenshot(w, h, shot)) save("escape-boxes-after", shot);
    quit(app);
}

// A native window GNOME put above the full-screen terminal stays below the capture overlay: the
// drag over it is the program's, and its words are read from the frozen screen.
TEST_F(GnomeCapture, AFloatingNativeWindowDoesNotTakeTheDrag) {
    Desktop desktop;
    GnomeBench::Place f;
    ASSERT_TRUE(s_bench->openFloatingWindow(f)) << "the floating terminal did not show";
    struct Closed {
        ~Closed() { s_bench->closeFloatingWindow(); }
    } closed;
    // The desktop as the program will find it, the floating window on it.
    ASSERT_TRUE(s_bench->screenshot(width, height, before));
    const pid_t app = startAndCloseTheMenu(desktop);
    ASSERT_TRUE(box->waitForLog("models primed for capture sizes", std::chrono::seconds(120))) << box->log();
    std::string err;
    ASSERT_EQ(box->run({"--capture"}, std::chrono::seconds(60), &err), 0) << err;
    ASSERT_TRUE(box->waitForLog("the selection is cut from it")) << box->log();
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen";
    desktop.drag(f.x + 4, f.y + 4, f.x + f.width - 10, f.y + std::min(f.height - 4, 160));
    ASSERT_TRUE(box->waitForLog("[OCR] Region origin: (" + std::to_string(f.x + 4) + ", " + std::to_string(f.y + 4) +
                                    ")",
                                std::chrono::seconds(120)))
        << "the floating window at " << f.x << "," << f.y << " " << f.width << "x" << f.height << "\n" << box->log();
    EXPECT_NE(box->log().find("[OCR] 日本語"), std::string::npos) << box->log();
    std::vector<unsigned char> boxes;
    int w = 0, h = 0;
    if (s_bench->screenshot(w, h, boxes)) save("floating-boxes", boxes);
    quit(app);
}

// The learner has not answered GNOME's question yet ("Allow Applications to Take Screenshots?"):
// the portal answers late. The toast says that the desktop is asking, the program goes on
// (Escape reaches it and gives the capture up), and no picture is left behind.
TEST_F(GnomeCapture, AQuestionOfTheDesktopShowsTheWaitAndEscapeGivesItUp) {
    ASSERT_FALSE(s_bench->permissionStore("DeletePermission", "screenshot screenshot ''").empty());
    // GNOME's question stays on screen after the request is closed (the portal's front end, 1.16,
    // does not take it down), and only the learner's answer takes it away: this desktop ends with
    // the test (a test after it gets a new one).
    struct Ended {
        ~Ended() { s_bench.reset(); }
    } ended;
    Desktop desktop;
    const pid_t app = startAndCloseTheMenu(desktop);
    ASSERT_NE(focusedX11Window(desktop), 0u) << "the desktop gave no X11 window the keyboard";

    std::string err;
    ASSERT_EQ(box->run({"--capture"}, std::chrono::seconds(60), &err), 0) << err;
    ASSERT_TRUE(box->waitForLog("Capture status: The desktop asks whether to share the screen")) << box->log();
    EXPECT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope capture status") != 0; }));
    std::vector<unsigned char> asking;
    int w = 0, h = 0;
    if (s_bench->screenshot(w, h, asking)) save("asking", asking);

    desktop.keys({"Escape"});
    ASSERT_TRUE(box->waitForLog("Capture: given up before the desktop shared the screen")) << box->log();
    EXPECT_EQ(box->log().find("the selection is cut from it"), std::string::npos) << "a capture given up went on";
    EXPECT_TRUE(s_bench->portalPicturesLeft().empty()) << "a picture of the desktop stayed on the disk";
    std::vector<unsigned char> after;
    if (s_bench->screenshot(w, h, after)) save("after-giving-up", after);
    quit(app);
}

// Watch on GNOME reads its zone from the desktop's screen cast: GNOME asks once which monitor to
// share (the learner clicks Share), and from then on no screenshot is taken, so the screen never
// flashes for a look. Ending Watch ends the cast.
TEST_F(GnomeCapture, WatchReadsItsZoneFromTheScreenCastTheLearnerShared) {
    std::string why;
    ASSERT_TRUE(s_bench->startPipeWire(why)) << why;
    box->writeConfig("log_level: debug\n");
    Desktop desktop;
    const pid_t app = startAndCloseTheMenu(desktop);
    ASSERT_TRUE(box->waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box->log();
    // Away from the text: GNOME puts it where it asks to stand.
    ASSERT_NE(focusedX11Window(desktop, 900, 500), 0u) << "the desktop gave no X11 window the keyboard";
    desktop.keys({"Control_L", "Alt_L", "w"});
    ASSERT_TRUE(box->waitForLog("Watch mode requested")) << box->log();
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the overlay for the Watch zone did not cover the screen";
    desktop.drag(4, 4, 560, 110);
    ASSERT_TRUE(box->waitForLog("Watch zone armed")) << box->log();

    // GNOME asks which monitor to share; the learner shares the one there is.
    ASSERT_TRUE(s_bench->shareTheMonitor(why)) << why << box->log();
    ASSERT_TRUE(box->waitForLog("Watch: the zone is read from the desktop's screen cast", std::chrono::seconds(60)))
        << box->log();
    EXPECT_TRUE(box->waitForLog(std::string("strip text=\"") + kTerminalLine + "\"", std::chrono::seconds(120)))
        << box->log();
    EXPECT_EQ(box->log().find("Watch: the zone is read through screenshots"), std::string::npos) << box->log();
    int w = 0, h = 0;
    std::vector<unsigned char> shot;
    // For a look: once the strip shows below the zone (the shell draws it a frame after it is placed).
    const auto stripShown = [&] {
        if (!s_bench->screenshot(w, h, shot)) return false;
        int ground = 0;
        for (int y = 120; y < 230 && y < h; y += 2)
            for (int x = 130; x < 430 && x < w; x += 2)
                if (brightness(shot, x, y) < 245) ++ground;
        return ground > 1000;
    };
    if (const char* dir = std::getenv("VELTO_SHOT_DIR");
        dir != nullptr && box->waitForLog("Strip: window") && (waitUntil(stripShown, std::chrono::seconds(10)) || true)) {
        std::ofstream out(std::string(dir) + "/gnome_watch_cast.ppm", std::ios::binary);
        out << "P6\n" << w << " " << h << "\n255\n";
        for (std::size_t i = 0; i + 3 < shot.size(); i += 4) out << shot[i + 2] << shot[i + 1] << shot[i];
    }

    const std::size_t from = box->log().size();
    desktop.keys({"Control_L", "Alt_L", "w"});
    EXPECT_TRUE(waitUntil([&] { return box->log().find("Watch mode stopped", from) != std::string::npos; }))
        << box->log().substr(from);
    EXPECT_TRUE(box->waitForLog("ScreenCast: the screen cast ended")) << box->log();
    quit(app);
}

// GNOME has no hotkeys for a program while the learner's native window has the keyboard: the
// desktop's own shortcut runs `velto_app --watch`. Escape from the keyboard then gives Watch's
// zone overlay up, and Watch with it (the shortcut after it asks for a zone again), the first
// time and the next.
TEST_F(GnomeCapture, EscapeFromTheKeyboardGivesWatchsZoneOverlayUpOverAFocusedNativeWindow) {
    Desktop desktop;
    const pid_t app = startAndCloseTheMenu(desktop);
    ASSERT_TRUE(box->waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box->log();
    struct Unplugged {
        ~Unplugged() {
            if (s_bench) s_bench->endRemoteInput();
        }
    } unplugged;
    std::string err;
    // A click into the terminal's empty lower part: GNOME gives it the keyboard.
    ASSERT_TRUE(s_bench->click(width / 2, height - 100, err)) << err;
    for (int round = 1; round <= 2; ++round) {
        const std::size_t from = box->log().size();
        ASSERT_EQ(box->run({"--watch"}, std::chrono::seconds(60), &err), 0) << err;
        ASSERT_TRUE(waitUntil([&] { return box->log().find("Watch mode requested", from) != std::string::npos; }))
            << box->log().substr(from);
        ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the overlay for the Watch zone did not cover the screen";
        if (round == 1) lookOnceDrawn("watch-zone-overlay");
        ASSERT_TRUE(s_bench->keys({XK_Escape}, err)) << err;
        EXPECT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope") == 0; }, std::chrono::seconds(5)))
            << "round " << round << ": Escape did not give the zone overlay up\n" << box->log().substr(from);
        if (round == 1) look("watch-zone-overlay-after");
    }
    EXPECT_EQ(box->log().find("Watch mode stopped"), std::string::npos) << box->log();
    EXPECT_EQ(box->log().find("Watch zone armed"), std::string::npos) << box->log();
    quit(app);
}

// The learner has never answered GNOME's question: the capture, started by the desktop's
// shortcut over the native terminal, waits for it, and the learner answers Allow. Our waiting
// notice stood over the first line meanwhile; the drag over that line reads it as it is, and
// nothing recognised is ours.
TEST_F(GnomeCapture, ACaptureAllowedInTheDesktopsQuestionReadsTheLinesUnderTheWaitingNotice) {
    ASSERT_FALSE(s_bench->permissionStore("DeletePermission", "screenshot screenshot ''").empty());
    // A question left unanswered stays on this desktop: it ends with the test.
    struct Ended {
        ~Ended() { s_bench.reset(); }
    } ended;
    Desktop desktop;
    const pid_t app = startAndCloseTheMenu(desktop);
    ASSERT_TRUE(box->waitForLog("models primed for capture sizes", std::chrono::seconds(120))) << box->log();
    std::string err;
    ASSERT_TRUE(s_bench->click(width / 2, height - 100, err)) << err;

    const std::size_t from = box->log().size();
    ASSERT_EQ(box->run({"--capture"}, std::chrono::seconds(60), &err), 0) << err;
    ASSERT_TRUE(box->waitForLog("Capture status: The desktop asks whether to share the screen")) << box->log();
    // The notice and the question, as the learner sees them (once the notice is drawn).
    EXPECT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope capture status") != 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    look("question");
    ASSERT_TRUE(s_bench->allowScreenshots(err)) << err;
    ASSERT_TRUE(box->waitForLog("the selection is cut from it")) << box->log();
    // The pointer goes back to XWayland's own: the drag is made through it.
    s_bench->endRemoteInput();
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen";
    lookOnceDrawn("allowed-overlay");
    desktop.drag(4, 4, 560, 110);
    ASSERT_TRUE(box->waitForLog("[OCR] Region origin:", std::chrono::seconds(120))) << box->log();
    ASSERT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope popups") != 0; }, std::chrono::seconds(60)))
        << box->log();
    lookOnceShown("allowed-word-boxes", 0, 0, 600, 120);
    const std::string log = box->log();
    EXPECT_EQ(recognisedLines(log, from), std::vector<std::string>{kTerminalLine}) << log.substr(from);
    EXPECT_EQ(log.find("no Japanese", from), std::string::npos) << log.substr(from);
    EXPECT_TRUE(s_bench->portalPicturesLeft().empty()) << "a picture of the desktop stayed on the disk";
    desktop.keys({"Escape"});
    quit(app);
}

// Watch's shortcut stops Watch. On GNOME the learner reaches it two ways: the desktop's own
// shortcut (running `velto_app --watch`) over a native window, and Ctrl+Alt+W while a window of
// ours has the keyboard, such as the card a strip word opened. Neither asks for a new zone, and
// the screen cast ends.
TEST_F(GnomeCapture, WatchsShortcutStopsWatch) {
    std::string err;
    ASSERT_TRUE(s_bench->startPipeWire(err)) << err;
    installDictionary();
    Desktop desktop;
    const pid_t app = startAndCloseTheMenu(desktop);
    ASSERT_TRUE(box->waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box->log();
    struct Unplugged {
        ~Unplugged() {
            if (s_bench) s_bench->endRemoteInput();
        }
    } unplugged;
    const struct {
        const char* how;
        bool fromCard;
    } ways[] = {{"Ctrl+Alt+W on the card opened from the strip", true}, {"the desktop's shortcut", false}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        ASSERT_TRUE(s_bench->click(width / 2, height - 100, err)) << err;
        std::size_t from = box->log().size();
        ASSERT_EQ(box->run({"--watch"}, std::chrono::seconds(60), &err), 0) << err;
        ASSERT_TRUE(waitUntil([&] { return box->log().find("Watch mode requested", from) != std::string::npos; }))
            << box->log().substr(from);
        ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the overlay for the Watch zone did not cover the screen";
        s_bench->endRemoteInput();
        desktop.drag(4, 4, 560, 110);
        ASSERT_TRUE(waitUntil([&] { return box->log().find("Watch zone armed", from) != std::string::npos; }))
            << box->log().substr(from);
        ASSERT_TRUE(s_bench->shareTheMonitor(err)) << err << box->log().substr(from);
        ASSERT_TRUE(waitUntil(
            [&] { return box->log().find(std::string("strip text=\"") + kTerminalLine + "\"", from) != std::string::npos; },
            std::chrono::seconds(120)))
            << box->log().substr(from);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        look(std::string("watching-") + (way.fromCard ? "card" : "shortcut"));
        from = box->log().size();
        if (way.fromCard) {
            Spot word;
            ASSERT_TRUE(stripWordPlace(box->log(), kTerminalLine, word)) << box->log();
            // The pointer rests on the word: nudged by a pixel until the card opens.
            int nudge = 0;
            ASSERT_TRUE(waitUntil([&] {
                s_bench->point(word.cx() + (nudge++ % 2), word.cy(), err);
                return box->log().find("Strip: card for '", from) != std::string::npos;
            })) << box->log().substr(from);
            ASSERT_TRUE(waitUntil([&] { return desktop.findWindow("Word lookup - Veltoscope") != 0; }));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            look("watch-card");
            from = box->log().size();
            ASSERT_TRUE(s_bench->keys({XK_Control_L, XK_Alt_L, XK_w}, err)) << err;
        } else {
            ASSERT_EQ(box->run({"--watch"}, std::chrono::seconds(60), &err), 0) << err;
        }
        EXPECT_TRUE(waitUntil([&] { return box->log().find("Watch mode stopped", from) != std::string::npos; }))
            << box->log().substr(from);
        EXPECT_TRUE(waitUntil([&] { return box->log().find("ScreenCast: the screen cast ended", from) != std::string::npos; }))
            << box->log().substr(from);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_EQ(box->log().find("Watch mode requested", from), std::string::npos) << box->log().substr(from);
        EXPECT_EQ(waitForCaptureOverlay(desktop, std::chrono::milliseconds(500)), 0u)
            << "a new overlay for the Watch zone covers the screen";
        look(std::string("watch-stopped-") + (way.fromCard ? "card" : "shortcut"));
    }
    quit(app);
}

// The learner leaves GNOME's question unanswered: after a minute the capture gives up, and the
// status says what is left to do (answer the question, which GNOME keeps on the screen) rather
// than that a portal is missing, wrapped whole on the screen.
TEST_F(GnomeCapture, AQuestionLeftUnansweredIsToldAsSuch) {
    ASSERT_FALSE(s_bench->permissionStore("DeletePermission", "screenshot screenshot ''").empty());
    // The question stays on this desktop: it ends with the test.
    struct Ended {
        ~Ended() { s_bench.reset(); }
    } ended;
    Desktop desktop;
    const pid_t app = startAndCloseTheMenu(desktop);
    std::string err;
    struct Unplugged {
        ~Unplugged() {
            if (s_bench) s_bench->endRemoteInput();
        }
    } unplugged;
    // The learner reads in the terminal and uses the desktop's shortcut there.
    ASSERT_TRUE(box->waitForLog("models primed for capture sizes", std::chrono::seconds(120))) << box->log();
    ASSERT_TRUE(s_bench->click(width / 2, height - 100, err)) << err;
    const std::size_t from = box->log().size();
    ASSERT_EQ(box->run({"--capture"}, std::chrono::seconds(60), &err), 0) << err;
    ASSERT_TRUE(box->waitForLog("Capture status: The desktop asks whether to share the screen")) << box->log();
    // The screen while the desktop asks, kept for a look; the status is to change it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(s_bench->screenshot(width, height, before));
    save("unanswered-asking", before);
    ASSERT_TRUE(waitUntil([&] { return box->log().find("Capture status (error)", from) != std::string::npos; },
                          std::chrono::seconds(90)))
        << box->log().substr(from);
    const std::string log = box->log().substr(from);
    EXPECT_NE(log.find("Answer its question if it still shows, then capture again"), std::string::npos) << log;
    EXPECT_EQ(log.find("installed and running"), std::string::npos) << log;
    Window status = 0;
    ASSERT_TRUE(waitUntil([&] { return (status = desktop.findWindow("Veltoscope capture status")) != 0; }));
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(desktop.geometry(status, x, y, w, h));
    EXPECT_TRUE(x >= 0 && y >= 0 && x + w <= width && y + h <= height)
        << "the status stands at " << x << "," << y << " " << w << "x" << h;
    lookOnceShown("unanswered", 0, 0, width, 120);
    quit(app);
}

} // namespace
