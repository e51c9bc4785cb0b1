#include "private_x_helpers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace VeltoTestX {
namespace {

pid_t g_server = -1;

// Windows of other programs come and go while a test looks at them: their errors are expected.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

void stopServer() {
    if (g_server > 0) {
        kill(g_server, SIGTERM);
        waitpid(g_server, nullptr, 0);
        g_server = -1;
    }
}

pid_t spawnQuiet(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

} // namespace

bool startPrivateServer(std::string& why) {
    if (g_server > 0) return true;
    for (int n = 111; n <= 119; ++n) {
        if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) continue;
        int ready[2];
        if (pipe(ready) != 0) break;   // the write end is inherited: Xvfb reports on it when ready
        const std::string name = ":" + std::to_string(n);
        const pid_t pid = spawnQuiet({"Xvfb", name, "-screen", "0", "1280x800x24", "-nolisten", "tcp", "+extension",
                                      "XTEST", "-displayfd", std::to_string(ready[1])});
        close(ready[1]);
        if (pid < 0) {
            close(ready[0]);
            why = "Xvfb could not be started";
            return false;
        }
        char buffer[16] = {};
        pollfd wait{ready[0], POLLIN, 0};
        const bool answered = poll(&wait, 1, 15000) > 0 && read(ready[0], buffer, sizeof buffer - 1) > 0;
        close(ready[0]);
        if (!answered) {   // another process took this number first
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            continue;
        }
        g_server = pid;
        std::atexit(stopServer);
        XSetErrorHandler(ignoreErrors);
        setenv("DISPLAY", name.c_str(), 1);
        return true;
    }
    why = "no private X server: no display number of 111-119 is free";
    return false;
}

Background::Background(const std::vector<std::string>& argv) : pid_(spawnQuiet(argv)) {}

Background::~Background() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

bool waitUntil(const std::function<bool()>& done, const std::function<void()>& step, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (step) step();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

Window findWindow(Display* display, const std::string& name) {
    std::vector<Window> pending = {DefaultRootWindow(display)};
    while (!pending.empty()) {
        const Window window = pending.back();
        pending.pop_back();
        char* windowName = nullptr;
        if (XFetchName(display, window, &windowName) && windowName != nullptr) {
            const bool match = name == windowName;
            XFree(windowName);
            if (match) return window;
        }
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i) pending.push_back(children[i]);
            if (children) XFree(children);
        }
    }
    return None;
}

Window parentOf(Display* display, Window window) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return None;
    if (children) XFree(children);
    return parent == root ? None : parent;
}

void rootPosition(Display* display, Window window, int& x, int& y) {
    Window child = None;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
}

void pressKey(Display* display, unsigned long keysym) {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

void click(Display* display, int x, int y, unsigned int button) {
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    if (button != 0) {
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
    }
    XSync(display, False);
}

} // namespace VeltoTestX
