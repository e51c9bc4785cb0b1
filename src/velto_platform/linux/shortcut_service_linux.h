#pragma once
// What a Wayland desktop does with our global hotkeys: its X11 grabs only see keys while an X11
// window has the focus, so the learner is told how else to start a capture.
#include "velto_platform/linux/shortcut_portal_linux.h"

namespace Velto::Platform::Hotkeys::Linux {

// Once the listener runs, on a Wayland session: opens the shortcut portal where the desktop
// offers one (the hotkeys are bound there from then on); without one, posts the
// "no-shortcut-service" change of the Hotkeys service. Nothing on an X11 session.
// Shortcuts the desktop declines go to `fallback`.
void announceShortcutService(const ShortcutPortal::Fallback& fallback);

} // namespace Velto::Platform::Hotkeys::Linux
