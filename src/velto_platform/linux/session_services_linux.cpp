// The service table of the session report, with the mechanism each service uses on Linux.
#include <cstdlib>

#include "velto_platform/common/capture.h"
#include "velto_platform/common/clipboard.h"
#include "velto_platform/common/hotkeys.h"
#include "velto_platform/common/locations.h"
#include "velto_platform/common/platform.h"
#include "velto_platform/common/product.h"
#include "velto_platform/common/session_lock.h"
#include "velto_platform/common/session_report.h"
#include "velto_platform/common/speech.h"
#include "velto_platform/common/tray.h"
#include "velto_platform/linux/prompt_linux.h"

namespace Velto::Platform {
namespace {

ServiceChoice row(const char* service, std::string backend, ServiceState state, std::string note = {}) {
    return {service, std::move(backend), state, std::move(note)};
}

// The services that only run once the shell started them say so while they do not.
ServiceChoice started(const char* service, const char* backend, ServiceState state) {
    // The note depends on the state alone: Ready leaves it empty, and every other state, Refused
    // included, reads "not started".
    return row(service, backend, state, state == ServiceState::Ready ? "" : "not started");
}

const char* promptBackend() {
    // Asks for the choice anew at each report, from the current DISPLAY. Any tool other than the
    // two named ones is reported as the error stream.
    switch (Prompt::Linux::chooseTool(nullptr, std::getenv("DISPLAY"))) {
    case Prompt::Linux::Tool::Zenity: return "zenity";
    case Prompt::Linux::Tool::Xmessage: return "xmessage";
    default: return "error-stream";
    }
}

// Answers two questions at once: the return value says whether this is a Wayland session,
// `offered` whether the portal is there. `offered` is filled in either way, but callers consult it
// only after a true return.
bool waylandWith(const char* portal, bool& offered) {
    const SessionProfile& profile = session();
    offered = profile.portals.count(portal) != 0;
    return profile.session == kSessionWayland;
}

// Three outcomes: outside Wayland the X11 grab, on Wayland with the portal the portal, and on
// Wayland without it the X11 grab again, with its limit given as the note.
ServiceChoice hotkeysRow() {
    bool portal = false;
    if (!waylandWith("GlobalShortcuts", portal)) return started("Hotkeys", "x11-xgrabkey", Hotkeys::state());
    if (portal) return row("Hotkeys", "portal-globalshortcuts", Hotkeys::state());
    return row("Hotkeys", "x11-xgrabkey", Hotkeys::state(), "only while an X11 window has the focus");
}

ServiceChoice captureRow() {
    bool portal = false;
    if (!waylandWith("Screenshot", portal)) return row("ScreenCapture", "x11-getimage", ScreenCapture::state());
    if (portal) return row("ScreenCapture", "portal-screenshot", ScreenCapture::state());
    // The state is fixed to Refused here instead of asking ScreenCapture::state(), because X11
    // capture has nothing useful to read on this desktop.
    return row("ScreenCapture", "x11-getimage", ServiceState::Refused, "XWayland shows only black: no screenshot portal");
}

} // namespace

// Rows with a literal Ready are not probed; the others ask their service at the moment of the
// call, so the table is a snapshot and changes as services start. The rows appear in the order
// written here.
std::vector<ServiceChoice> services() {
    const bool buildTree = Locations::processLocationInputs(kProductName).buildTree;
    return {
        hotkeysRow(),
        captureRow(),
        row("Overlay", "x11", ServiceState::Ready),
        row("Display", "x11", ServiceState::Ready),
        started("Tray", "xembed-systray", Tray::state()),
        started("Clipboard", "x11-xfixes", Clipboard::state()),
        started("SessionLock", "logind", SessionLock::state()),
        row("Speech", "open-jtalk+espeak-ng", Speech::state(), Speech::reason()),
        row("Locale", "builtin-tables", ServiceState::Ready),
        row("Instance", "flock+unix-socket", ServiceState::Ready),
        row("Process", "posix-spawn", ServiceState::Ready),
        row("Prompt", promptBackend(), ServiceState::Ready),
        row("Locations", buildTree ? "build-tree" : "xdg", ServiceState::Ready),
        row("Icon", "glfw-generated", ServiceState::Ready),
    };
}

} // namespace Velto::Platform
