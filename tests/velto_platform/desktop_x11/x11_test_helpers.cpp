#include "x11_test_helpers.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/extensions/XTest.h>

#include "velto_platform/common/platform.h"

extern char** environ;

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

// Starts Xvfb on the first free number of our range; -displayfd tells us when it is ready.
bool startXvfb(std::string& why) {
    for (int n = 101; n <= 109; ++n) {
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (access(lock.c_str(), F_OK) == 0 || access(socket.c_str(), F_OK) == 0) continue;
        int ready[2];
        if (pipe(ready) != 0) break;
        const std::string name = ":" + std::to_string(n);
        const std::string fd = std::to_string(ready[1]);
        const char* argv[] = {"Xvfb", name.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                              "+extension", "XTEST", "-displayfd", fd.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        if (spawned != 0) {
            close(ready[0]);
            why = "no X server: DISPLAY is not set and Xvfb could not be started";
            return false;
        }
        char buffer[16] = {};
        pollfd wait{ready[0], POLLIN, 0};
        const bool answered = poll(&wait, 1, 10000) > 0 && read(ready[0], buffer, sizeof buffer - 1) > 0;
        close(ready[0]);
        if (!answered) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            continue;   // lost a race for this number; try the next
        }
        g_xvfb = pid;
        std::atexit(stopXvfb);
        setenv("DISPLAY", name.c_str(), 1);
        return reachable();
    }
    why = "no X server: DISPLAY is not set and no display number of 101-109 is free";
    return false;
}

} // namespace

bool ensureXServer(std::string& why) {
    static std::once_flag once;
    static bool ok = false;
    static std::string reason;
    std::call_once(once, [] {
        const char* display = std::getenv("DISPLAY");
        if (display != nullptr && display[0] != '\0') {
            ok = reachable();
            if (!ok) reason = std::string("no X server: DISPLAY=") + display + " cannot be opened";
            return;
        }
        ok = startXvfb(reason);
    });
    why = reason;
    return ok;
}

bool ensurePlatform() {
    static const bool ok = [] {
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_SESSION_TYPE");
        return Velto::Platform::init(Velto::Platform::Options{"Veltoscope", true}).ok;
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
