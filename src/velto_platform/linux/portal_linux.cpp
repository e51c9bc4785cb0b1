/*
 * Talks to the desktop portal over D-Bus in two separate ways. The version query shares one
 * connection under a mutex: it reads the introspection data, picks out the portal interfaces and
 * asks for the version of each. A screenshot opens its own connection, subscribes to the Response
 * signal on a path it works out beforehand, sends the call and then polls for the answer. When it
 * gives up, the connection passes to a background thread that deletes a picture arriving late. One
 * flag, not reset once set, ends the polling in both places.
 */
#include "velto_platform/linux/portal_linux.h"

#include <dbus/dbus.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include "brisktrace/brisktrace.h"

namespace Velto::Platform::Portal {
namespace {

constexpr const char* kInterfacePrefix = "org.freedesktop.portal.";
// Reading the interfaces may start the portal service on the bus: give it time to come up.
constexpr int kPropertyLimitMs = 5000;
// An answer slower than this means the desktop is showing its permission dialog.
constexpr auto kPromptAfter = std::chrono::milliseconds(400);
// How often a wait looks whether it was given up.
constexpr int kPollMs = 50;
// How long a request that was given up still listens for its answer, to delete the picture.
constexpr auto kLateLimit = std::chrono::minutes(10);

// Guards g_connection. offered() holds it across its blocking calls, so callers of offered() queue
// up, while screenshots do not touch it.
std::mutex g_mutex;
DBusConnection* g_connection = nullptr;
// Numbers the request tokens, so that requests running side by side have different names.
std::atomic<unsigned> g_requests{0};
std::atomic<bool> g_endWaits{false};

// Our own private connection, made again when it was lost; null without a session bus.
DBusConnection* connection() {
    // libdbus wants a private connection closed before its last reference is dropped. Callers hold
    // g_mutex.
    if (g_connection != nullptr && !dbus_connection_get_is_connected(g_connection)) {
        dbus_connection_close(g_connection);
        dbus_connection_unref(g_connection);
        g_connection = nullptr;
    }
    if (g_connection == nullptr) g_connection = openSessionBus();
    return g_connection;
}

// Sends the call and returns the reply (null on an error, whose text goes to `why`).
DBusMessage* callAndWait(DBusConnection* bus, DBusMessage* call, int limitMs, std::string& why) {
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, limitMs, &error);
    // An error reply from the service also ends up as null here. Its text is copied before
    // dbus_error_free releases it; on success `why` is left as it was.
    if (reply == nullptr) why = error.message != nullptr ? error.message : "no reply";
    dbus_error_free(&error);
    return reply;
}

std::string introspect(DBusConnection* bus, std::string& why) {
    DBusMessage* call =
        dbus_message_new_method_call(kService, kPath, "org.freedesktop.DBus.Introspectable", "Introspect");
    if (call == nullptr) return {};
    DBusMessage* reply = callAndWait(bus, call, kPropertyLimitMs, why);
    dbus_message_unref(call);
    if (reply == nullptr) return {};
    const char* xml = nullptr;
    std::string text;
    // `xml` points into the reply, so the text is copied before the reply is released.
    if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &xml, DBUS_TYPE_INVALID) && xml != nullptr) text = xml;
    dbus_message_unref(reply);
    return text;
}

// The portal interfaces named in the introspection data, in the order they appear.
std::vector<std::string> portalInterfaces(const std::string& xml) {
    std::vector<std::string> names;
    const std::string marker = std::string("<interface name=\"") + kInterfacePrefix;
    for (std::size_t at = xml.find(marker); at != std::string::npos; at = xml.find(marker, at + 1)) {
        // Steps back over the prefix so that the name is kept whole. The marker has 40 characters
        // and the prefix 23, so the name begins 17 after `at`, just past the opening quote.
        const std::size_t begin = at + marker.size() - std::char_traits<char>::length(kInterfacePrefix);
        // A name whose closing quote is missing is skipped.
        const std::size_t end = xml.find('"', begin);
        if (end != std::string::npos) names.push_back(xml.substr(begin, end - begin));
    }
    return names;
}

