/*
 * Registers global hotkeys through the desktop's GlobalShortcuts portal and turns its activation
 * signals into HotkeyPressed events. Callers only edit the wanted set; the pump, run as an X11
 * hook, notices the change and sends it. A portal request is answered twice: at once by a method
 * reply, and later by a Response signal on a request path, which moves the work from opening a
 * session to binding. A refusal closes the connection and hands the whole set to the fallback. The
 * state is in unguarded globals, so these functions belong on the thread that runs the pump.
 */
#include "velto_platform/linux/shortcut_portal_linux.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/events.h"
#include "velto_platform/common/refusal.h"
#include "velto_platform/linux/portal_linux.h"
#include "velto_platform/linux/x11_platform.h"

namespace Velto::Platform::Hotkeys::ShortcutPortal {
namespace {

constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
// Joins our numeric id to the portal's text id: 7 is sent as "hotkey-7", and onActivated() cuts
// the prefix off again.
constexpr const char* kIdPrefix = "hotkey-";
constexpr int kCallLimitMs = 5000;

// Which request is awaiting its Response. Idle means none is, and only then does pump() start a
// new one.
enum class Phase { Idle, OpeningSession, Binding };

DBusConnection* g_bus = nullptr;
bool g_hooked = false;
Phase g_phase = Phase::Idle;
std::string g_session;       // the session's object path once the desktop opened it
std::string g_pendingPath;   // the request whose Response we wait for
// Not reset by close(), so a token is not used again when the connection is reopened.
unsigned g_requests = 0;
bool g_dirty = false;        // the set changed since the desktop last saw it
std::map<int, Combo> g_wanted;
Fallback g_fallback;

// The desktop keeps none of ours from here on: the whole set goes to the fallback.
void refuse(const std::string& reason) {
    BT_WARN("Hotkeys: {}\n", reason);
    post(ServiceStateChanged{"Hotkeys", ServiceState::Refused, Refusal::withCode(Refusal::kShortcutRefused, reason)});
    // Copied first because g_wanted is emptied before the fallback runs.
    const std::map<int, Combo> wanted = g_wanted;
    // close() marks a non-empty set as dirty so that it can be bound again later. Clearing the set
    // and the flag must therefore come after it, or the refused shortcuts would be offered once
    // more.
    close();
    g_wanted.clear();
    g_dirty = false;
    // Called last, when the connection is closed and the globals are settled.
    if (g_fallback) g_fallback(wanted);
}

std::string nextToken() { return fmt::format("velto_shortcuts{}", ++g_requests); }

// Sends the call; the request path its Response will come on, or empty (with the refusal told).
std::string sendRequest(DBusMessage* call, const std::string& token) {
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(g_bus, call, kCallLimitMs, &error);
    dbus_message_unref(call);
    if (reply == nullptr) {
        // refuse() closes the bus and sets g_bus to null, so callers must take the empty path as
        // the end of the attempt. The error text is formatted before the error is freed.
        refuse(fmt::format("the shortcut portal did not answer ({})", error.message ? error.message : "?"));
        dbus_error_free(&error);
        return {};
    }
    dbus_message_unref(reply);
    // The path is worked out from our bus name and the token instead of being read from the reply.
    // The same token must therefore have been sent as "handle_token", or the Response would not be
    // recognised.
    return Portal::requestPath(dbus_bus_get_unique_name(g_bus), token);
}

// Sends two tokens, for example "velto_shortcuts1" for the request and "velto_shortcuts1_session"
// for the session. The session's real path is known only when onResponse() reads it from the
// answer.
void openSession() {
    DBusMessage* call = dbus_message_new_method_call(Portal::kService, Portal::kPath, kInterface, "CreateSession");
    const std::string token = nextToken();
    const std::string sessionToken = token + "_session";
    const char* tokenText = token.c_str();
    const char* sessionText = sessionToken.c_str();
    DBusMessageIter it, options;
    dbus_message_iter_init_append(call, &it);
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &options);
    Portal::appendOption(options, "handle_token", DBUS_TYPE_STRING, "s", &tokenText);
    Portal::appendOption(options, "session_handle_token", DBUS_TYPE_STRING, "s", &sessionText);
    dbus_message_iter_close_container(&it, &options);
    g_pendingPath = sendRequest(call, token);
    g_phase = g_pendingPath.empty() ? Phase::Idle : Phase::OpeningSession;
}

// Sends the whole wanted set every time, not just the change, and needs g_session to be filled.
// The arguments are, in order, the session path, the shortcuts, the parent window and the options.
void bindAll() {
    DBusMessage* call = dbus_message_new_method_call(Portal::kService, Portal::kPath, kInterface, "BindShortcuts");
    const std::string token = nextToken();
    const char* session = g_session.c_str();
    const char* parent = "";
    const char* tokenText = token.c_str();
    DBusMessageIter it, list, options;
    dbus_message_iter_init_append(call, &it);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_OBJECT_PATH, &session);
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "(sa{sv})", &list);
    for (const auto& [id, combo] : g_wanted) {
        // These strings live for one round of the loop, which is enough because libdbus copies
        // them into the message as they are appended.
        const std::string name = kIdPrefix + std::to_string(id);
        const std::string description = fmt::format("Veltoscope: {}", combo.text);
        const std::string trigger = toPortalTrigger(combo);
        const char* nameText = name.c_str();
        const char* descriptionText = description.c_str();
        const char* triggerText = trigger.c_str();
        DBusMessageIter shortcut, properties;
        dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &shortcut);
        dbus_message_iter_append_basic(&shortcut, DBUS_TYPE_STRING, &nameText);
        dbus_message_iter_open_container(&shortcut, DBUS_TYPE_ARRAY, "{sv}", &properties);
        Portal::appendOption(properties, "description", DBUS_TYPE_STRING, "s", &descriptionText);
        Portal::appendOption(properties, "preferred_trigger", DBUS_TYPE_STRING, "s", &triggerText);
        // Containers close from the inside out: the properties, then the shortcut, and after the
        // loop the list.
        dbus_message_iter_close_container(&shortcut, &properties);
        dbus_message_iter_close_container(&list, &shortcut);
    }
    dbus_message_iter_close_container(&it, &list);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &parent);
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &options);
    Portal::appendOption(options, "handle_token", DBUS_TYPE_STRING, "s", &tokenText);
    dbus_message_iter_close_container(&it, &options);
    g_pendingPath = sendRequest(call, token);
    g_phase = g_pendingPath.empty() ? Phase::Idle : Phase::Binding;
}

