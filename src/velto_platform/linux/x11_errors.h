#pragma once
// X protocol errors arrive through one process-wide handler. A trap records the errors of one
// connection on the calling thread; errors nobody traps are logged and ignored, because Xlib's
// default handler would end the whole program over a stale window id. A lost connection (the X
// server ended with the session, or crashed) ends the program once, from whichever thread saw
// it first.
#include <X11/Xlib.h>

namespace Velto::Platform::X11 {

// Both handlers, protocol errors and the lost connection. Idempotent; safe from any thread.
void installErrorHandler();

class ErrorTrap {
public:
    explicit ErrorTrap(::Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has answered every request sent so far and returns the first error
    // code caught (Success, 0, when there was none).
    int sync();
    int code() const { return m_code; }

private:
    friend int handleError(::Display*, XErrorEvent*);
    ::Display* m_display;
    ErrorTrap* m_outer;
    int m_code = Success;
};

int handleError(::Display* display, XErrorEvent* error);
int handleConnectionLost(::Display* display);

} // namespace Velto::Platform::X11
