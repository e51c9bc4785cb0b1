// A capture on a Wayland desktop is frozen first: the desktop's screenshot portal is asked for
// the screen once, when the capture starts; the overlay shows that picture (XWayland's windows
// cannot be see-through there: a live overlay was a black sheet), and the selection is cut from
// it. The portal is waited for off the UI thread: while the desktop asks the learner, the toast
// says so, Escape gives the capture up, and a picture that comes late is deleted on arrival;
// Watch's repeated looks at its zone are waited for the same way.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include <unistd.h>

#include <X11/Xlib.h>

#include "program_helpers.h"
#include "velto_platform/portal/fake_portal_helpers.h"
#include "wayland_bench_helpers.h"

namespace {
using namespace ShellTest;
namespace fs = std::filesystem;

constexpr const char* kTerminalLine = "日本語を読む";

class WaylandCapture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!bench.start(kTerminalLine, why)) GTEST_SKIP() << "no headless Wayland desktop here: " << why;
        ASSERT_TRUE(bench.screenshot(width, height, before));
    }

    void quit(Sandbox& box, pid_t app) {
        std::string err;
        EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
        EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
    }

    // An ordinary X11 window of the test's own that the desktop gives the keyboard to, as the
    // learner's X11 program would have it: the program's X11 shortcuts are heard only then (a
    // native Wayland window's keys never reach XWayland).
    Window focusedX11Window(Desktop& desktop) {
        ::Display* d = desktop.display();
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 300, 200, 0, 0, 0xFFFFFF);
        XStoreName(d, w, "X11 program");
        XMapWindow(d, w);
        XSync(d, False);
        return waitUntil([&] { return desktop.focus() == w; }) ? w : 0;
    }

    int brightness(const std::vector<unsigned char>& shot, int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
        return (shot[i] + shot[i + 1] + shot[i + 2]) / 3;
    }

    // Kept beside the program's home for a look (VELTO_KEEP_SANDBOX keeps it).
    void save(const Sandbox& box, const std::string& name, const std::vector<unsigned char>& bgrx) const {
        std::ofstream out(box.root() + "/" + name + ".ppm", std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        for (std::size_t i = 0; i + 3 < bgrx.size(); i += 4) out << bgrx[i + 2] << bgrx[i + 1] << bgrx[i];
    }

    // A portal of ours in the bench's place that holds every screenshot until the test answers;
    // the desktop's pictures go to a file in the shared temporary folder, as a portal writes them.
    struct HoldingPortal {
        struct Removed {
            std::string path;
            ~Removed() { fs::remove(path); }
        } removed;   // after the portal has ended
        PortalTest::FakePortal portal;
        explicit HoldingPortal(const std::string& picture)
            : removed{picture}, portal({.shortcuts = false, .screenshotFile = picture, .holdScreenshots = true}) {}
        const std::string& picture() const { return removed.path; }
    };
    std::unique_ptr<HoldingPortal> holdingPortal(const std::string& name) {
        bench.stopPortal();
        return std::make_unique<HoldingPortal>(
            (fs::temp_directory_path() / (name + "-" + std::to_string(getpid()) + ".png")).string());
    }
    // The bench's desktop, with the test's own session bus, where the holding portal answers.
    std::vector<std::string> environmentForHoldingPortal() const {
        std::vector<std::string> environment;
        for (const std::string& entry : bench.environment())
            if (!entry.starts_with("DBUS_SESSION_BUS_ADDRESS=")) environment.push_back(entry);
        environment.push_back(std::string("DBUS_SESSION_BUS_ADDRESS=") + std::getenv("DBUS_SESSION_BUS_ADDRESS"));
        return environment;
    }
    // The desktop's own picture of itself, written where the portal would write it.
    bool takePicture(const std::string& picture) const {
        std::string wayland;
        for (const std::string& entry : bench.environment())
            if (entry.starts_with("WAYLAND_DISPLAY=")) wayland = entry;
        return std::system((wayland + " grim -t png '" + picture + "' 2>/dev/null").c_str()) == 0;
    }

    WaylandBench bench;
    int width = 0, height = 0;
    std::vector<unsigned char> before;   // the desktop before the program started
};

