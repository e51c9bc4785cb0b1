/*
 * Obtains one monitor's picture from the desktop portal over D-Bus, as a PipeWire descriptor and a
 * stream number. open() makes four calls in a fixed order, CreateSession, SelectSources, Start and
 * OpenPipeWireRemote, and stops at the first that fails; the later three name the handle that the
 * first one stored in Session. The first three get their real answer in a later signal, which
 * request() waits for, while the last is answered by its reply. endedByDesktop() then watches for
 * the session's end, and close() releases what Session holds, also after a failed open().
 */
#include "velto_platform/linux/screen_cast_portal_linux.h"

#include <dbus/dbus.h>

#include <atomic>
#include <chrono>

#include <fmt/format.h>

#include <unistd.h>

#include "brisktrace/brisktrace.h"
#include "velto_platform/linux/portal_linux.h"

namespace Velto::Platform::Portal::ScreenCast {
namespace {

constexpr const char* kInterface = "org.freedesktop.portal.ScreenCast";
// The calls themselves are answered at once and the answers come in Response signals, but a busy
// desktop's portal was seen to take seconds over its first reply (it waits on PipeWire).
constexpr int kCallLimitMs = 25000;
// A source dialog waits for the learner; past this the request is given up.
constexpr auto kAnswerLimit = std::chrono::seconds(90);
// The longest sleep in one round of request()'s wait: on a quiet bus `abandoned` and the time
// limit are looked at about twenty times a second.
constexpr int kPollMs = 50;
// Types of source: a monitor.
constexpr dbus_uint32_t kMonitor = 1;

std::atomic<unsigned> g_tokens{0};

// fetch_add answers the value before the addition, so the first token is veltocast1. With no other
// open() running beside it, the first session uses 1 for the CreateSession request, 2 for the
// session itself, 3 for SelectSources and 4 for Start. Tokens must differ, because the path on
// which an answer is awaited is built from them.
std::string nextToken() { return fmt::format("veltocast{}", g_tokens.fetch_add(1) + 1); }

// libdbus wants a private connection closed before its last reference is dropped, hence this
// order. The pointer is taken by reference and nulled, so a second call does nothing.
void closeBus(DBusConnection*& bus) {
    if (bus == nullptr) return;
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    bus = nullptr;
}

// A (string or object path) value.
std::string pathOrString(DBusMessageIter value) {
    const int type = dbus_message_iter_get_arg_type(&value);
    if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH) return {};
    const char* text = nullptr;
    dbus_message_iter_get_basic(&value, &text);
    // The text belongs to the message, so it is copied out here, before the message is released. A
    // value of another type gives an empty string, which createSession() takes as no handle.
    return text != nullptr ? text : "";
}

// An "(ii)" value, such as a stream's position or size.
bool intPair(DBusMessageIter value, std::int32_t& first, std::int32_t& second) {
    // On false, `first` may already have been written, because the second field is checked only
    // after the first was read.
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_STRUCT) return false;
    DBusMessageIter fields;
    dbus_message_iter_recurse(&value, &fields);
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_INT32) return false;
    dbus_message_iter_get_basic(&fields, &first);
    if (!dbus_message_iter_next(&fields) || dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_INT32) return false;
    dbus_message_iter_get_basic(&fields, &second);
    return true;
}

// Each step's answer: its code and the results dictionary, read by `read` while the message lives.
using ResultsReader = std::function<void(DBusMessageIter results)>;

// Sends `call` (whose options name `token`) and waits for its Response. False with the reason in
// `refusal` when the desktop refused, the wait was given up or no answer came.
bool request(DBusConnection* bus, DBusMessage* call, const std::string& token, const std::function<bool()>& abandoned,
             const ResultsReader& read, Refusal& refusal) {
    // The request's path is worked out from our bus name and the token before the call is sent.
    // That lets the match be in place first; added after the reply, it could miss a Response that
    // came quickly.
    const std::string path = requestPath(dbus_bus_get_unique_name(bus), token);
    const std::string rule =
        fmt::format("type='signal',interface='org.freedesktop.portal.Request',member='Response',path='{}'", path);
    dbus_bus_add_match(bus, rule.c_str(), nullptr);
    DBusError error;
    dbus_error_init(&error);
    // Signals that arrive during this blocking call stay queued on the connection, and the loop
    // below finds them.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kCallLimitMs, &error);
    if (reply == nullptr) {
        refusal.why = error.message != nullptr ? error.message : "no reply";
        dbus_error_free(&error);
        return false;
    }
    dbus_message_unref(reply);
    // The answer limit counts from the reply, not from the sending: with 25 s for the call and 90
    // s for the answer, one request can take about 115 s.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // The queue is emptied before the limits are looked at, so an answer that has already
        // arrived wins over giving up. Messages that aren't this request's Response are dropped.
        while (DBusMessage* message = dbus_connection_pop_message(bus)) {
            const char* from = dbus_message_get_path(message);
            DBusMessageIter it;
            if (dbus_message_is_signal(message, "org.freedesktop.portal.Request", "Response") && from != nullptr &&
                path == from && dbus_message_iter_init(message, &it) &&
                dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UINT32) {
                dbus_uint32_t code = 2;
                dbus_message_iter_get_basic(&it, &code);
                // Code 0 without a results dictionary still counts as granted, and `read` is then
                // not called. Callers that need a result must check for it themselves, as
                // createSession() and startCast() do.
                if (code == 0 && dbus_message_iter_next(&it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY)
                    read(it);
                dbus_message_unref(message);
                if (code != 0) {
                    refusal.code = static_cast<int>(code);
                    refusal.why = code == 1 ? "the screen cast was cancelled" : "the desktop refused the screen cast";
                }
                return code == 0;
            }
            dbus_message_unref(message);
        }
        if (waitsEnded() || (abandoned && abandoned()) || std::chrono::steady_clock::now() - start >= kAnswerLimit) {
            refusal.why = "the screen cast was given up before the desktop answered";
            // Closing the request tells the portal that nobody waits any more, so that a source
            // dialog still open can go. The flush sends it now, as this function won't touch the
            // bus again.
            DBusMessage* close =
                dbus_message_new_method_call(kService, path.c_str(), "org.freedesktop.portal.Request", "Close");
            if (close != nullptr) {
                dbus_connection_send(bus, close, nullptr);
                dbus_connection_flush(bus);
                dbus_message_unref(close);
            }
            return false;
        }
        if (!dbus_connection_read_write(bus, kPollMs)) {
            refusal.why = "the session bus went away";
            return false;
        }
    }
}

