#include "popup_window_helpers.h"

#include <chrono>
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

#include <X11/Xlib.h>

namespace PopupWindowTest {
namespace {

constexpr int kFirstDisplay = 161;
constexpr int kLastDisplay = 169;
pid_t g_server = -1;

void stopServer() {
    if (g_server > 0) {
        kill(g_server, SIGTERM);
        waitpid(g_server, nullptr, 0);
        g_server = -1;
    }
}

// -displayfd tells when the server is ready; it dies with this process.
bool tryDisplay(int n) {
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
    if (!answered) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    // The server said it is ready; on a loaded machine its first connection can still be
    // refused for a moment, so wait until a client really gets in.
    bool reachable = false;
    for (int attempt = 0; attempt < 200 && !reachable; ++attempt) {
        if (::Display* probe = XOpenDisplay(name.c_str())) {
            XCloseDisplay(probe);
            reachable = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (!reachable) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    g_server = pid;
    std::atexit(stopServer);
    setenv("DISPLAY", name.c_str(), 1);
    return true;
}

} // namespace

bool ensurePrivateDisplay(std::string& why) {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return;
        // One process at a time picks a number: two racing for one could both think they won.
        const int pickLock = open("/tmp/.velto-xvfb-pick.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ok && std::chrono::steady_clock::now() < deadline) {
            if (pickLock >= 0) flock(pickLock, LOCK_EX);
            for (int n = kFirstDisplay; n <= kLastDisplay && !ok; ++n) ok = tryDisplay(n);
            if (pickLock >= 0) flock(pickLock, LOCK_UN);
            if (!ok) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (pickLock >= 0) close(pickLock);
    });
    if (!ok) why = "no private X server: Xvfb is missing or every display of our range is taken";
    return ok;
}

} // namespace PopupWindowTest