// The interface's "version" property; -1 when it has none.
std::int32_t versionOf(DBusConnection* bus, const std::string& interface) {
    DBusMessage* call = dbus_message_new_method_call(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
    if (call == nullptr) return -1;
    const char* name = interface.c_str();
    const char* property = "version";
    dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
    std::string why;
    DBusMessage* reply = callAndWait(bus, call, kPropertyLimitMs, why);
    dbus_message_unref(call);
    if (reply == nullptr) return -1;
    // Stays -1 unless the reply is a variant holding an unsigned 32-bit number; offered() then
    // leaves the portal out.
    std::int32_t version = -1;
    DBusMessageIter it, variant;
    if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&it, &variant);
        if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_UINT32) {
            dbus_uint32_t value = 0;
            dbus_message_iter_get_basic(&variant, &value);
            version = static_cast<std::int32_t>(value);
        }
    }
    dbus_message_unref(reply);
    return version;
}

// Reads a Response signal into `answer`; false for any other message.
bool readResponse(DBusMessage* message, const std::string& path, Answer& answer) {
    if (!dbus_message_is_signal(message, "org.freedesktop.portal.Request", "Response")) return false;
    const char* from = dbus_message_get_path(message);
    // Signals of another request are ignored, so an answer cannot be taken for the wrong one.
    if (from == nullptr || path != from) return false;
    DBusMessageIter it;
    if (!dbus_message_iter_init(message, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32) return false;
    dbus_uint32_t code = 2;
    dbus_message_iter_get_basic(&it, &code);
    answer.code = static_cast<int>(code);
    // The code alone completes the answer. When the results are missing or hold no "uri", the
    // address is just empty.
    if (dbus_message_iter_next(&it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY)
        answer.uri = stringOption(it, "uri");
    return true;
}

// Tells the portal that the answer is no longer wanted. Nothing waits for a reply, and the flush
// sends the message now instead of leaving it queued.
void closeRequest(DBusConnection* bus, const std::string& path) {
    DBusMessage* call = dbus_message_new_method_call(kService, path.c_str(), "org.freedesktop.portal.Request", "Close");
    if (call == nullptr) return;
    dbus_connection_send(bus, call, nullptr);
    dbus_connection_flush(bus);
    dbus_message_unref(call);
}

// The -1 lets fileOfUri tell a real escape from a stray percent sign; 'b' and 'B' both give 11.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

DBusConnection* openSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || address[0] == '\0') return nullptr;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_connection_open_private(address, &error);
    // A privately opened connection has not yet greeted the bus. Registering does that and brings
    // the unique name from which screenshot() builds its path.
    if (bus != nullptr && !dbus_bus_register(bus, &error)) {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        bus = nullptr;
    }
    if (bus == nullptr) BT_INFO("Portal: no session bus ({})\n", error.message ? error.message : "?");
    dbus_error_free(&error);
    // Keeps libdbus from ending the whole process when the bus goes away. The loss then shows as a
    // failed read or a closed connection.
    if (bus != nullptr) dbus_connection_set_exit_on_disconnect(bus, FALSE);
    return bus;
}

// `value` points to the value itself, so a string is passed as the address of a char pointer.
// `signature` must describe the same type as `type`, as "s" does for DBUS_TYPE_STRING. The
// containers are closed in reverse order of opening, as libdbus requires.
void appendOption(DBusMessageIter& dict, const char* key, int type, const char* signature, const void* value) {
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    dbus_message_iter_append_basic(&variant, type, value);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&dict, &entry);
}

// The iterator is taken by value, so the caller's stays where it was. `value` points into the
// message and is good only while that message is held.
bool findOption(DBusMessageIter dict, const char* key, DBusMessageIter& value) {
    DBusMessageIter entries;
    dbus_message_iter_recurse(&dict, &entries);
    while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&entries, &entry);
        const char* name = nullptr;
        dbus_message_iter_get_basic(&entry, &name);
        // Moves from the key to the variant beside it, which is then entered, so `value` stands on
        // the content and not on the wrapper.
        dbus_message_iter_next(&entry);
        if (name != nullptr && std::string_view(name) == key) {
            dbus_message_iter_recurse(&entry, &value);
            return true;
        }
        dbus_message_iter_next(&entries);
    }
    return false;
}

std::string stringOption(DBusMessageIter dict, const char* key) {
    DBusMessageIter value;
    // The type is checked first because get_basic writes whatever the message holds, and a number
    // would be taken for a pointer.
    if (!findOption(dict, key, value) || dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_STRING) return {};
    const char* text = nullptr;
    dbus_message_iter_get_basic(&value, &text);
    return text != nullptr ? text : "";
}

