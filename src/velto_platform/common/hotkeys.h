#pragma once
// Global hotkeys: one listener thread owns every registration with the desktop and turns each
// press into a HotkeyPressed event. Callers on other threads send it requests and wait for the answer.
#include <string>

#include "velto_platform/common/keys.h"
#include "velto_platform/common/session.h"

namespace Velto::Platform::Hotkeys {

// Starts the listener once per process and returns when it can take requests (or has failed).
void start();
// Asks the listener to end and waits for it, at most about one second.
void stop();
// True when the combination is now held under `id`; a press then posts HotkeyPressed{id}.
bool bind(int id, const Combo& combo);
void unbind(int id);
// The dismiss hotkey: plain Escape while active.
void setDismissActive(bool active, int id);
// Ready while the listener runs, Unavailable before start and after stop.
ServiceState state();
// The most recent refusal (a refusal text); empty when there was none; a success keeps it.
std::string lastRefusal();

} // namespace Velto::Platform::Hotkeys
