#pragma once
// The desktop portal's screen cast (org.freedesktop.portal.ScreenCast): a session that shares one
// monitor as a PipeWire stream. The session lives on a connection of its own, and ends when it is
// closed or that connection goes.
#include <cstdint>
#include <functional>
#include <string>

#include "velto_platform/common/rect.h"

struct DBusConnection;

namespace Velto::Platform::Portal::ScreenCast {

struct Session {
    DBusConnection* bus = nullptr;   // ours; closed by close()
    std::string handle;              // the session's object path
    int pipeWireFd = -1;             // a connection to the desktop's PipeWire, ours to close
    std::uint32_t node = 0;          // the monitor's stream on it
    // Where the monitor stands on the desktop, in desktop pixels; a zero size when the desktop
    // did not say (the stream's frames then cover the whole desktop from 0,0).
    Rect area;
};

struct Refusal {
    int code = -1;          // the Response code (1 cancelled, 2 ended otherwise); -1 without one
    std::string why;
};

// Asks for one monitor's stream and opens the PipeWire connection for it. The desktop may ask the
// user first (a source dialog); `abandoned` is polled meanwhile and ends the wait. Blocks; any
// thread but the UI's. False with the reason in `refusal`.
bool open(Session& session, const std::function<bool()>& abandoned, Refusal& refusal);
// True once the desktop ended the session itself (its Closed signal, or the bus went away).
// Reads what arrived without waiting longer than `waitMs`.
bool endedByDesktop(Session& session, int waitMs);
// Ends the session and lets go of everything it held.
void close(Session& session);

} // namespace Velto::Platform::Portal::ScreenCast