// Seen by the compositor while the button is held: inside the selection the desktop as it was,
// outside it the desktop dimmed (paper grey, never black).
TEST_F(WaylandCapture, TheOverlayShowsTheFrozenScreenAndTheWordsAreCutFromIt) {
    Sandbox box;
    box.addEnvironment(bench.environment());
    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
    ASSERT_TRUE(box.waitForLog("models primed for capture sizes", std::chrono::seconds(120))) << box.log();

    std::string err;
    ASSERT_EQ(box.run({"--capture"}, std::chrono::seconds(60), &err), 0) << err;
    ASSERT_TRUE(box.waitForLog("the selection is cut from it")) << box.log();
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen";
    desktop.press(4, 4);
    desktop.move(300, 60);
    desktop.move(560, 110);
    std::vector<unsigned char> during;
    int wrong = 0, paper = 0, ink = 0;
    const bool frozenShown = waitUntil([&] {
        int w = 0, h = 0;
        if (!bench.screenshot(w, h, during) || w != width || h != height) return false;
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
    save(box, "during-drag", during);
    desktop.release();
    EXPECT_TRUE(frozenShown) << "during the drag the compositor did not show the desktop, dimmed outside the "
                                "selection (" << wrong << " of " << ink + paper << " points wrong)";

    ASSERT_TRUE(box.waitForLog("[OCR] Region origin:", std::chrono::seconds(120))) << box.log();
    const std::string log = box.log();
    EXPECT_NE(log.find("[OCR] 日本語"), std::string::npos) << log;
    EXPECT_NE(log.find("Capture: the selection cut from the picture taken when the capture began"), std::string::npos)
        << log;

    // The word boxes, as the compositor shows them (kept for a look).
    Spot spot;
    ASSERT_TRUE(waitUntil([&] { return boxedWordPlace(box, "日本語", spot); })) << box.log();
    std::vector<unsigned char> after;
    int w = 0, h = 0;
    if (waitUntil([&] { return desktop.findWindow("Veltoscope popups") != 0; }) && bench.screenshot(w, h, after))
        save(box, "word-boxes", after);
    quit(box, app);
}

// After the release the word boxes stand over the words and the rest of the desktop shows as it
// was: no window of ours stands over it (sway shows no window opacity, so an invisible one is
// black there). The program still has the keys: Space steps the card, Escape goes back to the
// boxes, with the desktop around them again, and closes them.
TEST_F(WaylandCapture, AfterTheReleaseTheDesktopShowsAroundTheWordBoxesAndTheKeysStillReachThem) {
    Sandbox box;
    box.addEnvironment(bench.environment());
    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("models primed for capture sizes", std::chrono::seconds(120))) << box.log();
    std::string err;
    ASSERT_EQ(box.run({"--capture"}, std::chrono::seconds(60), &err), 0) << err;
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen";
    desktop.drag(4, 4, 560, 110);
    Spot spot;
    ASSERT_TRUE(waitUntil([&] { return boxedWordPlace(box, "日本語", spot); })) << box.log();
    ASSERT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope popups") != 0; }));

    // Points of the desktop's white paper outside the windows of ours that show (the boxes, a
    // toast) that are dark now; false when the screen could not be read.
    int paper = 0, dark = 0;
    std::vector<unsigned char> shot;
    const auto look = [&] {
        int w = 0, h = 0;
        if (!bench.screenshot(w, h, shot) || w != width || h != height) return false;
        std::vector<std::array<int, 4>> ours;
        for (const char* name : {"Veltoscope popups", "Veltoscope capture status"}) {
            int x = 0, y = 0, ww = 0, wh = 0;
            if (const Window win = desktop.findWindow(name); win != 0 && desktop.geometry(win, x, y, ww, wh))
                ours.push_back({x, y, x + ww, y + wh});
        }
        paper = dark = 0;
        for (int y = 8; y < height - 8; y += 4)
            for (int x = 8; x < width - 8; x += 4) {
                bool covered = false;
                for (const auto& r : ours) covered = covered || (x >= r[0] && y >= r[1] && x < r[2] && y < r[3]);
                if (covered || brightness(before, x, y) < 200) continue;
                ++paper;
                if (brightness(shot, x, y) < 120) ++dark;
            }
        return paper > 1000;
    };
    const auto desktopShows = [&] { return look() && dark < paper / 100; };
    EXPECT_TRUE(waitUntil(desktopShows, std::chrono::seconds(5)))
        << "around the word boxes " << dark << " of " << paper << " points of the desktop's paper are dark";
    save(box, "word-boxes-over-the-desktop", shot);

    int hx = 0, hy = 0;
    ASSERT_TRUE(hoverBoxedWord(desktop, box, "日本語", hx, hy)) << box.log();
    ASSERT_TRUE(waitUntil([&] { return box.log().find("Card: ") != std::string::npos; })) << box.log();
    const std::size_t beforeSpace = box.log().size();
    desktop.keys({"space"});
    EXPECT_TRUE(waitUntil([&] { return box.log().find("Card: ", beforeSpace) != std::string::npos; }))
        << "Space did not step the card" << box.log().substr(beforeSpace);
    desktop.keys({"Escape"});
    EXPECT_TRUE(waitUntil([&] { return desktop.findWindow("Word lookup - Veltoscope") == 0; }))
        << "Escape did not close the card";
    EXPECT_NE(desktop.findWindow("Veltoscope popups"), 0u) << "the word boxes went with the card";
    EXPECT_TRUE(waitUntil(desktopShows, std::chrono::seconds(5)))
        << "back from the card, " << dark << " of " << paper << " points of the desktop's paper are dark";
    save(box, "word-boxes-after-the-card", shot);

    desktop.keys({"Escape"});
    EXPECT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope popups") == 0; }))
        << "Escape did not close the word boxes";
    quit(box, app);
}

// The portal takes its time (a permission dialog the learner has not answered): the toast says
// that the desktop is asking; Escape gives the capture up and closes the request; the picture
// the desktop still sends is deleted as it arrives. A later capture whose answer comes after
// the wait goes on to the overlay with that picture.
TEST_F(WaylandCapture, APortalThatAnswersLateShowsTheWaitAndLeavesNoFileBehind) {
    const auto holding = holdingPortal("velto-late-screenshot");
    PortalTest::FakePortal& portal = holding->portal;
    const std::string& picture = holding->picture();
    ASSERT_TRUE(portal.ok()) << portal.why();
    Sandbox box;
    box.addEnvironment(environmentForHoldingPortal());
    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_NE(focusedX11Window(desktop), 0u) << "the desktop gave no X11 window the keyboard";

    ASSERT_TRUE(takePicture(picture));
    std::string err;
    ASSERT_EQ(box.run({"--capture"}, std::chrono::seconds(60), &err), 0) << err;
    ASSERT_TRUE(box.waitForLog("Capture status: The desktop asks whether to share the screen")) << box.log();
    EXPECT_EQ(portal.held(), 1);
    EXPECT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope capture status") != 0; }));
    std::vector<unsigned char> waiting;
    int w = 0, h = 0;
    if (bench.screenshot(w, h, waiting)) save(box, "waiting", waiting);
    // The program goes on meanwhile: Escape reaches it and ends the wait.
    desktop.keys({"Escape"});
    ASSERT_TRUE(box.waitForLog("Capture: given up before the desktop shared the screen")) << box.log();
    EXPECT_TRUE(waitUntil([&] { return portal.closes() == 1; })) << "the request was not closed";
    EXPECT_TRUE(fs::exists(picture));
    portal.answerHeld();
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(picture); })) << "the late picture of the desktop stayed on the disk";
    EXPECT_TRUE(box.waitForLog("came after its request was given up")) << box.log();
    EXPECT_EQ(box.log().find("the selection is cut from it"), std::string::npos) << "a capture given up went on";

    // Asked again, the learner allows it this time. The picture the desktop took then holds the
    // waiting notice: it is taken again, and the overlay comes with that one.
    ASSERT_TRUE(takePicture(picture));
    const std::size_t from = box.log().size();
    ASSERT_EQ(box.run({"--capture"}, std::chrono::seconds(60), &err), 0) << err;
    ASSERT_TRUE(waitUntil([&] { return box.log().find("The desktop asks whether to share", from) != std::string::npos; }))
        << box.log();
    portal.answerHeld();
    ASSERT_TRUE(box.waitForLog("taken again without it")) << box.log();
    ASSERT_TRUE(waitUntil([&] { return portal.held() == 1; })) << "the picture was not asked for again";
    ASSERT_TRUE(takePicture(picture));
    portal.answerHeld();
    ASSERT_TRUE(box.waitForLog("the selection is cut from it")) << box.log();
    EXPECT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not come with the picture";
    EXPECT_FALSE(fs::exists(picture)) << "the picture of the desktop stayed on the disk";
    quit(box, app);
}

