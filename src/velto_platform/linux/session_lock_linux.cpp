// Session lock on Linux: logind's Lock and Unlock signals, for our own login session only.
// The session is found from XDG_SESSION_ID (else from our process id), and only signals that
// logind itself sends on that session's object count: another user's lock is not ours to follow,
// and any other bus client could send a look-alike signal.
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <dbus/dbus.h>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/events.h"
#include "velto_platform/common/session_lock.h"
#include "velto_platform/linux/x11_platform.h"

namespace Velto::Platform::SessionLock {
namespace {

constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";
constexpr int kCallTimeoutMs = 2000;

// Set once watch() has subscribed, and cleared by readSignals() when the bus is lost; closeBus()
// itself leaves it alone.
bool g_watching = false;
// The hooks outlive a lost connection, so a second successful watch() must not add them again.
bool g_hooked = false;
DBusConnection* g_bus = nullptr;
std::string g_sessionPath;
std::string g_loginOwner;   // logind's unique bus name; only its signals count
// Kept for closeBus(), which hands the same text back to remove the rule. Empty means there is no
// rule to remove.
std::string g_matchRule;


std::string errorText(const DBusError& error) {
    return error.message ? error.message : (error.name ? error.name : "no reason given");
}

// Calls a logind method with at most one string or uint32 argument and returns the object path
// or string it answers.
std::string callForString(DBusConnection* bus, const char* destination, const char* path, const char* interface,
                          const char* method, int argType, const void* arg, int replyType, std::string& why) {
    // Blocks for up to kCallTimeoutMs. An empty result means failure, with the cause in `why`.
    // `arg` is the address of the value, as libdbus expects: for a string that is the address of
    // the char pointer, not the pointer itself.
    DBusMessage* call = dbus_message_new_method_call(destination, path, interface, method);
    if (call == nullptr) {
        why = "out of memory";
        return {};
    }
    if (argType != DBUS_TYPE_INVALID) dbus_message_append_args(call, argType, arg, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kCallTimeoutMs, &error);
    dbus_message_unref(call);
    if (reply == nullptr) {
        why = std::string(method) + ": " + errorText(error);
        dbus_error_free(&error);
        return {};
    }
    const char* value = nullptr;
    std::string result;
    // `value` points into the reply's own memory, so it is copied into `result` before the reply
    // is released.
    if (dbus_message_get_args(reply, &error, replyType, &value, DBUS_TYPE_INVALID) && value != nullptr)
        result = value;
    else
        why = std::string(method) + ": " + errorText(error);
    dbus_error_free(&error);
    dbus_message_unref(reply);
    return result;
}

// A session id that logind does not accept falls through to the lookup by process id. `why` may
// then still hold the first failure although a path is returned, so callers must test the path and
// not `why`.
std::string ownSessionPath(DBusConnection* bus, std::string& why) {
    if (const char* id = std::getenv("XDG_SESSION_ID"); id != nullptr && id[0] != '\0') {
        const std::string path = callForString(bus, kLogin, kManagerPath, kManager, "GetSession", DBUS_TYPE_STRING,
                                               &id, DBUS_TYPE_OBJECT_PATH, why);
        if (!path.empty()) return path;
    }
    const dbus_uint32_t pid = static_cast<dbus_uint32_t>(getpid());
    return callForString(bus, kLogin, kManagerPath, kManager, "GetSessionByPID", DBUS_TYPE_UINT32, &pid,
                         DBUS_TYPE_OBJECT_PATH, why);
}

void closeBus() {
    if (g_bus == nullptr) return;
    // With a null error libdbus does not wait for the bus to answer, so closing does not block
    // here.
    if (!g_matchRule.empty()) dbus_bus_remove_match(g_bus, g_matchRule.c_str(), nullptr);
    // A private connection has to be closed explicitly before its last reference is dropped.
    dbus_connection_close(g_bus);
    dbus_connection_unref(g_bus);
    g_bus = nullptr;
}

// The bus stamps each message with the sender's unique name, such as ":1.5", so comparing with
// kLogin would never match. The null checks come first because a std::string must not be compared
// with a null pointer.
bool fromOurLogind(DBusMessage* message) {
    const char* sender = dbus_message_get_sender(message);
    const char* path = dbus_message_get_path(message);
    return sender != nullptr && path != nullptr && g_loginOwner == sender && g_sessionPath == path;
}

void readSignals() {
    if (g_bus == nullptr) return;
    // A timeout of 0 takes what has arrived without waiting. False means the connection is gone.
    if (!dbus_connection_read_write(g_bus, 0)) {
        BT_INFO("Session lock: the system bus went away; running without lock events\n");
        closeBus();
        // From here state() reports Unavailable, and a later watch() may connect again.
        g_watching = false;
        return;
    }
    while (DBusMessage* message = dbus_connection_pop_message(g_bus)) {
        if (fromOurLogind(message)) {
            if (dbus_message_is_signal(message, kSessionInterface, "Lock")) post(SessionLocked{});
            else if (dbus_message_is_signal(message, kSessionInterface, "Unlock")) post(SessionUnlocked{});
        }
        dbus_message_unref(message);
    }
}

// The order matters: the session path goes into the match rule, and both names must be known
// before signals are judged. On failure g_bus may still be open; watch() closes it.
bool connectAndSubscribe(std::string& why) {
    DBusError error;
    dbus_error_init(&error);
    g_bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    if (g_bus == nullptr) {
        why = "no system bus: " + errorText(error);
        dbus_error_free(&error);
        return false;
    }
    // Connections from dbus_bus_get_private() end the process on disconnect by default; losing the
    // bus should only cost us the lock events.
    dbus_connection_set_exit_on_disconnect(g_bus, FALSE);
    const char* name = kLogin;
    g_loginOwner = callForString(g_bus, DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "GetNameOwner",
                                 DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, why);
    if (g_loginOwner.empty()) return false;
    g_sessionPath = ownSessionPath(g_bus, why);
    if (g_sessionPath.empty()) return false;
    g_matchRule = std::string("type='signal',sender='") + kLogin + "',interface='" + kSessionInterface + "',path='" +
                  g_sessionPath + "'";
    // Passing an error makes this wait for the bus, so a refused rule is noticed here instead of
    // leaving us without signals.
    dbus_bus_add_match(g_bus, g_matchRule.c_str(), &error);
    if (dbus_error_is_set(&error)) {
        why = "AddMatch: " + errorText(error);
        dbus_error_free(&error);
        g_matchRule.clear();
        return false;
    }
    return true;
}

} // namespace

void watch() {
    // Signals are read from the X11 pump hook, so without an X11 connection nothing is subscribed.
    // A repeated call while watching does nothing.
    if (X11::connection() == nullptr || g_watching) return;
    std::string why;
    if (!connectAndSubscribe(why)) {
        closeBus();
        BT_INFO("Session lock: notifications refused ({}); running without them\n", why);
        return;
    }
    if (!g_hooked) {
        g_hooked = true;
        X11::addPumpHook(&readSignals);
        X11::addShutdownHook(&closeBus);   // the flag stays as it was
    }
    g_watching = true;
    BT_DEBUG("Session lock: following {}\n", g_sessionPath);
}

ServiceState state() { return g_watching ? ServiceState::Ready : ServiceState::Unavailable; }

} // namespace Velto::Platform::SessionLock