// A call of the ScreenCast interface whose arguments start with the session's handle (when given)
// and end with an options dictionary filled by `options`.
DBusMessage* castCall(const char* method, const std::string& session, const char* parentWindow,
                      const std::function<void(DBusMessageIter&)>& options) {
    // The caller owns the returned message and must unref it; request() doesn't.
    DBusMessage* call = dbus_message_new_method_call(kService, kPath, kInterface, method);
    if (call == nullptr) return nullptr;
    DBusMessageIter it, dict;
    dbus_message_iter_init_append(call, &it);
    if (!session.empty()) {
        // For strings and paths libdbus takes the address of a char pointer, so the pointer needs
        // a variable of its own.
        const char* handle = session.c_str();
        dbus_message_iter_append_basic(&it, DBUS_TYPE_OBJECT_PATH, &handle);
    }
    // Null leaves the argument out, while "" is sent as an empty string. Start has a parent window
    // in its signature and gets ""; the other methods have none and get null.
    if (parentWindow != nullptr) dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &parentWindow);
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
    options(dict);
    dbus_message_iter_close_container(&it, &dict);
    return call;
}

bool createSession(Session& session, const std::function<bool()>& abandoned, Refusal& refusal) {
    const std::string token = nextToken(), sessionToken = nextToken();
    DBusMessage* call = castCall("CreateSession", "", nullptr, [&](DBusMessageIter& dict) {
        const char* t = token.c_str();
        const char* s = sessionToken.c_str();
        appendOption(dict, "handle_token", DBUS_TYPE_STRING, "s", &t);
        appendOption(dict, "session_handle_token", DBUS_TYPE_STRING, "s", &s);
    });
    if (call == nullptr) return false;
    const bool granted = request(session.bus, call, token, abandoned, [&](DBusMessageIter results) {
        DBusMessageIter value;
        if (findOption(results, "session_handle", value)) session.handle = pathOrString(value);
    }, refusal);
    dbus_message_unref(call);
    if (granted && session.handle.empty()) {
        refusal.why = "the desktop named no screen cast session";
        return false;
    }
    return granted;
}

bool selectMonitor(Session& session, const std::function<bool()>& abandoned, Refusal& refusal) {
    const std::string token = nextToken();
    // No persist_mode: GNOME 43 then offers "Remember this selection" with no monitor chosen, and
    // its answer never came on the test desktop; asked without it, the one monitor is chosen.
    DBusMessage* call = castCall("SelectSources", session.handle, nullptr, [&](DBusMessageIter& dict) {
        const char* t = token.c_str();
        const dbus_bool_t one = FALSE;
        appendOption(dict, "handle_token", DBUS_TYPE_STRING, "s", &t);
        appendOption(dict, "types", DBUS_TYPE_UINT32, "u", &kMonitor);
        // Asks for a single source, which fits readStream() taking only the first stream.
        appendOption(dict, "multiple", DBUS_TYPE_BOOLEAN, "b", &one);
    });
    if (call == nullptr) return false;
    const bool granted = request(session.bus, call, token, abandoned, [](DBusMessageIter) {}, refusal);
    dbus_message_unref(call);
    return granted;
}

