#include "x11_test_helpers.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/extensions/XTest.h>

#include "velto_platform/common/platform.h"

namespace VeltoTest {
namespace {

pid_t g_xvfb = -1;

void stopXvfb() {
    if (g_xvfb > 0) {
        kill(g_xvfb, SIGTERM);
        waitpid(g_xvfb, nullptr, 0);
        g_xvfb = -1;
    }
}

bool reachable() {
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

// Starts Xvfb on a free number of our range; -displayfd tells us when it is ready, and -noreset
// keeps it from restarting (and refusing connections) whenever its last client leaves. The
// server dies with this process, so a crashed test leaves no server behind.
bool tryXvfb(int n) {
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (access(lock.c_str(), F_OK) == 0 || access(socket.c_str(), F_OK) == 0) return false;
    int ready[2];
    if (pipe(ready) != 0) return false;
    const std::string name = ":" + std::to_string(n);
    const std::string fd = std::to_string(ready[1]);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        close(ready[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "+extension",
               "XTEST", "-noreset", "-displayfd", fd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    if (pid < 0) {
        close(ready[0]);
        return false;
    }
    char buffer[16] = {};
    pollfd wait{ready[0], POLLIN, 0};
    const bool answered = poll(&wait, 1, 10000) > 0 && read(ready[0], buffer, sizeof buffer - 1) > 0;
    close(ready[0]);
    if (!answered) {   // lost a race for this number, or no Xvfb at all
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    g_xvfb = pid;
    std::atexit(stopXvfb);
    setenv("DISPLAY", name.c_str(), 1);
    return reachable();
}

// A private server keeps each test's keys, pointer and grabs away from tests running beside it;
// while all of our numbers are taken, wait for one to come free.
// Test processes pick their numbers one at a time: two servers racing for one number can both
// believe they won it.
bool startXvfb() {
    const int pickLock = open("/tmp/.velto-xvfb-pick.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pickLock >= 0) flock(pickLock, LOCK_EX);
        bool started = false;
        for (int n = 101; n <= 109 && !started; ++n) started = tryXvfb(n);
        if (pickLock >= 0) flock(pickLock, LOCK_UN);
        if (started) {
            close(pickLock);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (pickLock >= 0) close(pickLock);
    return false;
}

bool xvfbInstalled() { return system("command -v Xvfb >/dev/null 2>&1") == 0; }

} // namespace

bool ensureXServer(std::string& why) {
    static std::once_flag once;
    static bool ok = false;
    static std::string reason;
    std::call_once(once, [] {
        if (xvfbInstalled() && startXvfb()) {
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
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_SESSION_TYPE");
        const auto result = Velto::Platform::init(Velto::Platform::Options{"Veltoscope", true});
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
        if (step) step();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace VeltoTest