// Blocks for one call for the introspection and one more for each interface, each with its own
// limit of 5000 ms.
std::map<std::string, std::int32_t> offered() {
    std::lock_guard lock(g_mutex);
    std::map<std::string, std::int32_t> portals;
    DBusConnection* bus = connection();
    if (bus == nullptr) return portals;
    std::string why;
    const std::string xml = introspect(bus, why);
    if (xml.empty()) {
        BT_INFO("Portal: the portal service did not answer ({})\n", why);
        return portals;
    }
    for (const auto& interface : portalInterfaces(xml)) {
        const std::int32_t version = versionOf(bus, interface);
        // The key loses the 23-character prefix: "org.freedesktop.portal.Screenshot" is stored as
        // "Screenshot".
        if (version >= 0) portals[interface.substr(std::char_traits<char>::length(kInterfacePrefix))] = version;
    }
    return portals;
}

// With ":1.42" and "velto1" the result is "/org/freedesktop/portal/desktop/request/1_42/velto1".
// The dots must go because an object path element allows only letters, digits and underscores.
std::string requestPath(const std::string& uniqueName, const std::string& token) {
    std::string sender = uniqueName.starts_with(':') ? uniqueName.substr(1) : uniqueName;
    for (char& c : sender)
        if (c == '.') c = '_';
    return fmt::format("{}/request/{}/{}", kPath, sender, token);
}

namespace {

// Sends the Screenshot call for `token`; false with the reason in `answer.error`.
bool askForScreenshot(DBusConnection* bus, const std::string& token, const std::chrono::milliseconds limit,
                      Answer& answer) {
    DBusMessage* call =
        dbus_message_new_method_call(kService, kPath, "org.freedesktop.portal.Screenshot", "Screenshot");
    if (call == nullptr) {
        answer.error = "out of memory";
        return false;
    }
    DBusMessageIter it, options;
    dbus_message_iter_init_append(call, &it);
    const char* parent = "";
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &parent);
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &options);
    const char* tokenText = token.c_str();
    // D-Bus booleans are 32 bits wide; the address of a plain C++ bool would make libdbus read
    // past it.
    const dbus_bool_t no = FALSE;
    // Must be the token given to requestPath, because the portal ends the request's path with it
    // and the Response is matched by that path.
    appendOption(options, "handle_token", DBUS_TYPE_STRING, "s", &tokenText);
    appendOption(options, "interactive", DBUS_TYPE_BOOLEAN, "b", &no);
    appendOption(options, "modal", DBUS_TYPE_BOOLEAN, "b", &no);
    dbus_message_iter_close_container(&it, &options);
    // The call itself is answered at once (the picture comes in a signal); a portal that does
    // not even reply is given the whole limit.
    DBusMessage* reply = callAndWait(bus, call, static_cast<int>(limit.count()), answer.error);
    dbus_message_unref(call);
    if (reply == nullptr) return false;
    dbus_message_unref(reply);
    return true;
}

// Reads what arrived; true once the Response for `path` is in `answer`.
bool responseArrived(DBusConnection* bus, const std::string& path, Answer& answer) {
    // A signal that came in while callAndWait was blocking is still in the queue and is found
    // here. Messages that do not match are dropped.
    while (DBusMessage* message = dbus_connection_pop_message(bus)) {
        const bool done = readResponse(message, path, answer);
        dbus_message_unref(message);
        if (done) return true;
    }
    return false;
}

void closeBus(DBusConnection* bus) {
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}

// After the request was closed: an answer that still comes has its picture deleted at once.
// Owns and closes the connection.
void deleteLateAnswer(DBusConnection* bus, const std::string& path) {
    // This runs on a thread of its own, so the long limit holds no caller up.
    const auto until = std::chrono::steady_clock::now() + kLateLimit;
    Answer late;
    while (!g_endWaits.load() && std::chrono::steady_clock::now() < until) {
        // The queue is looked at before the socket is read, since the answer may have come in
        // before the connection was handed over.
        if (responseArrived(bus, path, late)) {
            const std::string file = fileOfUri(late.uri);
            if (!file.empty()) {
                deleteScreenshot(file);
                BT_INFO("Portal: a screenshot came after its request was given up; {} deleted\n", file);
            }
            // A request gets one Response, so the wait is over even if it named no file.
            break;
        }
        // Waits at most 50 ms, so endWaits() is noticed soon; false means the connection is lost.
        if (!dbus_connection_read_write(bus, kPollMs)) break;
    }
    closeBus(bus);
}

