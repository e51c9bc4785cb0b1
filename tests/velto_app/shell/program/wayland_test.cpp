// A Wayland desktop, as most Linux desktops now are: the program runs through XWayland, where the
// root window holds only black, so the pixels come from the desktop's screenshot portal. A
// capture over a native Wayland window reads its Japanese text; a desktop without the portal is
// an honest refusal in the capture status, never an empty recognition.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "program_helpers.h"
#include "wayland_bench_helpers.h"

namespace {
using namespace ShellTest;

constexpr const char* kJapanese = "日本語を読む";

class Wayland : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!bench.start(kJapanese, why)) GTEST_SKIP() << "no headless Wayland desktop here: " << why;
        // Made once the desktop is up: a bench may first wait for another test's to end.
        sandbox.emplace();
        sandbox->addEnvironment(bench.environment());
    }

    // Opens the capture overlay through the instance channel, as a desktop shortcut bound to
    // "velto_app --capture" does, and drags over the terminal's first line at its top left.
    void captureTheFirstLine(Desktop& desktop) {
        std::string err;
        ASSERT_EQ(sandbox->run({"--capture"}, std::chrono::seconds(60), &err), 0) << err;
        ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen";
        desktop.drag(4, 4, 560, 110);
    }

    // A capture whose picture the desktop does not give: the overlay never covers the screen.
    void askForCapture() {
        std::string err;
        ASSERT_EQ(sandbox->run({"--capture"}, std::chrono::seconds(60), &err), 0) << err;
    }

    void quit(pid_t app) {
        std::string err;
        EXPECT_EQ(sandbox->run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
        EXPECT_EQ(sandbox->wait(app, std::chrono::seconds(90)), 0);
    }

    WaylandBench bench;
    std::optional<Sandbox> sandbox;
};

TEST_F(Wayland, TheSessionReportListsThePortalsAndTheServicesTheyChoose) {
    Sandbox& box = *sandbox;
    std::string err;
    ASSERT_EQ(box.run({"--log-session"}, std::chrono::seconds(60), &err), 0) << err;
    EXPECT_NE(err.find("session=wayland desktop=sway xwayland=yes"), std::string::npos) << err;
    EXPECT_NE(err.find("Screenshot=v"), std::string::npos) << err;
    EXPECT_NE(err.find("ScreenCapture: portal-screenshot ready"), std::string::npos) << err;
    // wlroots' portal holds no shortcuts.
    EXPECT_EQ(err.find("GlobalShortcuts=v"), std::string::npos) << err;
    EXPECT_NE(err.find("Hotkeys: x11-xgrabkey"), std::string::npos) << err;

    bench.stopPortal();
    ASSERT_EQ(box.run({"--log-session"}, std::chrono::seconds(60), &err), 0) << err;
    EXPECT_NE(err.find("portals: none"), std::string::npos) << err;
    EXPECT_NE(err.find("ScreenCapture: x11-getimage refused"), std::string::npos) << err;
}

TEST_F(Wayland, ADragOverANativeWindowReadsItsTextAndShowsTheWordBoxes) {
    Sandbox& box = *sandbox;
    Desktop desktop;
    int width = 0, height = 0;
    std::vector<unsigned char> before;
    ASSERT_TRUE(bench.screenshot(width, height, before));
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
    ASSERT_TRUE(box.waitForLog("models primed for capture sizes", std::chrono::seconds(120))) << box.log();
    // No shortcut portal on this desktop: the learner is told how else to start a capture.
    EXPECT_TRUE(box.waitForLog("no-shortcut-service")) << box.log();

    captureTheFirstLine(desktop);
    ASSERT_TRUE(box.waitForLog("[OCR] Region origin:", std::chrono::seconds(120))) << box.log();
    const std::string log = box.log();
    EXPECT_NE(log.find("[OCR] 日本語"), std::string::npos) << log;
    EXPECT_EQ(log.find("No text recognized"), std::string::npos) << log;

    // The word boxes stand on the words, and the compositor shows them there.
    Spot spot;
    ASSERT_TRUE(waitUntil([&] { return boxedWordPlace(box, "日本語", spot); })) << box.log();
    EXPECT_LT(spot.x0, 200);
    EXPECT_LT(spot.y0, 110);
    ASSERT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope popups") != 0; }));
    std::vector<unsigned char> after;
    const bool drawn = waitUntil([&] {
        int w = 0, h = 0;
        if (!bench.screenshot(w, h, after) || w != width || h != height) return false;
        int changed = 0;
        for (int y = spot.y0; y < spot.y1 && y < height; ++y)
            for (int x = spot.x0; x < spot.x1 && x < width; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
                if (std::abs(after[i] - before[i]) + std::abs(after[i + 1] - before[i + 1]) +
                        std::abs(after[i + 2] - before[i + 2]) > 40)
                    ++changed;
            }
        return changed > 20;
    });
    EXPECT_TRUE(drawn) << "the compositor shows no word box over the word";
    quit(app);
}

// The portal went away after the start: the capture is refused and says what to do.
TEST_F(Wayland, APortalThatStoppedIsARefusalInTheCaptureStatus) {
    Sandbox& box = *sandbox;
    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    bench.stopPortal();
    askForCapture();
    ASSERT_TRUE(box.waitForLog("Capture status (error): The screen was not shared.")) << box.log();
    const std::string log = box.log();
    EXPECT_NE(log.find("screenshot portal did not answer"), std::string::npos) << log;
    EXPECT_EQ(log.find("No text recognized"), std::string::npos) << log;
    quit(app);
}

// No portal from the start: XWayland's root window is all the program can read, and it is black
// (or refuses the read).
TEST_F(Wayland, WithoutAPortalTheBlackGrabIsARefusalThatSaysWhatToDo) {
    Sandbox& box = *sandbox;
    bench.stopPortal();
    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    askForCapture();
    ASSERT_TRUE(box.waitForLog("Capture status (error): The screen was not shared.")) << box.log();
    const std::string log = box.log();
    EXPECT_NE(log.find("offers no screenshot portal"), std::string::npos) << log;
    EXPECT_NE(log.find("Install xdg-desktop-portal"), std::string::npos) << log;
    EXPECT_EQ(log.find("No text recognized"), std::string::npos) << log;
    quit(app);
}

} // namespace
