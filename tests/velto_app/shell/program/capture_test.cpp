// One capture from the hotkey to the recognised text, as a user makes it: Ctrl+Alt+X, a drag
// over a window showing Japanese, the grab, the recognition, and the toast meanwhile.
#include <gtest/gtest.h>

#include <memory>

#include "program_helpers.h"

namespace {
using namespace ShellTest;

class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why)) GTEST_SKIP() << why;
    }
};

// Counts the toast's pixels: its dark ground and its light text.
bool looksLikeToast(const Desktop::Shot& shot) {
    int ground = 0, text = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            int r = 0, g = 0, b = 0;
            shot.pixel(x, y, r, g, b);
            if (r < 40 && g < 40 && b < 40) ++ground;
            if (r > 180 && g > 180 && b > 180) ++text;
        }
    return ground > shot.width * shot.height / 2 && text > 20;
}

TEST_F(Capture, HotkeyDragGrabAndRecognition) {
    Sandbox box;
    Desktop desktop;
    std::unique_ptr<TextWindow> page;
    waitUntil([&] {
        page = std::make_unique<TextWindow>("日本語を読む", 300, 400, 760, 160, 72);
        return page->ok();
    });
    ASSERT_TRUE(page->ok()) << "the window with Japanese text could not be shown";
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();

    desktop.keys({"Control_L", "Alt_L", "x"});
    ASSERT_TRUE(box.waitForLog("OCR requested")) << box.log();
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen";

    // A drag under ten pixels changes nothing: no grab, and the overlay waits for another try.
    desktop.drag(320, 420, 326, 424);
    ASSERT_TRUE(box.waitForLog("too small; ignored")) << box.log();
    EXPECT_EQ(box.log().find("Capture status"), std::string::npos);
    EXPECT_NE(desktop.findWindow("Veltoscope"), 0u);

    // The real drag. While the text is recognised the toast stands 40 pixels above the capture.
    desktop.drag(290, 390, 1070, 570);
    Desktop::Shot toast;
    bool seen = false;
    waitUntil(
        [&] {
            if (box.log().find("[OCR] Region origin:") != std::string::npos) return true;
            const Window w = desktop.findWindow("Veltoscope capture status");
            int x = 0, y = 0, width = 0, height = 0;
            if (w == 0 || !desktop.geometry(w, x, y, width, height)) return false;
            toast = desktop.screenshot(x, y, width, height);
            seen = looksLikeToast(toast);
            if (seen) {
                EXPECT_EQ(x, 290);
                EXPECT_EQ(y, 350);
                EXPECT_EQ(width, 260);
                EXPECT_EQ(height, 34);
            }
            return seen;
        },
        std::chrono::seconds(120));
    ASSERT_TRUE(box.waitForLog("[OCR] Region origin:", std::chrono::seconds(120))) << box.log();
    const std::string log = box.log();
    EXPECT_NE(log.find("Capture status: Recognizing…"), std::string::npos) << log;
    EXPECT_NE(log.find("[OCR] 日本語"), std::string::npos) << log;
    EXPECT_TRUE(seen) << "no screenshot caught the toast while the text was recognised";
    if (seen) toast.savePpm(box.root() + "/toast.ppm");

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

} // namespace
