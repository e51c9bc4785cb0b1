/*
 * Implements the shared tools of the X11 tests: starting the private server, running helper
 * programs, waiting, finding windows and faking input. A typical test starts the server, launches
 * a program, polls until its window appears, and then sends keys or clicks through XTest. Results
 * are awaited by polling because other processes act in their own time.
 */
#include "private_x_helpers.h"

#include "support/private_x_server.h"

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

// Windows of other programs come and go while a test looks at them: their errors are expected.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// Returns the child's pid, or -1 when spawning fails. A pid does not mean the program is ready, so
// callers wait for a visible effect. The list must hold at least the program name.
pid_t spawnQuiet(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers refer to the caller's strings, which outlive the spawn call; the list must end
    // with a null pointer.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // Looks the program up in PATH and passes the current environment, so the child sees the
    // private DISPLAY.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

} // namespace

bool startPrivateServer(std::string& why) {
    if (!TestSupport::startPrivateXServer(why, "1280x800x24")) return false;
    // Xlib's default handler ends the process on an error, such as a query for a window that has
    // just closed. The handler applies to the whole process.
    XSetErrorHandler(ignoreErrors);
    return true;
}

Background::Background(const std::vector<std::string>& argv) : pid_(spawnQuiet(argv)) {}

Background::~Background() {
    // A failed spawn leaves -1, and kill with -1 would signal every process the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Blocks until the program has ended, so no zombie stays behind.
        waitpid(pid_, nullptr, 0);
    }
}

bool waitUntil(const std::function<bool()>& done, const std::function<void()>& step, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        // The step runs before the check and the check before the deadline, so even a zero limit
        // gets one full try.
        if (step) step();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

Window findWindow(Display* display, const std::string& name) {
    // An explicit stack replaces recursion. A window that vanishes during the walk makes its query
    // fail and is just skipped.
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
        // Xlib allocates the child list, so it is freed after its ids have been copied.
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
    // None therefore also stands for a failed query, not only for a top-level window.
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return None;
    if (children) XFree(children);
    return parent == root ? None : parent;
}

void rootPosition(Display* display, Window window, int& x, int& y) {
    Window child = None;
    // Translates the window's inner corner, so its border is not included.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
}

void pressKey(Display* display, unsigned long keysym) {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    // Waits until the server has processed the events; the receiving program may still need time.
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
