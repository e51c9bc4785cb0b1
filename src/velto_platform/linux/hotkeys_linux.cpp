// Global hotkeys on X11: a listener thread with its own X connection grabs each combination on
// the root window and posts a HotkeyPressed for each press. Only the listener talks to X here.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/events.h"
#include "velto_platform/common/hotkeys.h"
#include "velto_platform/common/platform.h"
#include "velto_platform/common/refusal.h"
#include "velto_platform/linux/shortcut_portal_linux.h"
#include "velto_platform/linux/shortcut_service_linux.h"
#include "velto_platform/linux/x11_errors.h"
#include "velto_platform/linux/x11_platform.h"

namespace Velto::Platform::Hotkeys {
namespace {

enum class Operation : std::int32_t { Register = 0, Unregister = 1, LetGo = 2 };

struct Request {
    Operation operation = Operation::Register;
    std::int32_t id = 0;
    unsigned int modifiers = 0;   // X modifier mask
    std::uint32_t keysym = 0;
    std::string text;             // the combination's text, for refusals
    bool unfocused = false;       // also heard while no window holds the keyboard focus
    std::promise<bool> answer;
};

std::atomic<bool> g_started{false};
std::atomic<bool> g_ready{false};
std::atomic<bool> g_quit{false};
std::mutex g_mutex;
std::condition_variable g_readyCv;
bool g_startDone = false;
int g_wakeFd = -1;
std::deque<std::shared_ptr<Request>> g_requests;
std::string g_lastRefusal;
// The shortcuts bound from the X server, by id: X modifier mask and key symbol (g_mutex).
std::map<int, std::pair<unsigned int, std::uint32_t>> g_boundX11;
// The shortcuts after whose press the listener holds the keyboard, and the id an Escape typed
// meanwhile posts (g_mutex); whether it holds it now.
std::set<int> g_holdAfter;
int g_heldDismissId = -1;
std::atomic<bool> g_keysHeld{false};

void setRefusal(std::string text) {
    std::lock_guard lock(g_mutex);
    g_lastRefusal = std::move(text);
}

unsigned int toXModifiers(std::uint8_t modifiers) {
    unsigned int mask = 0;
    if (modifiers & kModCtrl) mask |= ControlMask;
    if (modifiers & kModAlt) mask |= Mod1Mask;
    if (modifiers & kModShift) mask |= ShiftMask;
    if (modifiers & kModWin) mask |= Mod4Mask;
    return mask;
}

constexpr unsigned int kComboMask = ControlMask | Mod1Mask | ShiftMask | Mod4Mask;

// The listener's own state; touched only on its thread.
class Listener {
public:
    explicit Listener(::Display* display) : m_display(display), m_root(DefaultRootWindow(display)) {
        m_numLock = numLockMask();
        m_escape = XKeysymToKeycode(m_display, XK_Escape);
        int event = 0, error = 0, major = 2, minor = 2;
        if (!XQueryExtension(m_display, "XInputExtension", &m_inputOpcode, &event, &error) ||
            XIQueryVersion(m_display, &major, &minor) != Success)
            m_inputOpcode = -1;
    }

