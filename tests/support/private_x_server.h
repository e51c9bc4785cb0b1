#pragma once
// A private Xvfb for one test process: the test's keys, pointer, grabs and tray hosts stay away
// from tests running beside it. Xvfb picks a free display number itself (-displayfd), so test
// processes never race for one; -noreset keeps it from restarting (and refusing connections)
// whenever its last client leaves; it dies with this process, so a crashed test leaves no
// server behind. DISPLAY points at it afterwards.
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

namespace TestSupport {

namespace detail {

inline pid_t g_privateX = -1;

inline void stopPrivateX() {
    if (g_privateX > 0) {
        kill(g_privateX, SIGTERM);
        waitpid(g_privateX, nullptr, 0);
        g_privateX = -1;
    }
}

inline void endChild(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// Starts the server and returns its display name ("" when it did not come up).
inline std::string launchPrivateX(const std::string& screen) {
    int ready[2];
    if (pipe(ready) != 0) return "";
    const std::string fd = std::to_string(ready[1]);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        close(ready[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "+extension", "XTEST", "-noreset",
               "-displayfd", fd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    if (pid < 0) {
        close(ready[0]);
        return "";
    }
    std::string number;
    char buffer[16];
    pollfd wait{ready[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&wait, 1, 20000) > 0) {
        const ssize_t got = read(ready[0], buffer, sizeof buffer);
        if (got <= 0) break;
        number.append(buffer, static_cast<size_t>(got));
    }
    close(ready[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
        endChild(pid);
        return "";
    }
    const std::string name = ":" + number;
    // The server said it is ready; on a loaded machine its first connection can still be
    // refused for a moment, so wait until a client really gets in.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (::Display* probe = XOpenDisplay(name.c_str())) {
            XCloseDisplay(probe);
            g_privateX = pid;
            std::atexit(stopPrivateX);
            return name;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    endChild(pid);
    return "";
}

} // namespace detail

// Starts the process's private X server once (later calls answer as the first did) and points
// DISPLAY at it; `why` says what failed.
inline bool startPrivateXServer(std::string& why, const std::string& screen = "1920x1080x24") {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [&screen] {
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
            failure = "Xvfb is not installed";
            return;
        }
        const std::string name = detail::launchPrivateX(screen);
        if (name.empty()) {
            failure = "the private Xvfb did not come up";
            return;
        }
        setenv("DISPLAY", name.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_SESSION_TYPE");
    });
    why = failure;
    return failure.empty();
}

} // namespace TestSupport