// The ids of the shortcuts the desktop bound.
std::vector<std::string> boundIds(DBusMessageIter results) {
    std::vector<std::string> ids;
    DBusMessageIter value, list;
    // A missing or oddly typed list yields no ids, which onBound() then treats as every wanted
    // shortcut being unbound.
    if (!Portal::findOption(results, "shortcuts", value) || dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_ARRAY)
        return ids;
    dbus_message_iter_recurse(&value, &list);
    while (dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT) {
        DBusMessageIter shortcut;
        dbus_message_iter_recurse(&list, &shortcut);
        const char* id = nullptr;
        if (dbus_message_iter_get_arg_type(&shortcut) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&shortcut, &id);
        if (id != nullptr) ids.emplace_back(id);
        dbus_message_iter_next(&list);
    }
    return ids;
}

// All or nothing: if 1, 2 and 3 are wanted and the desktop returns "hotkey-1" and "hotkey-3", the
// text of 2 is named in the reason and all three go to the fallback. Extra ids in the answer are
// ignored.
void onBound(DBusMessageIter results) {
    const std::vector<std::string> ids = boundIds(results);
    std::string missing;
    for (const auto& [id, combo] : g_wanted) {
        if (std::find(ids.begin(), ids.end(), kIdPrefix + std::to_string(id)) != ids.end()) continue;
        missing += (missing.empty() ? "" : ", ") + combo.text;
    }
    if (missing.empty()) BT_INFO("Hotkeys: the desktop bound {} shortcuts\n", ids.size());
    else refuse(fmt::format("it did not bind {}", missing));
}

void onResponse(DBusMessage* message) {
    DBusMessageIter it;
    if (!dbus_message_iter_init(message, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32) return;
    dbus_uint32_t code = 2;
    dbus_message_iter_get_basic(&it, &code);
    dbus_message_iter_next(&it);
    // The phase is remembered and then reset before anything else, because refuse() and bindAll()
    // below set the globals anew.
    const Phase phase = g_phase;
    g_phase = Phase::Idle;
    g_pendingPath.clear();
    // Code 0 is success and 1 is a cancellation by the user; any other code counts as declined.
    if (code != 0) {
        refuse(code == 1 ? "they were cancelled on the desktop" : "the desktop declined them");
        return;
    }
    if (phase == Phase::OpeningSession) {
        DBusMessageIter value;
        const char* session = nullptr;
        // The handle is accepted as a plain string or as an object path.
        if (Portal::findOption(it, "session_handle", value) &&
            (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_STRING ||
             dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_OBJECT_PATH))
            dbus_message_iter_get_basic(&value, &session);
        if (session == nullptr) {
            refuse("the shortcut portal opened no session");
            return;
        }
        // Copied, since `session` points into the message that pump() releases afterwards.
        g_session = session;
        bindAll();
        // bindAll() has just sent the current set, including changes made while the session was
        // opening, so another round is not needed.
        g_dirty = false;
        return;
    }
    onBound(it);
}

void onActivated(DBusMessage* message) {
    const char* session = nullptr;
    const char* id = nullptr;
    // Reads the first two arguments and leaves the rest of the signal unread. Signals for a
    // session other than ours are dropped.
    if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_OBJECT_PATH, &session, DBUS_TYPE_STRING, &id,
                               DBUS_TYPE_INVALID) ||
        session == nullptr || id == nullptr || g_session != session)
        return;
    const std::string_view name(id);
    if (!name.starts_with(kIdPrefix)) return;
    // Skips the seven characters of the prefix, so "hotkey-12" posts 12.
    post(HotkeyPressed{std::atoi(id + std::char_traits<char>::length(kIdPrefix))});
}