    void run() {
        const int xfd = ConnectionNumber(m_display);
        while (!g_quit.load()) {
            drainX();
            pollfd fds[2] = {{xfd, POLLIN, 0}, {g_wakeFd, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                BT_WARN("Hotkeys: waiting for the desktop failed (errno {})\n", errno);
                break;
            }
            if (fds[1].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = read(g_wakeFd, &count, sizeof count);
                serveRequests();
            }
            if (fds[0].revents & (POLLHUP | POLLERR)) {
                BT_WARN("Hotkeys: the X connection was lost\n");
                break;
            }
        }
        std::vector<std::int32_t> ids;
        for (const auto& [id, grab] : m_grabs) ids.push_back(id);   // ascending: the map is ordered
        for (std::int32_t id : ids) release(id);
        XSync(m_display, False);
    }

private:
    struct Grab {
        KeyCode keycode = 0;
        unsigned int modifiers = 0;
    };

    unsigned int numLockMask() {
        unsigned int mask = Mod2Mask;
        const KeyCode numLock = XKeysymToKeycode(m_display, XK_Num_Lock);
        if (XModifierKeymap* map = XGetModifierMapping(m_display)) {
            for (int modifier = 0; modifier < 8; ++modifier)
                for (int k = 0; k < map->max_keypermod; ++k)
                    if (numLock != 0 && map->modifiermap[modifier * map->max_keypermod + k] == numLock)
                        mask = 1u << modifier;
            XFreeModifiermap(map);
        }
        return mask;
    }

    // Lock and NumLock must not change whether a hotkey fires, so each combination is grabbed
    // with every state of the two.
    std::vector<unsigned int> lockVariants(unsigned int modifiers) const {
        return {modifiers, modifiers | LockMask, modifiers | m_numLock, modifiers | LockMask | m_numLock};
    }

    // While no window holds the keyboard focus the server hands keys to no window, and no grab
    // of a key comes into play: a key that must still be heard then (the dismiss key) is read
    // from the keyboard's raw presses, which the server reports whatever the focus.
    void listenUnfocused() {
        if (m_inputOpcode < 0) return;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        if (!m_unfocused.empty()) XISetMask(bits, XI_RawKeyPress);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        XISelectEvents(m_display, m_root, &mask, 1);
        XFlush(m_display);
    }

    bool noFocus() {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        return focus == None;
    }

    void rawPress(XGenericEventCookie& cookie) {
        if (!XGetEventData(m_display, &cookie)) return;
        const int keycode = cookie.evtype == XI_RawKeyPress ? static_cast<const XIRawEvent*>(cookie.data)->detail : 0;
        XFreeEventData(m_display, &cookie);
        if (keycode == 0 || !noFocus()) return;   // with a focus, the grab hears the key
        XkbStateRec state{};
        XkbGetState(m_display, XkbUseCoreKbd, &state);
        const unsigned int modifiers = state.mods & kComboMask;
        for (const std::int32_t id : m_unfocused) {
            const auto it = m_grabs.find(id);
            if (it != m_grabs.end() && it->second.keycode == keycode && it->second.modifiers == modifiers) {
                post(HotkeyPressed{id, 0});
                break;
            }
        }
    }

    void drainX() {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == GenericEvent && event.xcookie.extension == m_inputOpcode) {
                rawPress(event.xcookie);
                continue;
            }
            if (event.type != KeyPress) continue;
            const unsigned int modifiers = event.xkey.state & kComboMask;
            int pressed = -1;
            for (const auto& [id, grab] : m_grabs) {
                if (grab.keycode == event.xkey.keycode && grab.modifiers == modifiers) {
                    pressed = id;
                    break;
                }
            }
            if (pressed >= 0) {
                holdKeysIfOpening(pressed, event.xkey.time);
                // The shortcut's grab froze the keyboard at its press (see grab): the keys after it
                // go on now, to the listener's grab when it holds the keyboard.
                XAllowEvents(m_display, AsyncKeyboard, CurrentTime);
                XFlush(m_display);
                post(HotkeyPressed{pressed, 0});
            } else if (g_keysHeld.load() && modifiers == 0 && event.xkey.keycode == m_escape) {
                std::lock_guard lock(g_mutex);
                BT_DEBUG("Hotkeys: Escape typed before the window the shortcut opens took the keys\n");
                if (g_heldDismissId >= 0) post(HotkeyPressed{g_heldDismissId, 0});
            }
        }
    }

    // The passive grab of the shortcut holds the keyboard only until its key is let go; made
    // active (by the same client, at the press's time) it outlasts the release.
    void holdKeysIfOpening(int id, Time at) {
        if (session().session != kSessionX11 || g_keysHeld.load()) return;
        {
            std::lock_guard lock(g_mutex);
            if (!g_holdAfter.contains(id)) return;
        }
        const int status = XGrabKeyboard(m_display, m_root, False, GrabModeAsync, GrabModeAsync, at);
        g_keysHeld = status == GrabSuccess;
        XFlush(m_display);
        BT_DEBUG("Hotkeys: the keyboard {} from the shortcut's press until the window it opens takes it\n",
                 g_keysHeld.load() ? "is held" : "could not be held (grab status " + std::to_string(status) + ")");
    }

    // Keys typed before the server gave the keyboard back are read while it still counts as held:
    // an Escape among them is still ours.
    void letGo() {
        if (!g_keysHeld.load()) return;
        XUngrabKeyboard(m_display, CurrentTime);
        XSync(m_display, False);
        drainX();
        g_keysHeld = false;
    }

    void serveRequests() {
        std::deque<std::shared_ptr<Request>> taken;
        {
            std::lock_guard lock(g_mutex);
            taken.swap(g_requests);
        }
        for (const auto& request : taken) {
            if (request->operation == Operation::LetGo) {
                letGo();
                request->answer.set_value(true);
            } else if (request->operation == Operation::Register) {
                const bool held = grab(*request);
                if (held && request->unfocused) m_unfocused.insert(request->id);
                listenUnfocused();
                request->answer.set_value(held);
            } else {
                release(request->id);
                request->answer.set_value(true);
            }
        }
    }

