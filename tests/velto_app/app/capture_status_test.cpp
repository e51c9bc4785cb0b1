// What the capture status says and when it goes, on the program's clock (set by the test).
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "velto_app/app/capture_status.h"
#include "velto_app/ocr/ocr_manager.h"
#include "velto_app/ui_text/ui_text.h"

namespace {

// The status sits behind free functions and outlives a test, so the fixture clears it before and
// after each one.
class CaptureStatus : public ::testing::Test {
protected:
    void SetUp() override {
        // The program's clock; without a display the toast stays unshown and the clock still runs.
        if (!glfwInit()) {
            glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_NULL);
            ASSERT_TRUE(glfwInit());
        }
        // GLFW must be initialised before its clock can be set. Later times count from here, so
        // 106.0 means six seconds in.
        glfwSetTime(100.0);
        hideCaptureStatus();
    }
    void TearDown() override { hideCaptureStatus(); }
    // Looking the expected text up by key keeps the tests independent of the wording and the
    // language.
    static std::string text(const char* key) { return VeltoUI::Text::tr(key); }
};

TEST_F(CaptureStatus, RecognitionTimesOutAfterTheDeadlineAndASecond) {
    // 5000 ms plus the extra second allow a wait from 100.0 up to 106.0.
    Velto::OCR::OCRManager::get().timeoutMs = 5000;
    noteCaptureSubmitted(10, 300, true);
    EXPECT_EQ(captureStatusText(), text("capture.status.recognizing"));
    EXPECT_FALSE(captureStatusIsError());
    glfwSetTime(106.0);
    updateCaptureStatus();
    EXPECT_TRUE(awaitingCaptureResult()) << "exactly 6 s is not yet late";
    glfwSetTime(106.05);
    updateCaptureStatus();
    EXPECT_FALSE(awaitingCaptureResult());
    EXPECT_EQ(captureStatusText(), text("capture.status.timed_out"));
    EXPECT_TRUE(captureStatusIsError());
}

TEST_F(CaptureStatus, AResultInTimeEndsTheWaitWithoutATimeOut) {
    noteCaptureSubmitted(10, 300, true);
    glfwSetTime(101.0);
    // Shown for 2.5 s from 101.0, so the update at 103.6 falls after its end. The text can still
    // be read at 120.0: the end of showing does not clear it.
    showCaptureOutcome(text("capture.status.no_text"), 2.5);
    glfwSetTime(103.6);
    updateCaptureStatus();
    EXPECT_FALSE(awaitingCaptureResult());
    glfwSetTime(120.0);
    updateCaptureStatus();
    EXPECT_EQ(captureStatusText(), text("capture.status.no_text")) << "no time-out message follows";
}

TEST_F(CaptureStatus, AnEngineNotReadyStartsNoWait) {
    // With the engine not ready the error is set at once, and updates 20 s later must not turn it
    // into a time-out.
    noteCaptureSubmitted(10, 300, false);
    EXPECT_EQ(captureStatusText(), text("capture.status.models_failed"));
    EXPECT_TRUE(captureStatusIsError());
    EXPECT_FALSE(awaitingCaptureResult());
    glfwSetTime(120.0);
    updateCaptureStatus();
    updateCaptureStatus();
    EXPECT_EQ(captureStatusText(), text("capture.status.models_failed"));
}

TEST_F(CaptureStatus, FailedGrabsSayWhy) {
    showCaptureFailed(10, 300, false, "no shared memory");
    EXPECT_EQ(captureStatusText(), VeltoUI::Text::fill("capture.status.screen_failed", {{"reason", "no shared memory"}}));
    // The equality above would also hold if the message had no place for the reason; this check
    // rules that out.
    EXPECT_NE(captureStatusText().find("no shared memory"), std::string::npos);
    showCaptureFailed(10, 300, true, "ignored");
    EXPECT_EQ(captureStatusText(), text("capture.status.screen_refused"));
    EXPECT_FALSE(awaitingCaptureResult());
}

TEST_F(CaptureStatus, AScreenDeniedWithAReasonShowsTheReasonBelow) {
    // The leading "screen-denied: " is cut off and the rest goes on a second line. The bare mark
    // adds no line.
    showCaptureFailed(10, 300, true, "screen-denied: no screenshot portal; install one");
    EXPECT_EQ(captureStatusText(), text("capture.status.screen_refused") + "\nno screenshot portal; install one");
    showCaptureFailed(10, 300, true, "screen-denied");
    EXPECT_EQ(captureStatusText(), text("capture.status.screen_refused"));
    EXPECT_TRUE(captureStatusIsError());
}

} // namespace
