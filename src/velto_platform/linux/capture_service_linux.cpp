// ScreenCapture on Linux: the root window on an X11 session; on a Wayland session the desktop
// portal's screenshot where the desktop offers one, and an honest refusal where XWayland's root
// window is all the program can read (it is black there).
#include <atomic>
#include <mutex>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/capture.h"
#include "velto_platform/common/platform.h"
#include "velto_platform/common/refusal.h"
#include "velto_platform/linux/capture_linux.h"

namespace Velto::Platform::ScreenCapture {
namespace {

std::mutex g_errorMutex;
std::string g_lastError;
std::atomic<ServiceState> g_state{ServiceState::Ready};

constexpr const char* kNoPortalReason =
    "this Wayland desktop offers no screenshot portal, and XWayland shows other windows only as black. "
    "Install xdg-desktop-portal with the desktop's own portal (xdg-desktop-portal-gnome, -kde or -wlr) "
    "and log in again, or log in to an X11 session";

Image fail(ServiceState state, std::string reason) {
    BT_ERROR("ScreenCapture: {}\n", reason);
    g_state = state;
    std::lock_guard lock(g_errorMutex);
    g_lastError = std::move(reason);
    return Image{};
}

Image refuse(std::string_view reason) {
    return fail(ServiceState::Refused, Refusal::withCode(Refusal::kScreenDenied, reason));
}

bool portalScreenshot() {
    const auto& portals = session().portals;
    return session().session == kSessionWayland && portals.find("Screenshot") != portals.end();
}

Image grabWithPortal(const Rect& rect) {
    Linux::PortalOutcome outcome = Linux::PortalOutcome::Failed;
    std::string why;
    Image image = Linux::grabThroughPortal(
        rect,
        [] {
            BT_INFO("ScreenCapture: the desktop is asking whether to share the screen\n");
            g_state = ServiceState::WaitingPermission;
        },
        outcome, why);
    if (outcome == Linux::PortalOutcome::Denied) return refuse(why);
    if (outcome == Linux::PortalOutcome::Failed) return fail(ServiceState::Ready, std::move(why));
    g_state = ServiceState::Ready;
    return image;
}

} // namespace

Image grab(const Rect& rect) {
    if (portalScreenshot()) return grabWithPortal(rect);
    std::string why;
    Image image = Linux::grabRoot(rect, why);
    // Without a portal, a Wayland desktop hands XWayland nothing but black, or refuses the read.
    if (session().session == kSessionWayland && (image.empty() || Linux::allBlack(image))) {
        if (image.empty()) BT_INFO("ScreenCapture: XWayland's root window: {}\n", why);
        return refuse(kNoPortalReason);
    }
    if (image.empty()) return fail(ServiceState::Ready, std::move(why));
    g_state = ServiceState::Ready;
    return image;
}

std::string lastError() {
    std::lock_guard lock(g_errorMutex);
    return g_lastError;
}

ServiceState state() { return g_state.load(); }
// The desktop asks on each request itself: nothing to ask for ahead of a capture.
bool permitted() { return true; }
void askPermission() {}

} // namespace Velto::Platform::ScreenCapture
