#pragma once
// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts) on a
// Wayland desktop that offers it: one session for the run, the whole set of shortcuts bound at
// once, each press posted as HotkeyPressed. UI thread only; its answers arrive through pump.
#include <functional>
#include <map>

#include "velto_platform/common/keys.h"

namespace Velto::Platform::Hotkeys::ShortcutPortal {

// What the hotkeys fall back on when the desktop declines them: the shortcuts it was asked for.
using Fallback = std::function<void(const std::map<int, Combo>&)>;

// Connects and follows the portal's answers from the next pump on; false without a session bus.
// A declined set closes the portal (binds go elsewhere from then on) and is handed to `fallback`.
bool open(Fallback fallback);
bool active();
// Records the shortcut; the desktop is asked for the whole set at the next pump. A set it
// declines, wholly or in part, is posted as a "shortcut-refused" change of the Hotkeys service.
void bind(int id, const Combo& combo);
void unbind(int id);
void close();

} // namespace Velto::Platform::Hotkeys::ShortcutPortal
