// The desktop integration's start on X11: our own Xlib connection with one unmapped window that
// receives what the desktop reports (clipboard owner changes, the tray's messages), drained by pump.
#include <atomic>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/events.h"
#include "velto_platform/common/platform.h"
#include "velto_platform/common/product.h"
#include "velto_platform/linux/portal_linux.h"
#include "velto_platform/linux/x11_errors.h"
#include "velto_platform/linux/x11_platform.h"

namespace Velto::Platform {
namespace {

// Rebuilt by init, then open to changes through editableSession. session() returns a reference to
// this same object, so later edits show through it.
SessionProfile g_profile;
::Display* g_display = nullptr;
// Stored together with g_display once both exist, so a non-null display means the window was
// created too.
Window g_window = None;
Atom g_deleteWindow = None;
// Signals that arrive between two pumps merge here into a single QuitRequested.
std::atomic<bool> g_quitSignal{false};
bool g_signalsInstalled = false;
// These three lists have no lock and are walked by reference. A callback must not add to the list
// that is calling it, since push_back may move the elements under the loop.
std::vector<X11::EventHandler> g_eventHandlers;
std::vector<X11::PumpHook> g_pumpHooks;
std::vector<std::function<void()>> g_shutdownHooks;

// Only an atomic exchange: nothing else is safe inside a signal handler.
extern "C" void onQuitSignal(int) { g_quitSignal.exchange(true); }

void installSignalHandlers() {
    if (g_signalsInstalled) return;
    struct sigaction action {};
    action.sa_handler = &onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Restartable system calls go on after the signal instead of failing with EINTR; the quit
    // itself waits for the next pump.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    g_signalsInstalled = true;
}

// A tray host is whoever owns the selection named after the default screen, for example
// _NET_SYSTEM_TRAY_S0 on screen 0. init asks once and keeps the answer in the profile.
bool trayHostPresent(::Display* display) {
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    return XGetSelectionOwner(display, selection) != None;
}

Window createMessageWindow(::Display* display) {
    XSetWindowAttributes attributes{};
    // Tells the window manager to leave the window alone: no frame and no placement.
    attributes.override_redirect = True;
    // Only property changes need to be selected. Client messages and selection events reach the
    // window without a mask.
    attributes.event_mask = PropertyChangeMask;
    const Window window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent,
                                        InputOnly, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    if (window == None) return None;
    XStoreName(display, window, "Hidden Window");
    XClassHint hint{};
    // XClassHint takes non-const pointers, hence the local strings. They must outlive the
    // XSetClassHint call, which stores the text on the server.
    std::string className = kProductName;
    std::string instanceName = "velto_app";
    hint.res_name = instanceName.data();
    hint.res_class = className.data();
    XSetClassHint(display, window, &hint);
    return window;
}

InitResult failure(std::string detail) {
    BT_INFO("Platform: {}\n", detail);
    InitResult result;
    result.detail = std::move(detail);
    return result;
}

} // namespace

InitResult init(const Options& options) {
    g_profile = profileFromEnvironment(processEnvironment());
    // On Wayland the desktop's portals decide how the screen is read and the hotkeys are held.
    if (g_profile.session == kSessionWayland) g_profile.portals = Portal::offered();
    // Decided before anything is opened, so a refusal has nothing to release. Unlike failure(), it
    // also carries a code the caller can test.
    if (const std::string_view code = cannotRunCode(g_profile, options.needsOverlays); !code.empty()) {
        InitResult result;
        result.code = std::string(code);
        result.detail = cannotRunReason(g_profile, options.needsOverlays);
        BT_INFO("Platform: {} cannot run in this session ({})\n", options.appName, result.code);
        return result;
    }
    if (g_display != nullptr) return failure("the message window already exists");

    // Xlib's default handler ends the process on a protocol error, so ours goes in before the
    // first request is sent.
    X11::installErrorHandler();
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = XDisplayName(nullptr);
        return failure(fmt::format("the X display \"{}\" could not be opened", name ? name : ""));
    }
    const Window window = createMessageWindow(display);
    if (window == None) {
        XCloseDisplay(display);
        return failure("the message window was not created");
    }
    // Published only after both steps succeeded; a failed init leaves the globals null and can be
    // tried again.
    g_display = display;
    g_window = window;
    g_deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    g_profile.trayHost = trayHostPresent(display);
    XFlush(display);

    // Left until nothing can fail any more, so a failed init does not change how SIGTERM and
    // SIGINT act.
    installSignalHandlers();
    BT_INFO("Platform: {} on Linux ({})\n", options.appName, sessionTypeName(g_profile.session));
    InitResult result;
    result.ok = true;
    return result;
}

// One pass takes the X events first, then the hooks, then the signal flag. Without a display the
// hooks and the signal still get their turn.
void pump() {
    if (g_display != nullptr) {
        // XPending reads what has arrived without blocking.
        while (XPending(g_display) > 0) {
            XEvent event;
            XNextEvent(g_display, &event);
            // A polite close request carries the WM_DELETE_WINDOW atom in its first data word. It
            // becomes a quit and is kept from the handlers.
            if (event.type == ClientMessage && event.xclient.window == g_window &&
                static_cast<Atom>(event.xclient.data.l[0]) == g_deleteWindow) {
                post(QuitRequested{});
                continue;
            }
            // Every handler sees the event, in order of registration; none can hold it back from
            // the next.
            for (const auto& handler : g_eventHandlers) handler(event);
        }
    }
    for (const auto& hook : g_pumpHooks) hook();
    if (g_quitSignal.exchange(false)) {
        BT_INFO("Platform: asked to quit by a signal\n");
        post(QuitRequested{});
    }
}

// The hooks run while the connection is still open, so they can send last requests. The flush
// pushes those out, as no later pump may do it.
void shutdown() {
    for (const auto& hook : g_shutdownHooks) hook();
    if (g_display != nullptr) XFlush(g_display);
}

const SessionProfile& session() { return g_profile; }

namespace X11 {

::Display* connection() { return g_display; }
Window messageWindow() { return g_window; }
void addEventHandler(EventHandler handler) { g_eventHandlers.push_back(std::move(handler)); }
void addPumpHook(PumpHook hook) { g_pumpHooks.push_back(std::move(hook)); }
void addShutdownHook(std::function<void()> hook) { g_shutdownHooks.push_back(std::move(hook)); }
SessionProfile& editableSession() { return g_profile; }

} // namespace X11
} // namespace Velto::Platform
