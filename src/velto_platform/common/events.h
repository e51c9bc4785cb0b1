#pragma once
// What the desktop tells the program asynchronously: one value type and one process-wide FIFO.
// Producers are the UI thread (inside pump) and the hotkey listener; the shell drains it once
// per main-loop pass. Posting wakes nobody: an event waits for the next drain.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "velto_platform/common/session.h"

namespace Velto::Platform {

struct HotkeyPressed {
    std::int32_t id = 0;
    std::int32_t reserved = 0;   // always 0; nobody reads it
};
struct TrayCommand {
    std::int32_t id = 0;
};
struct ClipboardChanged {};
struct SessionLocked {};
struct SessionUnlocked {};
struct InstanceCommand {
    std::string command;
    std::vector<std::string> arguments;
};
struct ServiceStateChanged {
    std::string service;   // a row name of the service table, such as "Hotkeys"
    ServiceState state = ServiceState::Ready;
    std::string detail;    // a refusal text (code, or code + ": " + reason)
};
struct QuitRequested {};

// The alternative's index is part of the contract (0 to 7): keep this order.
using Event = std::variant<HotkeyPressed, TrayCommand, ClipboardChanged, SessionLocked, SessionUnlocked,
                           InstanceCommand, ServiceStateChanged, QuitRequested>;

// Appends the event; never refuses or drops one.
void post(Event event);
// Moves the oldest event into `out`; false (and `out` untouched) when the queue is empty.
bool nextEvent(Event& out);
std::size_t pendingEvents();
void clearEvents();

} // namespace Velto::Platform
