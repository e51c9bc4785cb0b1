#include "velto_cli/interruption.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "brisktrace/brisktrace.h"
#include "velto_cli/cli_log.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/script/script_runner.h"
#include "velto_core/settings/paths.h"
#include "velto_platform/common/crash_dump.h"

namespace VeltoCli::Interruption {

namespace {

// Long enough for an import to reach its next check and remove its copy; short enough that
// a second Ctrl-C is not needed.
constexpr auto kGrace = std::chrono::seconds(10);

std::atomic<int> g_signal{0};
std::mutex g_pathsMtx;
std::vector<std::string> g_paths;

sigset_t handledSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void writeError(const char* text) {
    // The main thread may be writing through std::cerr: one write call keeps the line whole.
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void removeLeftovers() {
    std::vector<std::string> paths;
    {
        std::lock_guard lock(g_pathsMtx);
        paths = g_paths;
    }
    // The update's copy is always known (once the folders are); other commands name theirs.
    if (const std::string main = Settings::getMainDatabasePath(); std::filesystem::path(main).is_absolute())
        paths.push_back(main + ".building");
    for (const std::string& path : paths) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
}

void takeSignals() {
    Velto::Platform::CrashDump::armThread();
    const sigset_t set = handledSignals();
    int sig = 0;
    if (sigwait(&set, &sig) != 0) return;
    g_signal = sig;
    writeError(sig == SIGINT ? "velto_cli: interrupted (Ctrl-C); stopping and cleaning up\n"
                             : "velto_cli: asked to stop (SIGTERM); stopping and cleaning up\n");
    CLI_DEBUG("Interrupted by signal {}.\n", std::to_string(sig));
    DictManagement::cancelUpdate();
    interruptScripts();
    // The command stops and main() ends the process; if it does not in time, end it here.
    std::this_thread::sleep_for(kGrace);
    removeLeftovers();
    writeError("velto_cli: the command did not stop in time; ended\n");
    brisktrace::flush();
    std::_Exit(128 + sig);
}

} // namespace

void block() {
    const sigset_t set = handledSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool start() {
    try {
        std::thread(takeSignals).detach();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int signal() { return g_signal.load(); }

bool requested() { return g_signal.load() != 0; }

void removeIfStuck(const std::string& path) {
    std::lock_guard lock(g_pathsMtx);
    g_paths.push_back(path);
}

int finish() {
    const int sig = g_signal.load();
    std::cerr << "velto_cli: interrupted; the command was stopped" << std::endl;
    brisktrace::flush();
    return 128 + sig;
}

} // namespace VeltoCli::Interruption
