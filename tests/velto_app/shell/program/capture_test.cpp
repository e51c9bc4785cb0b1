// One capture from the hotkey to the recognised text, as a user makes it: Ctrl+Alt+X, a drag
// over a window showing Japanese, the grab, the recognition, and the toast meanwhile. The
// recogniser's thread is held while the toast is looked at, so that the toast stays up however
// fast or slow the machine recognises the text.
#include <gtest/gtest.h>

#include <memory>

#include "held_thread_helpers.h"
#include "on_private_display.h"
#include "program_helpers.h"

namespace {
using namespace ShellTest;

class Capture : public OnPrivateDisplay {};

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
    ASSERT_TRUE(box.waitForLog("models primed for capture sizes", std::chrono::seconds(120))) << box.log();

    desktop.keys({"Control_L", "Alt_L", "x"});
    ASSERT_TRUE(box.waitForLog("OCR requested")) << box.log();
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen";

    // A drag under ten pixels changes nothing: no grab, and the overlay waits for another try.
    desktop.drag(320, 420, 326, 424);
    ASSERT_TRUE(box.waitForLog("too small; ignored")) << box.log();
    EXPECT_EQ(box.log().find("Capture status"), std::string::npos);
    EXPECT_NE(desktop.findWindow("Veltoscope"), 0u);

    // The real drag. While the text is recognised the toast stands 40 pixels above the capture.
    HeldThread recogniser(app, "velto-ocr");
    ASSERT_TRUE(recogniser.held()) << recogniser.why();
    desktop.drag(290, 390, 1070, 570);
    ASSERT_TRUE(box.waitForLog("Capture status: Recognizing…")) << box.log();
    Desktop::Shot toast;
    int x = 0, y = 0, width = 0, height = 0;
    const bool seen = waitUntil(
        [&] {
            const Window w = desktop.findWindow("Veltoscope capture status");
            if (w == 0 || !desktop.geometry(w, x, y, width, height)) return false;
            toast = desktop.screenshot(x, y, width, height);
            return looksLikeToast(toast);
        },
        std::chrono::seconds(60));
    EXPECT_EQ(box.log().find("[OCR] Region origin:"), std::string::npos) << "recognised while the recogniser was held";
    recogniser.release();
    ASSERT_TRUE(seen) << "the toast was not drawn while the text was recognised";
    toast.savePpm(box.root() + "/toast.ppm");
    EXPECT_EQ(x, 290);
    EXPECT_EQ(y, 350);
    EXPECT_EQ(width, 260);
    EXPECT_EQ(height, 34);

    ASSERT_TRUE(box.waitForLog("[OCR] Region origin:", std::chrono::seconds(120))) << box.log();
    const std::string log = box.log();
    EXPECT_NE(log.find("Capture status: Recognizing…"), std::string::npos) << log;
    EXPECT_NE(log.find("[OCR] 日本語"), std::string::npos) << log;

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

} // namespace
