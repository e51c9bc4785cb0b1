#include "velto_platform/linux/x11_errors.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "brisktrace/brisktrace.h"

namespace Velto::Platform::X11 {
namespace {
// Each connection is used by one thread only, and Xlib calls the handler on the thread that
// reads the error, so the trap of that thread is the one that asked.
thread_local ErrorTrap* t_trap = nullptr;
} // namespace

int handleError(::Display* display, XErrorEvent* error) {
    for (ErrorTrap* trap = t_trap; trap != nullptr; trap = trap->m_outer) {
        if (trap->m_display != display) continue;
        if (trap->m_code == Success) trap->m_code = error->error_code;
        return 0;
    }
    BT_DEBUG("X11: protocol error {} of request {}.{} ignored\n", static_cast<int>(error->error_code),
             static_cast<int>(error->request_code), static_cast<int>(error->minor_code));
    return 0;
}

// Xlib's own handler calls exit() on the thread that noticed. Several threads hold connections of
// their own (the hotkeys, the clipboard, the windows), so they can notice at once, and two exit()
// calls running the same exit handlers free the same memory twice. Nothing can be drawn, grabbed
// or cleaned up with the server gone: the first thread to notice says so and ends the program
// without running the handlers; any other waits for that.
int handleConnectionLost(::Display*) {
    static std::atomic_flag ending = ATOMIC_FLAG_INIT;
    if (ending.test_and_set())
        for (;;) pause();
    BT_ERROR("X11: the connection to the X server was lost (the desktop session ended?); the program ends\n");
    brisktrace::flush();
    std::_Exit(1);
}

void installErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        XSetErrorHandler(&handleError);
        XSetIOErrorHandler(&handleConnectionLost);
    });
}

ErrorTrap::ErrorTrap(::Display* display) : m_display(display), m_outer(t_trap) {
    installErrorHandler();
    t_trap = this;
}

ErrorTrap::~ErrorTrap() { t_trap = m_outer; }

int ErrorTrap::sync() {
    if (m_display != nullptr) XSync(m_display, False);
    return m_code;
}

} // namespace Velto::Platform::X11
