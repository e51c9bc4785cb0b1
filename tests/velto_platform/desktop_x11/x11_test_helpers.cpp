/*
 * Gives the X11 tests a server to talk to, a started platform and a second client that sends fake
 * input through the XTest extension. ensureXServer settles once per process whether there is a
 * server and keeps the answer with its reason; Client opens the display named by DISPLAY, so that
 * call comes first. Xlib queues requests, so the input methods end in XSync, and waitUntil then
 * polls for their effect.
 */
#include "x11_test_helpers.h"

#include "support/private_x_server.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#include <X11/extensions/XTest.h>

#include "velto_platform/common/platform.h"

namespace VeltoTest {
namespace {

bool reachable() {
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

} // namespace

bool ensureXServer(std::string& why) {
    static std::once_flag once;
    static bool ok = false;
    static std::string reason;
    // Callers that arrive together block here until the first has finished; later calls only read
    // the two statics.
    std::call_once(once, [] {
        std::string privateWhy;
        if (TestSupport::startPrivateXServer(privateWhy)) {
            ok = true;
            return;
        }
        const char* display = std::getenv("DISPLAY");
        if (display != nullptr && display[0] != '\0') {
            ok = reachable();
            if (!ok) reason = std::string("no X server: Xvfb cannot be started and DISPLAY=") + display +
                              " cannot be opened";
            return;
        }
        reason = "no X server: Xvfb cannot be started and DISPLAY is not set";
    });
    why = reason;
    return ok;
}

bool ensurePlatform() {
    static const bool ok = [] {
        // Cleared before init, so that a Wayland session the tests were started from does not show
        // through these variables.
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_SESSION_TYPE");
        const auto result = Velto::Platform::init(Velto::Platform::Options{"Veltoscope", true});
        // Runs inside the static's initializer, so a failed start is reported by the first call
        // alone; later calls just return false.
        if (!result.ok) ADD_FAILURE() << "platform start failed: " << result.code << " " << result.detail;
        return result.ok;
    }();
    return ok;
}

Client::Client() : display(XOpenDisplay(nullptr)) {}
Client::~Client() {
    if (display != nullptr) XCloseDisplay(display);
}

KeyCode Client::keycode(unsigned long keysym) const { return XKeysymToKeycode(display, keysym); }

// Releases go in reverse order, so a modifier given first covers the rest: {Control, C} sends
// Control down, C down, C up, Control up.
void Client::tap(std::initializer_list<unsigned long> keysyms) {
    for (unsigned long k : keysyms) XTestFakeKeyEvent(display, keycode(k), True, CurrentTime);
    for (auto it = std::rbegin(keysyms); it != std::rend(keysyms); ++it)
        XTestFakeKeyEvent(display, keycode(*it), False, CurrentTime);
    XSync(display, False);
}

void Client::movePointer(int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
}

void Client::click(int x, int y) {
    movePointer(x, y);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

bool waitUntil(const std::function<bool()>& done, const std::function<void()>& step, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The step comes before the check and the check before the deadline, so even a limit of 0
        // gets one full try.
        if (step) step();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace VeltoTest
