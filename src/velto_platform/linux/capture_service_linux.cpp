// ScreenCapture on Linux: the root window on an X11 session; on a Wayland session the desktop
// portal's screenshot where the desktop offers one, and an honest refusal where XWayland's root
// window is all the program can read (it is black there).
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/capture.h"
#include "velto_platform/common/overlay.h"
#include "velto_platform/common/platform.h"
#include "velto_platform/common/refusal.h"
#include "velto_platform/linux/capture_linux.h"
#include "velto_platform/linux/portal_linux.h"
#include "velto_platform/linux/x11_platform.h"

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

Image grabWithPortal(const Rect& rect, const std::function<void()>& asking = {},
                     const std::function<bool()>& abandoned = {}) {
    Linux::PortalOutcome outcome = Linux::PortalOutcome::Failed;
    std::string why;
    Image image = Linux::grabThroughPortal(rect,
                                           {[&] {
                                                BT_INFO("ScreenCapture: the desktop is asking whether to share the "
                                                        "screen\n");
                                                g_state = ServiceState::WaitingPermission;
                                                if (asking) asking();
                                            },
                                            abandoned},
                                           outcome, why);
    if (abandoned && abandoned()) {
        // Given up by the learner: no failure to report, nothing refused.
        if (g_state.load() == ServiceState::WaitingPermission) g_state = ServiceState::Ready;
        BT_INFO("ScreenCapture: the screenshot was given up ({})\n", why);
        return Image{};
    }
    if (outcome == Linux::PortalOutcome::Denied) return refuse(why);
    if (outcome == Linux::PortalOutcome::Failed) return fail(ServiceState::Ready, std::move(why));
    g_state = ServiceState::Ready;
    return image;
}

// The threads that wait for the portal's pictures; each ends with its answer (or, given up, with
// the late answer it still listens for), and all end at shutdown.
struct PortalWaits {
    std::mutex mutex;
    std::vector<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> threads;
    bool hooked = false;

    void joinEnded() {
        std::erase_if(threads, [](auto& entry) {
            if (!entry.second->load()) return false;
            entry.first.join();
            return true;
        });
    }
};
PortalWaits g_waits;

void endPortalWaits() {
    Portal::endWaits();
    std::lock_guard lock(g_waits.mutex);
    for (auto& [thread, done] : g_waits.threads) thread.join();
    g_waits.threads.clear();
}

void startPortalWait(std::function<void()> work) {
    std::lock_guard lock(g_waits.mutex);
    if (!g_waits.hooked) {
        X11::addShutdownHook(&endPortalWaits);
        g_waits.hooked = true;
    }
    g_waits.joinEnded();
    auto done = std::make_shared<std::atomic<bool>>(false);
    g_waits.threads.emplace_back(std::thread([work = std::move(work), done] {
                                     work();
                                     *done = true;
                                 }),
                                 done);
}

} // namespace

void Linux::startPortalThread(std::function<void()> work) { startPortalWait(std::move(work)); }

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

bool freezesFirst() {
    return session().session == kSessionWayland || !Overlay::composited();
}

std::shared_ptr<Picture> takePicture(const Rect& area, std::function<void()> changed, Looks looks) {
    auto picture = std::make_shared<Picture>(std::move(changed));
    if (!portalScreenshot()) {
        // The X server answers at once (or a Wayland desktop without a portal refuses at once).
        Image image = grab(area);
        // A capture's picture is of the whole screen and taken once: a segment kept for the next
        // grab would hold a screen's worth of memory (8 MB at 1920x1080) between captures.
        // Watch's looks at its zone keep theirs until Watch ends.
        if (looks == Looks::Once) Linux::releaseSharedMemory();
        if (image.empty()) picture->failed(state() == ServiceState::Refused, lastError());
        else picture->arrived(std::move(image));
        return picture;
    }
    startPortalWait([picture, area] {
        Image image = grabWithPortal(area, [&] { picture->asking(); }, [&] { return picture->cancelled(); });
        if (picture->cancelled()) return;
        if (image.empty()) picture->failed(state() == ServiceState::Refused, lastError());
        else picture->arrived(std::move(image));
    });
    return picture;
}

void letGoOfLooks() { Linux::releaseSharedMemory(); }

} // namespace Velto::Platform::ScreenCapture
