#pragma once
// What the other desktop services on Linux hang on: the platform's own X connection with its
// unmapped message window (the counterpart of a hidden message window), and hooks into pump and
// shutdown. UI thread only.
#include <functional>

#include <X11/Xlib.h>

#include "velto_platform/common/session.h"

namespace Velto::Platform::X11 {

// Null / None before init or after a failed init.
::Display* connection();
Window messageWindow();

// Every event that pump takes off the platform connection is offered to these handlers in the
// order they were added (the tray's windows live on this connection too).
using EventHandler = std::function<void(XEvent&)>;
void addEventHandler(EventHandler handler);
// Run by pump after the X events, for services with a channel of their own (D-Bus, sockets).
using PumpHook = std::function<void()>;
void addPumpHook(PumpHook hook);
// Run by shutdown, in the order they were added (the tray removes its icon here).
void addShutdownHook(std::function<void()> hook);

// The profile that init fills; services that find something out during start-up (a tray host,
// a speech service) record it here on the UI thread.
SessionProfile& editableSession();

} // namespace Velto::Platform::X11