    void release(std::int32_t id) {
        const auto it = m_grabs.find(id);
        if (it == m_grabs.end()) return;
        X11::ErrorTrap trap(m_display);
        for (unsigned int variant : lockVariants(it->second.modifiers))
            XUngrabKey(m_display, it->second.keycode, variant, m_root);
        trap.sync();
        m_grabs.erase(it);
        m_unfocused.erase(id);
        listenUnfocused();
    }

    bool grab(const Request& request) {
        release(request.id);   // re-binding replaces: the old combination goes first
        const KeyCode keycode = XKeysymToKeycode(m_display, request.keysym);
        if (keycode == 0) {
            setRefusal(Refusal::withCode(Refusal::kShortcutRefused,
                                         "this keyboard has no key for '" + request.text + "'"));
            return false;
        }
        for (const auto& [id, held] : m_grabs) {
            if (held.keycode == keycode && held.modifiers == request.modifiers) {
                setRefusal(Refusal::withCode(Refusal::kShortcutTaken,
                                             "'" + request.text + "' is already bound to hotkey " + std::to_string(id)));
                return false;
            }
        }
        const std::vector<unsigned int> variants = lockVariants(request.modifiers);
        X11::ErrorTrap trap(m_display);
        // The keyboard freezes at a shortcut's press until the listener has read it: the shortcut's
        // own grab ends as its key is let go, and a key typed right after (an Escape) would reach
        // the learner's window before the listener could hold the keyboard for the window the
        // shortcut opens.
        for (unsigned int variant : variants)
            XGrabKey(m_display, keycode, variant, m_root, False, GrabModeAsync, GrabModeSync);
        const int error = trap.sync();
        if (error != Success) {
            // Give back the variants that did succeed, so a refused combination holds nothing.
            X11::ErrorTrap undo(m_display);
            for (unsigned int variant : variants) XUngrabKey(m_display, keycode, variant, m_root);
            undo.sync();
            if (error == BadAccess)
                setRefusal(Refusal::withCode(Refusal::kShortcutTaken,
                                             "XGrabKey refused '" + request.text + "': another application holds it"));
            else
                setRefusal(Refusal::withCode(Refusal::kShortcutRefused, "XGrabKey refused '" + request.text +
                                                                            "' (X error " + std::to_string(error) + ")"));
            return false;
        }
        m_grabs[request.id] = Grab{keycode, request.modifiers};
        return true;
    }

    ::Display* m_display;
    Window m_root;
    unsigned int m_numLock = Mod2Mask;
    std::map<std::int32_t, Grab> m_grabs;
    std::set<std::int32_t> m_unfocused;   // ids heard while no window holds the focus
    int m_inputOpcode = -1;               // the X input extension's, -1 without it
    KeyCode m_escape = 0;
};

// Notified under the lock: start() can only return once the listener (a detached thread) has
// left the condition variable, which may be destroyed at exit while the listener runs on.
void finishStart(bool ready) {
    std::lock_guard lock(g_mutex);
    g_ready = ready;
    g_startDone = true;
    g_readyCv.notify_all();
}

void listen() {
    X11::installErrorHandler();
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        BT_WARN("Hotkeys: the X display could not be opened; running without global hotkeys\n");
        finishStart(false);
        return;
    }
    // A held combination then repeats as plain presses, without releases in between.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    {
        Listener listener(display);
        finishStart(true);
        listener.run();
    }
    XCloseDisplay(display);
    BT_DEBUG("Hotkey listener stopped\n");
    std::lock_guard lock(g_mutex);
    g_ready = false;
    g_readyCv.notify_all();
}

bool submit(const std::shared_ptr<Request>& request) {
    if (!g_ready.load()) return false;
    std::future<bool> answer = request->answer.get_future();
    {
        std::lock_guard lock(g_mutex);
        g_requests.push_back(request);
    }
    const std::uint64_t one = 1;
    if (write(g_wakeFd, &one, sizeof one) != static_cast<ssize_t>(sizeof one)) return false;
    if (answer.wait_for(std::chrono::seconds(1)) != std::future_status::ready) return false;
    return answer.get();
}

