/*
 * On a Wayland session, binds the global hotkeys through the desktop portal or posts that the
 * Hotkeys service is unavailable; other sessions are left alone.
 */
#include "velto_platform/linux/shortcut_service_linux.h"

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/events.h"
#include "velto_platform/common/platform.h"
#include "velto_platform/common/refusal.h"
#include "velto_platform/linux/shortcut_portal_linux.h"

namespace Velto::Platform::Hotkeys::Linux {

void announceShortcutService(const ShortcutPortal::Fallback& fallback) {
    const SessionProfile& profile = session();
    if (profile.session != kSessionWayland) return;
    if (const auto portal = profile.portals.find("GlobalShortcuts"); portal != profile.portals.end()) {
        BT_INFO("Hotkeys: the desktop offers GlobalShortcuts v{}; the hotkeys are bound there\n", portal->second);
        // Only a successful open ends here. When open fails, for example without a session bus,
        // control falls through to the same Unavailable post as on a desktop without the portal.
        if (ShortcutPortal::open(fallback)) return;
    }
    post(ServiceStateChanged{
        "Hotkeys", ServiceState::Unavailable,
        Refusal::withCode(Refusal::kNoShortcutService,
                          "this Wayland desktop has no shortcut portal; the hotkeys reach the program only while "
                          "one of its own windows or another X11 window has the focus")});
}

} // namespace Velto::Platform::Hotkeys::Linux
