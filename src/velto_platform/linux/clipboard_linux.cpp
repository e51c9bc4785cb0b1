// Clipboard on X11: XFixes tells the message window whenever CLIPBOARD changes owner (pump turns
// that into ClipboardChanged); the text is asked of the owner as UTF8_STRING.
#include <chrono>
#include <climits>
#include <string>

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/clipboard.h"
#include "velto_platform/common/events.h"
#include "velto_platform/linux/utf8_repair.h"
#include "velto_platform/linux/x11_client.h"
#include "velto_platform/linux/x11_platform.h"

namespace Velto::Platform::Clipboard {
namespace {

bool g_watching = false;
bool g_hooked = false;
int g_fixesEventBase = -1;

// An owner that does not answer must not freeze the UI thread.
constexpr std::chrono::milliseconds kAnswerTimeout{1000};

Atom atom(::Display* display, const char* name) { return XInternAtom(display, name, False); }

void selectOwnerChanges(::Display* display, Window window, bool on) {
    const unsigned long mask = on ? XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                        XFixesSelectionClientCloseNotifyMask
                                  : 0;
    XFixesSelectSelectionInput(display, window, atom(display, "CLIPBOARD"), mask);
    XFlush(display);
}

void hookIntoPlatform() {
    if (g_hooked) return;
    g_hooked = true;
    X11::addEventHandler([](XEvent& event) {
        if (g_fixesEventBase >= 0 && event.type == g_fixesEventBase + XFixesSelectionNotify) post(ClipboardChanged{});
    });
    // shutdown stops the notifications but leaves the flag as it was.
    X11::addShutdownHook([] {
        if (g_watching && X11::connection() != nullptr)
            selectOwnerChanges(X11::connection(), X11::messageWindow(), false);
    });
}

// Waits for an event of `type` on `window`, leaving every other event queued for pump.
bool waitForEvent(::Display* display, Window window, int type, XEvent& out,
                  std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (XCheckTypedWindowEvent(display, window, type, &out)) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()));
    }
}

struct PropertyValue {
    Atom type = None;
    std::string bytes;
};

PropertyValue takeProperty(::Display* display, Window window, Atom property) {
    PropertyValue value;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &value.type, &format,
                           &count, &after, &data) != Success)
        return {};
    if (data != nullptr) {
        if (format == 8) value.bytes.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return value;
}

// Large texts come in pieces (INCR): each deleted property asks the owner for the next one,
// and an empty piece ends the transfer.
bool readIncremental(::Display* display, Window window, Atom property, std::string& out) {
    for (;;) {
        XEvent event;
        for (;;) {
            if (!waitForEvent(display, window, PropertyNotify, event, std::chrono::steady_clock::now() + kAnswerTimeout))
                return false;
            if (event.xproperty.atom == property && event.xproperty.state == PropertyNewValue) break;
        }
        // A notice that was queued before the transfer began finds the property gone: not the end.
        const PropertyValue piece = takeProperty(display, window, property);
        if (piece.type == None) continue;
        if (piece.bytes.empty()) return true;
        out += piece.bytes;
    }
}

// Set when one of GLFW's windows owns CLIPBOARD: such an owner only answers inside
// glfwPollEvents, on the thread that is waiting here.
bool ownedByGlfw(::Display* display) {
    ::Display* glfwDisplay = glfwGetX11Display();
    if (glfwDisplay == nullptr) return false;
    const Window owner = XGetSelectionOwner(display, atom(display, "CLIPBOARD"));
    if (owner == None) return false;
    return X11::madeBy(glfwDisplay, owner);
}

} // namespace

void watch(bool on) {
    ::Display* display = X11::connection();
    if (display == nullptr || on == g_watching) return;
    if (!on) {
        selectOwnerChanges(display, X11::messageWindow(), false);
        g_watching = false;
        return;
    }
    int errorBase = 0;
    if (!XFixesQueryExtension(display, &g_fixesEventBase, &errorBase)) {
        g_fixesEventBase = -1;
        BT_DEBUG("Failed to add clipboard listener\n");
        return;
    }
    hookIntoPlatform();
    selectOwnerChanges(display, X11::messageWindow(), true);
    g_watching = true;
    BT_DEBUG("Clipboard listener added\n");
}

std::string text() {
    ::Display* display = X11::connection();
    const Window window = X11::messageWindow();
    if (display == nullptr || window == None) {
        BT_DEBUG("Failed to open clipboard\n");
        return {};
    }
    if (ownedByGlfw(display)) {
        const char* own = glfwGetClipboardString(nullptr);
        return own ? X11::repairUtf8(own) : std::string();
    }
    const Atom property = atom(display, "VELTO_CLIPBOARD");
    XDeleteProperty(display, window, property);
    XConvertSelection(display, atom(display, "CLIPBOARD"), atom(display, "UTF8_STRING"), property, window, CurrentTime);
    XFlush(display);

    XEvent event;
    if (!waitForEvent(display, window, SelectionNotify, event, std::chrono::steady_clock::now() + kAnswerTimeout)) {
        BT_DEBUG("Failed to open clipboard: its owner did not answer\n");
        return {};
    }
    if (event.xselection.property == None) return {};   // no owner, or no text on offer
    const PropertyValue value = takeProperty(display, window, property);
    std::string bytes;
    if (value.type == atom(display, "INCR")) {
        if (!readIncremental(display, window, property, bytes)) {
            BT_DEBUG("Failed to open clipboard: the transfer stopped half-way\n");
            return {};
        }
    } else if (value.type == atom(display, "UTF8_STRING")) {
        bytes = value.bytes;
    }
    // Like the text of the other desktop: up to the first zero, ill-formed bytes as U+FFFD.
    if (const auto nul = bytes.find('\0'); nul != std::string::npos) bytes.resize(nul);
    return X11::repairUtf8(bytes);
}

ServiceState state() { return g_watching ? ServiceState::Ready : ServiceState::Unavailable; }

} // namespace Velto::Platform::Clipboard
