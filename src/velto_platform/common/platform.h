#pragma once
// Start and stop of the desktop integration, and the per-pass pump of the main loop.
#include <string>

#include "velto_platform/common/session.h"

namespace Velto::Platform {

struct Options {
    std::string appName;         // the shell passes "Veltoscope"
    bool needsOverlays = true;   // a desktop that cannot place windows over others refuses the start
};

struct InitResult {
    bool ok = false;
    std::string code;     // a refusal code when the desktop refuses the program, else empty
    std::string detail;   // empty on success; the English failure text otherwise
};

// Once per process on the UI thread, before any tray, watch or hotkey call: fixes the session
// profile, opens the hidden message window and installs the SIGINT/SIGTERM handlers.
InitResult init(const Options& options);
// Once per main-loop pass on the UI thread: turns what the desktop reported since the last pass
// into platform events, without waiting; a signal seen since the last pass posts QuitRequested.
void pump();
// Once at the end of the run: removes the tray icon and stops the watches' notifications.
void shutdown();
// The process-wide profile; defaults until init fixes it.
const SessionProfile& session();

} // namespace Velto::Platform