// Reads the first stream of Start's "streams" a(ua{sv}): its node and where it stands.
void readStream(DBusMessageIter results, Session& session, bool& found) {
    DBusMessageIter streams;
    if (!findOption(results, "streams", streams) || dbus_message_iter_get_arg_type(&streams) != DBUS_TYPE_ARRAY) return;
    DBusMessageIter stream;
    dbus_message_iter_recurse(&streams, &stream);
    // An empty array has no element type, so a list without streams ends here with `found` still
    // false.
    if (dbus_message_iter_get_arg_type(&stream) != DBUS_TYPE_STRUCT) return;
    DBusMessageIter fields;
    dbus_message_iter_recurse(&stream, &fields);
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_UINT32) return;
    dbus_message_iter_get_basic(&fields, &session.node);
    // The node alone is enough for success. The properties after it are optional, and without them
    // the area keeps its former values.
    found = true;
    if (!dbus_message_iter_next(&fields) || dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_ARRAY) return;
    DBusMessageIter value;
    if (findOption(fields, "position", value)) intPair(value, session.area.x, session.area.y);
    // Read into locals so that a half-read or non-positive size never reaches the area: 2560 by
    // 1440 is stored, 0 by 1440 is not.
    std::int32_t width = 0, height = 0;
    if (findOption(fields, "size", value) && intPair(value, width, height) && width > 0 && height > 0) {
        session.area.width = width;
        session.area.height = height;
    }
}

bool startCast(Session& session, const std::function<bool()>& abandoned, Refusal& refusal) {
    const std::string token = nextToken();
    DBusMessage* call = castCall("Start", session.handle, "", [&](DBusMessageIter& dict) {
        const char* t = token.c_str();
        appendOption(dict, "handle_token", DBUS_TYPE_STRING, "s", &t);
    });
    if (call == nullptr) return false;
    bool found = false;
    const bool granted = request(session.bus, call, token, abandoned, [&](DBusMessageIter results) {
        readStream(results, session, found);
    }, refusal);
    dbus_message_unref(call);
    if (!granted) return false;
    if (!found) {
        refusal.why = "the desktop shared no stream";
        return false;
    }
    return true;
}

bool openPipeWire(Session& session, Refusal& refusal) {
    DBusMessage* call = castCall("OpenPipeWireRemote", session.handle, nullptr, [](DBusMessageIter&) {});
    if (call == nullptr) return false;
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(session.bus, call, kCallLimitMs, &error);
    dbus_message_unref(call);
    if (reply == nullptr) {
        refusal.why = fmt::format("the desktop opened no PipeWire connection ({})",
                                  error.message != nullptr ? error.message : "no reply");
        dbus_error_free(&error);
        return false;
    }
    int fd = -1;
    // libdbus hands out a duplicate of the descriptor, so it outlives the reply released below and
    // has to be closed by us.
    if (!dbus_message_get_args(reply, &error, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID) || fd < 0) {
        refusal.why = fmt::format("the desktop's PipeWire connection could not be read ({})",
                                  error.message != nullptr ? error.message : "no descriptor");
        dbus_error_free(&error);
        dbus_message_unref(reply);
        return false;
    }
    dbus_message_unref(reply);
    session.pipeWireFd = fd;
    return true;
}

} // namespace

// On false the session keeps whatever was obtained so far, such as the bus or the handle, so the
// caller must still call close().
bool open(Session& session, const std::function<bool()>& abandoned, Refusal& refusal) {
    session.bus = openSessionBus();
    if (session.bus == nullptr) {
        refusal.why = "there is no session bus";
        return false;
    }
    if (!createSession(session, abandoned, refusal)) return false;
    // The desktop may end the session itself (its user stopped the sharing).
    const std::string rule = fmt::format(
        "type='signal',interface='org.freedesktop.portal.Session',member='Closed',path='{}'", session.handle);
    // Added only now because the path to listen on is the handle that createSession() has just
    // received.
    dbus_bus_add_match(session.bus, rule.c_str(), nullptr);
    return selectMonitor(session, abandoned, refusal) && startCast(session, abandoned, refusal) &&
           openPipeWire(session, refusal);
}

bool endedByDesktop(Session& session, int waitMs) {
    // A session without a bus, never opened or already closed, counts as ended.
    if (session.bus == nullptr) return true;
    if (!dbus_connection_read_write(session.bus, waitMs)) return true;
    bool ended = false;
    // Reads on after a match, so that the queue is left empty and other messages don't pile up
    // between calls.
    while (DBusMessage* message = dbus_connection_pop_message(session.bus)) {
        const char* from = dbus_message_get_path(message);
        if (dbus_message_is_signal(message, "org.freedesktop.portal.Session", "Closed") && from != nullptr &&
            session.handle == from)
            ended = true;
        dbus_message_unref(message);
    }
    return ended;
}

void close(Session& session) {
    // The leading :: picks the system call; a plain close would name this function. Setting -1
    // afterwards keeps a second call from closing a number that has since been given to something
    // else.
    if (session.pipeWireFd >= 0) ::close(session.pipeWireFd);
    session.pipeWireFd = -1;
    if (session.bus != nullptr && !session.handle.empty()) {
        DBusMessage* call =
            dbus_message_new_method_call(kService, session.handle.c_str(), "org.freedesktop.portal.Session", "Close");
        if (call != nullptr) {
            dbus_connection_send(session.bus, call, nullptr);
            // The Close message must leave before closeBus(), which would otherwise drop it while
            // still queued.
            dbus_connection_flush(session.bus);
            dbus_message_unref(call);
        }
    }
    closeBus(session.bus);
    session.handle.clear();
}

} // namespace Velto::Platform::Portal::ScreenCast
