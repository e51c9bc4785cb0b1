#include "velto_platform/common/fatal.h"

#include <atomic>
#include <cstdlib>

#include "brisktrace/brisktrace.h"

namespace Velto::Platform::Fatal {
namespace {

std::function<void(const std::string&)> g_tell;
std::function<void()> g_dump;
std::atomic<bool> g_ending{false};
// Set once the winning thread has run the hooks; every other fatal path waits for it, so no
// thread starts the normal exit (which destroys the hooks) or cuts the hooks short meanwhile.
std::atomic<bool> g_finished{false};
// Set when the winner is the terminate handler, which ends the process once the hooks are done.
std::atomic<bool> g_winnerEnds{false};
thread_local bool t_finishing = false;

void finish(const std::string& message) {
    struct Finishing {
        Finishing() { t_finishing = true; }
        ~Finishing() { t_finishing = false; }
    } finishing;
    BT_ERROR("Fatal: an error nothing handled ends the program: {}\n", message);
    brisktrace::wait_idle();
    brisktrace::flush();
    if (g_dump) {
        try {
            g_dump();
        } catch (...) {
        }
    }
    if (g_tell) {
        try {
            g_tell(message);
        } catch (...) {
        }
    }
    g_finished.store(true);
    g_finished.notify_all();
}

std::string describeCurrent() {
    try {
        return describe(std::current_exception());
    } catch (...) {
        return {};
    }
}

// Another thread is ending the process: wait until its hooks are done. A hook that itself
// reaches a fatal path must not wait for its own thread.
void waitForWinner() {
    if (t_finishing) return;
    g_finished.wait(false);
}

[[noreturn]] void onTerminate() {
    if (g_ending.exchange(true)) {
        waitForWinner();
        std::_Exit(1);
    }
    g_winnerEnds.store(true);
    finish(describeCurrent());
    std::_Exit(1);
}

} // namespace

void install(std::function<void(const std::string&)> tell, std::function<void()> dump) {
    g_tell = std::move(tell);
    g_dump = std::move(dump);
    g_finished.store(false);
    g_winnerEnds.store(false);
    g_ending.store(false);
    std::set_terminate(onTerminate);
}

int guard(const std::function<int()>& body) {
    try {
        return body();
    } catch (...) {
        if (g_ending.exchange(true)) {
            waitForWinner();
            // A terminating winner ends the process once its hooks are done; returning would
            // start the normal exit (static destructors) beside it. A hook's own error returns.
            if (g_winnerEnds.load() && !t_finishing) std::_Exit(1);
            return 1;
        }
        finish(describeCurrent());
        return 1;
    }
}

std::string describe(const std::exception_ptr& error) {
    if (!error) return "the program was ended without an error to name (std::terminate)";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an error of an unknown kind";
    }
}

} // namespace Velto::Platform::Fatal