// The threads that listen for late answers; the caller of the request has gone on meanwhile.
struct LateListeners {
    std::mutex mutex;
    std::vector<std::thread> threads;
    // From here the connection belongs to the new thread, and the caller must not use it again.
    // Finished threads stay in the list until joinAll.
    void start(DBusConnection* bus, std::string path) {
        std::lock_guard lock(mutex);
        threads.emplace_back([bus, path = std::move(path)] { deleteLateAnswer(bus, path); });
    }
    void joinAll() {
        // Set before the joins; otherwise each could last until its listener's ten minutes ran
        // out.
        g_endWaits = true;
        std::lock_guard lock(mutex);
        for (auto& thread : threads) thread.join();
        // Makes a second call harmless: the destructor finds nothing left to join after
        // endWaits().
        threads.clear();
    }
    ~LateListeners() { joinAll(); }
};
LateListeners g_late;

} // namespace

Answer screenshot(const ScreenshotWait& wait) {
    Answer answer;
    // A connection of this request's own: a slow or abandoned request holds nobody else up.
    DBusConnection* bus = openSessionBus();
    if (bus == nullptr) {
        answer.error = "there is no session bus";
        return answer;
    }
    // fetch_add returns the old value, so the first request is "velto1".
    const std::string token = fmt::format("velto{}", g_requests.fetch_add(1) + 1);
    const std::string path = requestPath(dbus_bus_get_unique_name(bus), token);
    // Listening before the call: the answer may come before the call's own reply.
    const std::string rule =
        fmt::format("type='signal',interface='org.freedesktop.portal.Request',member='Response',path='{}'", path);
    // Without an error argument libdbus does not wait for the bus to confirm. The bus handles one
    // connection's messages in order, so the rule is in force before the call goes through.
    dbus_bus_add_match(bus, rule.c_str(), nullptr);

    // Taken before the call, so time spent waiting for the call's own reply counts towards the
    // limit and the prompt delay.
    const auto start = std::chrono::steady_clock::now();
    if (askForScreenshot(bus, token, wait.limit, answer)) {
        bool prompted = false;
        // Arrived messages are read before the limit and the abandonment are checked, so an answer
        // already here wins over both.
        while (!responseArrived(bus, path, answer)) {
            const auto waited = std::chrono::steady_clock::now() - start;
            // Both callbacks may be left empty, hence the test before each call. They run on the
            // thread that asked for the screenshot.
            const bool abandoned = g_endWaits.load() || (wait.abandoned && wait.abandoned());
            if (abandoned || waited >= wait.limit) {
                answer.abandoned = abandoned;
                answer.asked = prompted;
                answer.error = abandoned ? std::string("the request was given up")
                                         : fmt::format("the desktop gave no answer within {} s",
                                                       std::chrono::duration_cast<std::chrono::seconds>(wait.limit).count());
                // Close is sent while the connection is still ours; after the handover the
                // listener thread uses it.
                closeRequest(bus, path);
                g_late.start(bus, path);
                // Marks the connection as given away, so the end of the function does not close it
                // under the listener.
                bus = nullptr;
                break;
            }
            // With polls of 50 ms, `asking` is called once, at about 400 to 450 ms. A quicker
            // answer skips it and no prompt is reported.
            if (!prompted && waited >= kPromptAfter) {
                prompted = true;
                if (wait.asking) wait.asking();
            }
            if (!dbus_connection_read_write(bus, kPollMs)) {
                answer.error = "the session bus went away";
                break;
            }
        }
    }
    // Reached after an answer, a failed call or a lost bus. Closing also drops the match rule,
    // which belongs to the connection.
    if (bus != nullptr) closeBus(bus);
    return answer;
}

void deleteScreenshot(const std::string& path) {
    ::chmod(path.c_str(), 0600);
    // A file that is already gone counts as deleted.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        BT_WARN("Portal: the screenshot {} could not be deleted ({})\n", path, std::strerror(errno));
}

// Returns once each listener thread has ended and closed its connection. Screenshot calls still
// polling see the same flag and return by themselves.
void endWaits() { g_late.joinAll(); }

bool waitsEnded() { return g_endWaits.load(); }

std::string fileOfUri(const std::string& uri) {
    constexpr std::string_view kScheme = "file://";
    if (!uri.starts_with(kScheme)) return {};
    std::string path;
    for (std::size_t i = kScheme.size(); i < uri.size(); ++i) {
        // Both digits must exist and be hexadecimal. A cut-off "%2" at the end or a "%zz" is
        // copied as it stands.
        if (uri[i] == '%' && i + 2 < uri.size() && hexValue(uri[i + 1]) >= 0 && hexValue(uri[i + 2]) >= 0) {
            path += static_cast<char>(hexValue(uri[i + 1]) * 16 + hexValue(uri[i + 2]));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path.starts_with('/') ? path : std::string();
}

} // namespace Velto::Platform::Portal
