// The capture status: the recognizing note while a capture is recognised, the failures, the
// time-out, and how the result turned out.
#include "velto_app/app/capture_status.h"

#include <algorithm>
#include <chrono>
#include <future>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/capture_toast.h"
#include "velto_app/ocr/ocr_manager.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_platform/common/refusal.h"
#include "velto_platform/common/screen_permission.h"

namespace {

std::string g_statusText;
bool g_statusIsError = false;
int g_statusX = 0;
int g_statusY = 0;
bool g_awaitingResult = false;
double g_statusStartedAt = 0.0;
double g_statusHideAt = 0.0;
bool g_statusShown = false;

// "Ask me again" waits for the desktop's permission store off the UI thread: the store answers
// once it has written its file, which takes seconds on a busy disk.
struct Forgotten {
    bool done = false;
    std::string why;
};
std::future<Forgotten> g_forgetting;

void showStatus(const std::string& text, bool error, double seconds) {
    g_statusText = text;
    g_statusIsError = error;
    g_statusHideAt = seconds > 0.0 ? glfwGetTime() + seconds : 0.0;
    g_statusShown = true;
    BT_INFO("Capture status{}: {}\n", error ? " (error)" : "", text);
    CaptureToast::show(g_statusText, g_statusIsError, g_statusX, g_statusY);
}

// Long enough to read the two lines and reach the button.
constexpr double kAskAgainSeconds = 12.0;

// The desktop asked once and keeps the learner's "Deny" for every later capture: say so, and
// offer to forget it so that the desktop asks again.
void offerToAskAgain() {
    g_statusText = std::string(VeltoUI::Text::tr("capture.status.screen_refused")) + "\n" +
                   VeltoUI::Text::tr("capture.status.screen_denied_kept");
    g_statusIsError = true;
    g_statusHideAt = glfwGetTime() + kAskAgainSeconds;
    BT_INFO("Capture status (error): {}\n", g_statusText);
    CaptureToast::showWithAction(g_statusText, true, g_statusX, g_statusY, VeltoUI::Text::tr("capture.status.ask_again"),
                                 [] {
                                     if (g_forgetting.valid()) return; // the store is still at it
                                     BT_INFO("Capture status: the desktop's permission store is asked to forget the stored answer\n");
                                     g_forgetting = std::async(std::launch::async, [] {
                                         Forgotten result;
                                         result.done = Velto::Platform::ScreenPermission::forget(result.why);
                                         return result;
                                     });
                                 });
}

void showWhetherForgotten() {
    if (!g_forgetting.valid() || g_forgetting.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    const Forgotten result = g_forgetting.get();
    if (result.done)
        showStatus(VeltoUI::Text::tr("capture.status.will_ask"), false, 4.0);
    else
        showStatus(VeltoUI::Text::fill("capture.status.ask_again_failed", {{"reason", result.why}}), true, 6.0);
}

void setPosition(double x, double y) {
    g_statusX = static_cast<int>(x);
    g_statusY = captureStatusY(y);
}

} // namespace

int captureStatusY(double y) {
    const int top = static_cast<int>(y);
    return top - 40 < 0 ? top + 8 : top - 40;
}

void noteCaptureSubmitted(double x, double y, bool ready) {
    setPosition(x, y);
    if (ready) {
        g_awaitingResult = true;
        g_statusStartedAt = glfwGetTime();
        showStatus(VeltoUI::Text::tr("capture.status.recognizing"), false, 0.0);
    } else {
        g_awaitingResult = false;
        showStatus(VeltoUI::Text::tr("capture.status.models_failed"), true, 4.0);
    }
}

void showCaptureWaiting(int x, int y) {
    g_statusX = x;
    g_statusY = y;
    g_awaitingResult = false;
    showStatus(VeltoUI::Text::tr("capture.status.waiting_screen"), false, 0.0);
}

void showCaptureFailed(double x, double y, bool refused, const std::string& reason) {
    setPosition(x, y);
    g_awaitingResult = false;
    std::string text = refused ? std::string(VeltoUI::Text::tr("capture.status.screen_refused"))
                               : VeltoUI::Text::fill("capture.status.screen_failed", {{"reason", reason}});
    // A desktop that said why it shares no screen (no portal, a declined request) has that said
    // too: "capture again" alone would not help there.
    const auto [code, why] = Velto::Platform::Refusal::splitReason(reason);
    if (refused && code == Velto::Platform::Refusal::kScreenDenied &&
        Velto::Platform::ScreenPermission::stored() == Velto::Platform::ScreenPermission::Stored::Denied) {
        offerToAskAgain();
        return;
    }
    if (refused && code == Velto::Platform::Refusal::kScreenDenied && !why.empty()) text += "\n" + std::string(why);
    showStatus(text, true, 5.0);
}

void showCaptureOutcome(const std::string& text, double seconds) {
    g_awaitingResult = false;
    showStatus(text, true, seconds);
}

double captureSubmittedAt() { return g_statusStartedAt; }

bool awaitingCaptureResult() { return g_awaitingResult; }

const std::string& captureStatusText() { return g_statusText; }

bool captureStatusIsError() { return g_statusIsError; }

bool captureInProgress() { return g_awaitingResult || g_statusShown; }

void hideCaptureStatus() {
    g_awaitingResult = false;
    g_statusShown = false;
    g_statusHideAt = 0.0;
    CaptureToast::hide();
}

void updateCaptureStatus() {
    showWhetherForgotten();
    const double now = glfwGetTime();
    if (g_statusHideAt > 0.0 && now >= g_statusHideAt) {
        hideCaptureStatus();
        return;
    }
    // A huge screen's capture has a longer deadline than the configured one.
    const auto& manager = Velto::OCR::OCRManager::get();
    const double limit = std::max(manager.timeoutMs.load(), manager.captureDeadlineMs.load()) / 1000.0 + 1.0;
    if (g_awaitingResult && now - g_statusStartedAt > limit) {
        g_awaitingResult = false;
        showStatus(VeltoUI::Text::tr("capture.status.timed_out"), true, 3.0);
    }
}