void pump() {
    if (g_bus == nullptr) return;
    // Does not wait for data; false means the bus has disconnected.
    if (!dbus_connection_read_write(g_bus, 0)) {
        BT_INFO("Hotkeys: the session bus went away; no more shortcuts from the desktop\n");
        // The wanted set survives this and is marked dirty, so a later open() lets the pump bind
        // it again.
        close();
        return;
    }
    // g_bus is tested on every round because a Response can lead to refuse(), which closes the
    // connection in the middle of the queue.
    while (g_bus != nullptr) {
        DBusMessage* message = dbus_connection_pop_message(g_bus);
        if (message == nullptr) break;
        const char* path = dbus_message_get_path(message);
        // Only the Response of the pending request counts; answers on other paths fall through and
        // are released.
        if (dbus_message_is_signal(message, "org.freedesktop.portal.Request", "Response") && path != nullptr &&
            g_pendingPath == path)
            onResponse(message);
        else if (dbus_message_is_signal(message, kInterface, "Activated"))
            onActivated(message);
        dbus_message_unref(message);
    }
    // One request at a time: a change made while the desktop is asked waits for its answer.
    if (g_bus == nullptr || !g_dirty || g_phase != Phase::Idle) return;
    g_dirty = false;
    // Without a session this round only asks for one, and the binding follows from onResponse().
    // Either call can block for up to kCallLimitMs while the portal replies.
    if (g_session.empty()) openSession();
    else bindAll();
}

} // namespace

bool open(Fallback fallback) {
    // Replaced even when the connection is already open, so the latest caller's fallback is the
    // one used.
    g_fallback = std::move(fallback);
    if (g_bus != nullptr) return true;
    g_bus = Portal::openSessionBus();
    if (g_bus == nullptr) return false;
    dbus_bus_add_match(g_bus, "type='signal',interface='org.freedesktop.portal.Request',member='Response'", nullptr);
    dbus_bus_add_match(g_bus, "type='signal',interface='org.freedesktop.portal.GlobalShortcuts',member='Activated'",
                       nullptr);
    // Hooks stay registered across close() and a new open(), hence the one-time flag. pump() and
    // close() both return at once while there is no bus.
    if (!g_hooked) {
        g_hooked = true;
        X11::addPumpHook(&pump);
        X11::addShutdownHook(&close);
    }
    return true;
}

bool active() { return g_bus != nullptr; }

// Only records the wish. Several calls before the next pump therefore end up in one request, and a
// repeated id replaces the earlier combination.
void bind(int id, const Combo& combo) {
    g_wanted[id] = combo;
    g_dirty = true;
}

void unbind(int id) {
    // Removing an unknown id changes nothing and causes no new request.
    if (g_wanted.erase(id) != 0) g_dirty = true;
}

void close() {
    if (g_bus == nullptr) return;
    if (!g_session.empty()) {
        DBusMessage* call = dbus_message_new_method_call(Portal::kService, g_session.c_str(),
                                                         "org.freedesktop.portal.Session", "Close");
        if (call != nullptr) {
            dbus_connection_send(g_bus, call, nullptr);
            // The connection is closed right after this, so the queued Close message has to be
            // written out first.
            dbus_connection_flush(g_bus);
            dbus_message_unref(call);
        }
    }
    dbus_connection_close(g_bus);
    dbus_connection_unref(g_bus);
    g_bus = nullptr;
    g_session.clear();
    g_pendingPath.clear();
    g_phase = Phase::Idle;
    // g_wanted is kept on purpose: a set that is not empty is marked as unseen by the desktop,
    // ready for the next connection.
    g_dirty = !g_wanted.empty();
}

} // namespace Velto::Platform::Hotkeys::ShortcutPortal