// The X server's grab: on a Wayland desktop it sees keys only while an X11 window has the focus,
// which the dismiss key (over our own overlay) always has.
bool bindX11(int id, const Combo& combo, bool unfocused = false) {
    auto request = std::make_shared<Request>();
    request->operation = Operation::Register;
    request->id = id;
    request->unfocused = unfocused;
    request->modifiers = toXModifiers(combo.modifiers);
    request->keysym = toX11Keysym(combo.key);
    request->text = combo.text;
    if (request->keysym == 0) {
        setRefusal(Refusal::withCode(Refusal::kShortcutRefused, "no X11 key for '" + combo.text + "'"));
        return false;
    }
    const unsigned int modifiers = request->modifiers;
    const std::uint32_t keysym = request->keysym;
    const bool bound = submit(request);
    std::lock_guard lock(g_mutex);
    if (bound) g_boundX11[id] = {modifiers, keysym};
    else g_boundX11.erase(id);
    return bound;
}

void unbindX11(int id) {
    {
        std::lock_guard lock(g_mutex);
        g_boundX11.erase(id);
    }
    auto request = std::make_shared<Request>();
    request->operation = Operation::Unregister;
    request->id = id;
    submit(request);
}

} // namespace

void start() {
    if (g_started.exchange(true)) return;
    g_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (g_wakeFd < 0) {
        BT_WARN("Hotkeys: no wake-up channel for the listener (errno {})\n", errno);
        return;
    }
    std::thread(listen).detach();
    {
        std::unique_lock lock(g_mutex);
        g_readyCv.wait(lock, [] { return g_startDone; });
    }
    // Declined by the desktop, the hotkeys are still grabbed from the X server: they then work
    // while an X11 window has the focus.
    Linux::announceShortcutService([](const std::map<int, Combo>& wanted) {
        for (const auto& [id, combo] : wanted) bindX11(id, combo);
    });
}

void stop() {
    if (!g_ready.load()) return;
    g_quit = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(g_wakeFd, &one, sizeof one);
    // The listener gives its grabs back and says so; a listener stuck in X is not waited for long.
    std::unique_lock lock(g_mutex);
    g_readyCv.wait_for(lock, std::chrono::seconds(1), [] { return !g_ready.load(); });
}

bool bind(int id, const Combo& combo) {
    if (!ShortcutPortal::active()) return bindX11(id, combo);
    ShortcutPortal::bind(id, combo);
    return true;
}

void unbind(int id) {
    if (ShortcutPortal::active()) ShortcutPortal::unbind(id);
    else unbindX11(id);
}

void setDismissActive(bool active, int id) {
    // Escape closes what stands over the desktop even where no window has the focus (a bare X
    // server once the focused window closed). On a Wayland desktop a window of ours holds the
    // keyboard by a grab instead, and hears the key itself.
    if (active)
        bindX11(id, Combo{0, Key::Escape, "Escape"}, session().session == kSessionX11);
    else
        unbindX11(id);
}

void holdKeysAfter(const std::vector<int>& ids, int dismissId) {
    std::lock_guard lock(g_mutex);
    g_holdAfter = std::set<int>(ids.begin(), ids.end());
    g_heldDismissId = dismissId;
}

void letGoOfKeys() {
    if (!g_keysHeld.load()) return;
    auto request = std::make_shared<Request>();
    request->operation = Operation::LetGo;
    submit(request);
}

ServiceState state() { return g_ready.load() ? ServiceState::Ready : ServiceState::Unavailable; }

bool pressedInOwnWindow(int scancode, int mods) {
    ::Display* display = X11::connection();
    if (display == nullptr || scancode < 8 || scancode > 255) return false;
    unsigned int mask = 0;
    if (mods & GLFW_MOD_SHIFT) mask |= ShiftMask;
    if (mods & GLFW_MOD_CONTROL) mask |= ControlMask;
    if (mods & GLFW_MOD_ALT) mask |= Mod1Mask;
    if (mods & GLFW_MOD_SUPER) mask |= Mod4Mask;
    if ((mask & (ControlMask | Mod1Mask | Mod4Mask)) == 0) return false;
    const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(scancode), 0, 0);
    int id = -1;
    {
        std::lock_guard lock(g_mutex);
        for (const auto& [bound, combo] : g_boundX11)
            if (combo.first == mask && combo.second == keysym) id = bound;
    }
    if (id < 0) return false;
    post(HotkeyPressed{id, 0});
    return true;
}

std::string lastRefusal() {
    std::lock_guard lock(g_mutex);
    return g_lastRefusal;
}

} // namespace Velto::Platform::Hotkeys