// Watch looks at its zone through the portal again and again. A picture that takes its time is
// waited for off the UI thread: the program goes on meanwhile (its Watch shortcut ends Watch
// while the desktop still holds the picture), and the picture that comes after is deleted as it
// arrives.
TEST_F(WaylandCapture, WatchWaitsForALatePictureWithoutHoldingTheProgram) {
    const auto holding = holdingPortal("velto-late-watch");
    PortalTest::FakePortal& portal = holding->portal;
    const std::string& picture = holding->picture();
    ASSERT_TRUE(portal.ok()) << portal.why();
    Sandbox box;
    box.addEnvironment(environmentForHoldingPortal());
    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_NE(focusedX11Window(desktop), 0u) << "the desktop gave no X11 window the keyboard";

    // The zone is chosen over the picture the desktop gave when Watch began.
    ASSERT_TRUE(takePicture(picture));
    desktop.keys({"Control_L", "Alt_L", "w"});
    ASSERT_TRUE(box.waitForLog("Watch mode requested")) << box.log();
    ASSERT_TRUE(waitUntil([&] { return portal.held() == 1; })) << box.log();
    portal.answerHeld();
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the overlay for the Watch zone did not cover the screen";
    desktop.drag(20, 20, 560, 110);
    ASSERT_TRUE(box.waitForLog("Watch zone armed")) << box.log();

    // Watch's first look at its zone: the desktop holds the answer.
    ASSERT_TRUE(takePicture(picture));
    ASSERT_TRUE(waitUntil([&] { return portal.held() == 1; })) << box.log();
    const std::size_t from = box.log().size();
    desktop.keys({"Control_L", "Alt_L", "w"});
    // Well inside the minute a held request is waited for: a program held by it would not answer.
    EXPECT_TRUE(waitUntil([&] { return box.log().find("Watch mode stopped", from) != std::string::npos; },
                          std::chrono::seconds(20)))
        << "the Watch shortcut was not heard while the desktop held the picture" << box.log().substr(from);
    EXPECT_EQ(portal.held(), 1);
    EXPECT_TRUE(waitUntil([&] { return portal.closes() == 1; })) << "the request was not closed";
    portal.answerHeld();
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(picture); })) << "the late picture of the desktop stayed on the disk";
    EXPECT_TRUE(box.waitForLog("came after its request was given up")) << box.log();
    quit(box, app);
}

} // namespace
