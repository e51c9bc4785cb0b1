// Start-up of velto_app up to its main loop, without loading the recognition models (the
// engine is switched off): a fresh home under a private Xvfb, the program started as a user
// would, the time taken until it reports "Entering main loop...". Goal: under 500 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/bench_help.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Tries display numbers from 159 down to 151 and returns the pid of the first server that reports
// itself ready, its name stored in `display`; -1 if none does or a pipe can't be made. The caller
// owns the process and has to kill and reap it.
pid_t startXvfb(std::string& display) {
    for (int n = 159; n >= 151; --n) {
        if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) continue;
        int ready[2];
        if (pipe(ready) != 0) return -1;
        const pid_t pid = fork();
        if (pid == 0) {
            // Ties the server's life to the bench, so it doesn't linger if the bench dies before
            // its own kill.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(ready[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            // The write end stays open across exec: Xvfb writes its display number to the
            // -displayfd descriptor once it is ready for clients.
            const std::string name = ":" + std::to_string(n), fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-displayfd",
                   fd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // With the parent's copy closed, a server that exits early, or a failed exec, shows up at
        // once as end of file instead of using up the 10 s wait.
        close(ready[1]);
        char buffer[16] = {};
        pollfd wait{ready[0], POLLIN, 0};
        const bool ok = poll(&wait, 1, 10000) > 0 && read(ready[0], buffer, sizeof buffer - 1) > 0;
        close(ready[0]);
        if (ok) {
            display = ":" + std::to_string(n);
            return pid;
        }
        // A server that failed or stayed silent is ended and reaped before the next number is
        // tried.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return -1;
}

// Milliseconds of the day of a log line "YYYY-MM-DD HH:MM:SS.mmm ..." that holds `marker`; -1 if none.
double stamp(const std::string& log, const std::string& marker) {
    const auto at = log.find(marker);
    if (at == std::string::npos) return -1;
    const auto begin = log.rfind('\n', at);
    // 23 characters are exactly the date, time and milliseconds; the scan then skips the 11 of the
    // date and its space. A time of 00:01:02.345 gives 62345.
    const std::string line = log.substr(begin == std::string::npos ? 0 : begin + 1, 23);
    int h = 0, m = 0, sec = 0, ms = 0;
    if (std::sscanf(line.c_str() + 11, "%d:%d:%d.%d", &h, &m, &sec, &ms) != 4) return -1;
    return ((h * 60.0 + m) * 60.0 + sec) * 1000.0 + ms;
}

// Durations in milliseconds between neighbouring log markers, collected over the runs so that main
// can print medians.
struct Phases {
    std::vector<double> text, services, window, imgui, rest;
};
Phases g_phases;

void notePhases(const std::string& log) {
    const double a = stamp(log, "Interface text:"), b = stamp(log, "=== Veltoscope Hotkeys ==="),
                 c = stamp(log, "Menu window opened"), d = stamp(log, "OCR engine:"),
                 e = stamp(log, "Entering main loop...");
    // A run counts with all five markers or not at all, which keeps the four filled vectors the
    // same length.
    if (a < 0 || b < 0 || c < 0 || d < 0 || e < 0) return;
    g_phases.services.push_back(b - a);
    g_phases.window.push_back(c - b);
    g_phases.imgui.push_back(d - c);
    g_phases.rest.push_back(e - d);
}

// Sorts its own copy, so the caller's order survives. Seven values give index 3, the true middle;
// six also give index 3, the upper of the two middle ones.
double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One start: milliseconds until the main loop, or -1.
double oneStart(const std::string& display) {
    // mkdtemp writes the final name into this array, so it can't be a string literal.
    char tmpl[] = "/tmp/velto-bench-XXXXXX";
    const fs::path root = mkdtemp(tmpl);
    fs::create_directories(root / "prefix/bin");
    fs::create_directories(root / "home/.config/Veltoscope");
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    // The program is taken from the directory of the bench's own executable, so both have to be
    // there; copy_file throws if it is missing.
    fs::copy_file(fs::read_symlink("/proc/self/exe").parent_path() / "velto_app", root / "prefix/bin/velto_app");
    // The temporary stream is closed at the end of this statement, so the settings are written
    // before the program starts.
    std::ofstream(root / "home/.config/Veltoscope/config.yml") << "log_type: console\nlog_level: debug\nocr:\n  engine: none\n";

    int out[2];
    if (pipe(out) != 0) return -1;
    const std::string program = (root / "prefix/bin/velto_app").string();
    // This is the whole environment passed to execve; nothing of the user's session reaches the
    // program.
    std::vector<std::string> env = {"HOME=" + (root / "home").string(), "XDG_RUNTIME_DIR=" + (root / "run").string(),
                                    "DISPLAY=" + display, "PATH=/usr/bin:/bin"};
    // Taken before fork, so creating the process and loading the program count towards the result.
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(out[0]);
        dup2(out[1], 2);
        dup2(out[1], 1);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    close(out[1]);
    std::string seen;
    double ms = -1;
    char buffer[4096];
    while (ms < 0) {
        pollfd wait{out[0], POLLIN, 0};
        // The 30 s limit applies to each silence, not to the whole start: every piece of output
        // begins it anew.
        if (poll(&wait, 1, 30000) <= 0) break;
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
        // Searches all output so far, since the marker may be split between two reads.
        if (seen.find("Entering main loop...") != std::string::npos)
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    notePhases(seen);
    kill(pid, SIGTERM);
    // Waits for the program to end before its home is deleted, as it could still be writing there.
    waitpid(pid, nullptr, 0);
    close(out[0]);
    std::error_code ec;
    // The error_code form doesn't throw on a file system error, so a failed clean-up can't cost
    // the measurement.
    fs::remove_all(root, ec);
    return ms;
}

} // namespace

constexpr const char* kUsage =
    "usage: bench_shell_startup\n"
    "  Start-up of build/bin/velto_app up to its main loop under a private Xvfb, the recognition\n"
    "  engine switched off: seven starts, median and spread. Goal: under 500 ms. No options.\n";

int main(int argc, char** argv) {
    // A result of zero or more is the exit code to leave with; a negative one means carry on.
    if (const int done = BenchHelp::noOptions(argc, argv, kUsage); done >= 0) return done;
    std::string display;
    const pid_t xvfb = startXvfb(display);
    if (xvfb < 0) {
        std::printf("shell start-up: no private X server could be started\n");
        return 0;
    }
    std::vector<double> times;
    // The starts run one after another on the same X server, each with its own home. Failed ones
    // are left out, so the printed run count can be below seven.
    for (int i = 0; i < 7; ++i) {
        const double ms = oneStart(display);
        if (ms >= 0) times.push_back(ms);
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    if (times.empty()) {
        std::printf("shell start-up: the program never reached its main loop\n");
        return 0;
    }
    std::sort(times.begin(), times.end());
    std::printf("velto_app start-up to the main loop (fresh home, models not loaded, %zu runs)\n", times.size());
    std::printf("  min %.1f ms, median %.1f ms, max %.1f ms (goal: under 500 ms)\n", times.front(),
                times[times.size() / 2], times.back());
    std::printf("  median phases: interface text to desktop services %.0f ms, GLFW + main window (OpenGL context) "
                "%.0f ms, OpenGL loader + ImGui + fonts %.0f ms, OCR start to main loop %.0f ms\n",
                median(g_phases.services), median(g_phases.window), median(g_phases.imgui), median(g_phases.rest));
    return 0;
}
