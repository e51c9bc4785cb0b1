/*
 * Runs a private dbus-daemon in a child process, takes the desktop portal's bus name on it and
 * answers portal calls from a serving thread. The constructor brings up the bus, the name and then
 * the thread, and the destructor undoes this in reverse. serve() pumps the connection and passes
 * method calls to handle(), which picks an answer by member name; most portal requests go on
 * through respond() and sendResponse(). Once the thread runs, only it uses the connection. The
 * test's thread reaches it through atomics and through the setup, held screenshots and triggers
 * guarded by m_mutex.
 */
#include "fake_portal_helpers.h"

#include <dbus/dbus.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "velto_platform/linux/portal_linux.h"
#include "support/temp_dirs.h"

namespace PortalTest {
namespace {

namespace Portal = Velto::Platform::Portal;

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
// Each CreateSession hands out this one path, and Activated names it too, so sessions cannot be
// told apart by handle.
constexpr const char* kSession = "/org/freedesktop/portal/desktop/session/fake/1";

void appendString(DBusMessageIter& it, const std::string& text) {
    // libdbus wants the address of the char pointer for a string, not the pointer itself, and
    // copies the text during the call.
    const char* value = text.c_str();
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &value);
}

void addStringOption(DBusMessageIter& dict, const char* key, const std::string& value) {
    const char* text = value.c_str();
    Velto::Platform::Portal::appendOption(dict, key, DBUS_TYPE_STRING, "s", &text);
}

} // namespace

// A failure does not throw: it leaves m_ok false with the reason in m_why and no thread running,
// so callers check ok() first. The destructor copes with an object left half-way.
FakePortal::FakePortal(Setup setup) : m_setup(std::move(setup)) {
    std::string tmpl = TestSupport::tempTemplate("velto-portal-XXXXXX");
    // mkdtemp writes the final name over the X's in place, so it needs the string's own writable
    // buffer.
    m_root = mkdtemp(tmpl.data());
    const std::string socket = m_root + "/bus";
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before the daemon is started to read it. The policy has to allow owning names and sending to
    // any destination, or the name request and the calls below would be refused.
    std::ofstream(m_root + "/bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>session</type>"
           "<listen>unix:path=" << socket << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
           "</policy></busconfig>\n";
    const std::string config = "--config-file=" + m_root + "/bus.conf";
    m_bus = fork();
    if (m_bus == 0) {
        // The destructor normally stops the daemon; this covers a test process that dies without
        // running it. Linux ties the signal to the thread that forked, so the daemon also ends if
        // that thread exits first.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        execlp("dbus-daemon", "dbus-daemon", "--nofork", config.c_str(), static_cast<char*>(nullptr));
        // Reached only if exec fails. _exit skips the exit handlers and stdio buffers copied from
        // the test process, which would otherwise run or be written twice. The parent learns of
        // the failure only by running out of attempts below.
        _exit(127);
    }
    const std::string address = "unix:path=" + socket;
    // libdbus finds the session bus through this variable, so it is set before the first
    // connection; code under test in this process then lands on the same bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    DBusError error;
    dbus_error_init(&error);
    // 400 attempts 25 ms apart give the daemon about 10 seconds. The socket file can appear before
    // the daemon is ready to serve, so a failed open is tried again as well.
    for (int attempt = 0; attempt < 400 && m_connection == nullptr; ++attempt) {
        if (access(socket.c_str(), F_OK) == 0) m_connection = Velto::Platform::Portal::openSessionBus();
        if (m_connection == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (m_connection == nullptr) {
        m_why = "dbus-daemon did not come up";
        return;
    }
    // Without queueing, a name that is already owned gives an immediate answer other than primary
    // owner, instead of a place in line that would leave calls going to someone else.
    if (dbus_bus_request_name(m_connection, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
        DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        m_why = "the portal's name could not be taken";
        dbus_error_free(&error);
        return;
    }
    m_ok = true;
    // Comes last because serve() uses m_connection from its first step, and the constructor must
    // not touch the connection afterwards.
    m_thread = std::thread([this] { serve(); });
}

FakePortal::~FakePortal() {
    m_stop = true;
    // The thread has to be gone before the connection is closed under it. When idle it notices
    // m_stop within about 20 ms. After a failed start there is no thread to join.
    if (m_thread.joinable()) m_thread.join();
    if (m_connection != nullptr) {
        // libdbus permits closing only private connections, so this relies on openSessionBus()
        // giving one; the unref then drops our reference.
        dbus_connection_close(m_connection);
        dbus_connection_unref(m_connection);
    }
    if (m_bus > 0) {
        kill(m_bus, SIGTERM);
        // Reaps the child, so no zombie stays behind, and makes sure the daemon has ended before
        // its directory is removed.
        waitpid(m_bus, nullptr, 0);
    }
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(m_root, ec);
}

// Takes effect with the next call that handle() starts on; a call in progress keeps its own copy,
// and a screenshot already held keeps the file and code it was stored with.
void FakePortal::change(Setup setup) {
    std::lock_guard lock(m_mutex);
    m_setup = std::move(setup);
}

// Returns a copy, since the serving thread clears and refills the list on each BindShortcuts.
std::vector<std::string> FakePortal::triggers() {
    std::lock_guard lock(m_mutex);
    return m_triggers;
}

// Only raises a flag: serve() does the sending on its own thread, so the answers may go out a
// little after this returns.
void FakePortal::answerHeld() { m_answerHeld = true; }

int FakePortal::held() {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_held.size());
}

void FakePortal::sendHeld() {
    std::vector<Held> held;
    {
        std::lock_guard lock(m_mutex);
        // Swapping empties the list under a short lock and leaves the sending outside it. Each
        // held screenshot is thus answered once, and one that arrives later waits for the next
        // answerHeld().
        held.swap(m_held);
    }
    for (const Held& h : held)
        sendResponse(h.path, h.destination, h.code, [&](DBusMessage* response) {
            DBusMessageIter it, dict;
            dbus_message_iter_init_append(response, &it);
            dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
            if (h.code == 0) addStringOption(dict, "uri", "file://" + h.file);
            dbus_message_iter_close_container(&it, &dict);
        });
}

void FakePortal::serve() {
    // Waits at most 20 ms for traffic, so m_stop and m_answerHeld are looked at regularly even on
    // a quiet bus. A false return means the connection is lost, which ends the thread.
    while (!m_stop.load() && dbus_connection_read_write(m_connection, 20)) {
        if (m_answerHeld.exchange(false)) sendHeld();
        // One read can bring in several messages, so the queue is emptied before waiting again.
        // Signals and replies, such as the bus's own notices, are dropped unanswered.
        while (DBusMessage* message = dbus_connection_pop_message(m_connection)) {
            if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) handle(message);
            dbus_message_unref(message);
        }
    }
}

// Replies with the request's path, then answers on it as the portal does.
void FakePortal::respond(DBusMessage* call, const std::string& token, std::uint32_t code,
                         const std::function<void(DBusMessage*)>& results) {
    // The path depends only on the caller's bus name and its token, so the caller can work it out
    // and listen for the Response before it makes the call.
    const std::string path = Velto::Platform::Portal::requestPath(dbus_message_get_sender(call), token);
    DBusMessage* reply = dbus_message_new_method_return(call);
    const char* handle = path.c_str();
    dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID);
    // Queued ahead of the Response on the same connection, so the caller receives the handle
    // first; the flush in sendResponse() pushes out both.
    dbus_connection_send(m_connection, reply, nullptr);
    dbus_message_unref(reply);
    sendResponse(path, dbus_message_get_sender(call), code, results);
}

void FakePortal::sendResponse(const std::string& path, const std::string& destination, std::uint32_t code,
                              const std::function<void(DBusMessage*)>& results) {
    DBusMessage* response = dbus_message_new_signal(path.c_str(), "org.freedesktop.portal.Request", "Response");
    // Addresses the signal to the caller alone instead of broadcasting it.
    dbus_message_set_destination(response, destination.c_str());
    DBusMessageIter it;
    dbus_message_iter_init_append(response, &it);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &code);
    // The code is already in the message, and the callback must append exactly one a{sv} after it
    // to complete the signature "ua{sv}". It runs before this returns, so callbacks may capture
    // locals by reference.
    results(response);
    dbus_connection_send(m_connection, response, nullptr);
    dbus_connection_flush(m_connection);
    dbus_message_unref(response);
}

// Most branches look at the member name alone; Close and Start also check the interface, because
// Close exists on both requests and sessions. The held Screenshot branch must stay ahead of the
// plain one, which would otherwise take its calls.
void FakePortal::handle(DBusMessage* call) {
    Setup setup;
    {
        std::lock_guard lock(m_mutex);
        // Working on a copy lets the lock go at once. Some branches below lock m_mutex again, and
        // it is not recursive, so holding it throughout would deadlock.
        setup = m_setup;
    }
    // D-Bus lets a method call leave out its interface, which comes back as null, and a
    // std::string must not be built from null.
    const std::string interface = dbus_message_get_interface(call) ? dbus_message_get_interface(call) : "";
    const std::string member = dbus_message_get_member(call) ? dbus_message_get_member(call) : "";
    DBusMessageIter args;
    dbus_message_iter_init(call, &args);
    if (member == "Introspect") {
        std::string xml = "<node><interface name=\"org.freedesktop.DBus.Properties\"/>"
                          "<interface name=\"org.freedesktop.portal.Screenshot\"/>";
        if (setup.shortcuts) xml += "<interface name=\"org.freedesktop.portal.GlobalShortcuts\"/>";
        if (setup.screenCast) xml += "<interface name=\"org.freedesktop.portal.ScreenCast\"/>";
        xml += "</node>";
        DBusMessage* reply = dbus_message_new_method_return(call);
        DBusMessageIter it;
        dbus_message_iter_init_append(reply, &it);
        appendString(it, xml);
        dbus_connection_send(m_connection, reply, nullptr);
        dbus_message_unref(reply);
    } else if (member == "Get") {
        const char* of = nullptr;
        dbus_message_iter_get_basic(&args, &of);
        // Only the first argument, the interface, is read; the property's name is ignored, so any
        // property is answered with the version number.
        const std::string_view name(of);
        const dbus_uint32_t version = name == "org.freedesktop.portal.Screenshot"   ? 2
                                      : name == "org.freedesktop.portal.ScreenCast" ? 4
                                                                                    : 1;
        DBusMessage* reply = dbus_message_new_method_return(call);
        DBusMessageIter it, variant;
        dbus_message_iter_init_append(reply, &it);
        dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "u", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, &version);
        dbus_message_iter_close_container(&it, &variant);
        dbus_connection_send(m_connection, reply, nullptr);
        dbus_message_unref(reply);
    } else if (member == "Screenshot" && setup.holdScreenshots) {
        ++m_screenshots;
        // Steps past the parent window to the options.
        dbus_message_iter_next(&args);
        const std::string path =
            Portal::requestPath(dbus_message_get_sender(call), Portal::stringOption(args, "handle_token"));
        DBusMessage* reply = dbus_message_new_method_return(call);
        const char* handle = path.c_str();
        dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID);
        dbus_connection_send(m_connection, reply, nullptr);
        dbus_message_unref(reply);
        std::lock_guard lock(m_mutex);
        // The caller has its handle but no Response yet. File and code are stored now, so a later
        // change() does not alter this answer.
        m_held.push_back({path, dbus_message_get_sender(call), setup.screenshotFile, setup.screenshotCode});
    } else if (member == "Close" && interface == "org.freedesktop.portal.Request") {
        // Only counted: a held screenshot stays in m_held after its request is closed, so
        // answerHeld() still answers it, as a desktop that replies too late would.
        ++m_closes;
        DBusMessage* reply = dbus_message_new_method_return(call);
        dbus_connection_send(m_connection, reply, nullptr);
        dbus_message_unref(reply);
    } else if (member == "Screenshot") {
        ++m_screenshots;
        dbus_message_iter_next(&args);
        respond(call, Portal::stringOption(args, "handle_token"), setup.screenshotCode, [&](DBusMessage* response) {
            DBusMessageIter it, dict;
            dbus_message_iter_init_append(response, &it);
            dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
            if (setup.screenshotCode == 0) addStringOption(dict, "uri", "file://" + setup.screenshotFile);
            dbus_message_iter_close_container(&it, &dict);
        });
    } else if (member == "CreateSession") {
        // The options are the only argument here, so there is nothing to step past. ScreenCast and
        // GlobalShortcuts sessions are both made by this branch.
        respond(call, Portal::stringOption(args, "handle_token"), 0, [&](DBusMessage* response) {
            DBusMessageIter it, dict;
            dbus_message_iter_init_append(response, &it);
            dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
            addStringOption(dict, "session_handle", kSession);
            dbus_message_iter_close_container(&it, &dict);
        });
    } else if (member == "SelectSources") {
        dbus_message_iter_next(&args);   // past the session
        respond(call, Portal::stringOption(args, "handle_token"), 0, [](DBusMessage* response) {
            DBusMessageIter it, dict;
            dbus_message_iter_init_append(response, &it);
            dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
            dbus_message_iter_close_container(&it, &dict);
        });
    } else if (member == "Start" && interface == "org.freedesktop.portal.ScreenCast") {
        ++m_castsStarted;
        dbus_message_iter_next(&args);   // past the session
        dbus_message_iter_next(&args);   // past the parent window
        respond(call, Portal::stringOption(args, "handle_token"), setup.castCode, [&](DBusMessage* response) {
            DBusMessageIter it, dict, entry, variant, streams, stream, properties;
            dbus_message_iter_init_append(response, &it);
            dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
            if (setup.castCode == 0) {
                // Builds one entry, "streams", whose variant holds an array with a single (node,
                // properties) struct. Containers must be closed in the reverse of the order they
                // were opened, and an open parent must not be appended to while its child is open.
                dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
                appendString(entry, "streams");
                dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "a(ua{sv})", &variant);
                dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "(ua{sv})", &streams);
                dbus_message_iter_open_container(&streams, DBUS_TYPE_STRUCT, nullptr, &stream);
                dbus_message_iter_append_basic(&stream, DBUS_TYPE_UINT32, &setup.castNode);
                dbus_message_iter_open_container(&stream, DBUS_TYPE_ARRAY, "{sv}", &properties);
                // Appends one property holding a pair of integers: castWidth 800 and castHeight
                // 600 become "size" with the value (800, 600).
                const auto pair = [&](const char* key, int first, int second) {
                    DBusMessageIter e, v, fields;
                    dbus_message_iter_open_container(&properties, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
                    appendString(e, key);
                    dbus_message_iter_open_container(&e, DBUS_TYPE_VARIANT, "(ii)", &v);
                    dbus_message_iter_open_container(&v, DBUS_TYPE_STRUCT, nullptr, &fields);
                    dbus_message_iter_append_basic(&fields, DBUS_TYPE_INT32, &first);
                    dbus_message_iter_append_basic(&fields, DBUS_TYPE_INT32, &second);
                    dbus_message_iter_close_container(&v, &fields);
                    dbus_message_iter_close_container(&e, &v);
                    dbus_message_iter_close_container(&properties, &e);
                };
                // The width decides for both properties: at 0 the position is left out too,
                // whatever castX and castY say.
                if (setup.castWidth > 0) {
                    pair("position", setup.castX, setup.castY);
                    pair("size", setup.castWidth, setup.castHeight);
                }
                dbus_message_iter_close_container(&stream, &properties);
                dbus_message_iter_close_container(&streams, &stream);
                dbus_message_iter_close_container(&variant, &streams);
                dbus_message_iter_close_container(&entry, &variant);
                dbus_message_iter_close_container(&dict, &entry);
            }
            dbus_message_iter_close_container(&it, &dict);
        });
    } else if (member == "OpenPipeWireRemote") {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The zeroed address and the count one short of the array keep the path terminated; a
        // longer path is cut.
        std::strncpy(address.sun_path, setup.pipeWireSocket.c_str(), sizeof address.sun_path - 1);
        DBusMessage* reply = nullptr;
        if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            reply = dbus_message_new_method_return(call);
            // libdbus puts its own duplicate of the descriptor into the message, so ours is closed
            // below whether or not the connection succeeded.
            dbus_message_append_args(reply, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID);
        } else {
            reply = dbus_message_new_error(call, DBUS_ERROR_FAILED, "no PipeWire");
        }
        if (fd >= 0) close(fd);
        dbus_connection_send(m_connection, reply, nullptr);
        dbus_message_unref(reply);
    } else if (member == "Close" && interface == "org.freedesktop.portal.Session") {
        ++m_sessionsClosed;
        DBusMessage* reply = dbus_message_new_method_return(call);
        dbus_connection_send(m_connection, reply, nullptr);
        dbus_message_unref(reply);
    } else if (member == "BindShortcuts") {
        std::vector<std::string> ids;
        dbus_message_iter_next(&args);   // past the session
        DBusMessageIter list;
        dbus_message_iter_recurse(&args, &list);
        {
            // The lock covers the refilling of m_triggers, so triggers() never sees half a list;
            // the ids for the answer are kept in a local and used after it is released.
            std::lock_guard lock(m_mutex);
            m_triggers.clear();
            while (dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT) {
                DBusMessageIter shortcut;
                dbus_message_iter_recurse(&list, &shortcut);
                const char* id = nullptr;
                dbus_message_iter_get_basic(&shortcut, &id);
                dbus_message_iter_next(&shortcut);
                ids.emplace_back(id);
                // The iterator now stands on the shortcut's properties. Id "hotkey-4" with the
                // trigger "CTRL+ALT+x" is recorded as "hotkey-4=CTRL+ALT+x".
                m_triggers.push_back(std::string(id) + "=" + Portal::stringOption(shortcut, "preferred_trigger"));
                dbus_message_iter_next(&list);
            }
        }
        // Recursing into the list did not move args, so one step leaves the list for the parent
        // window and the next reaches the options.
        dbus_message_iter_next(&args);   // past the parent window
        dbus_message_iter_next(&args);
        respond(call, Portal::stringOption(args, "handle_token"), setup.bindCode, [&](DBusMessage* response) {
            DBusMessageIter it, dict, entry, variant, bound;
            dbus_message_iter_init_append(response, &it);
            dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
            dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            appendString(entry, "shortcuts");
            dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "a(sa{sv})", &variant);
            dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "(sa{sv})", &bound);
            // Every requested id is reported as bound, or none with bindNone, which leaves an
            // empty list under a code that may still say success. The list is sent for refusals
            // too.
            for (const auto& id : setup.bindNone ? std::vector<std::string>{} : ids) {
                DBusMessageIter shortcut, properties;
                dbus_message_iter_open_container(&bound, DBUS_TYPE_STRUCT, nullptr, &shortcut);
                appendString(shortcut, id);
                dbus_message_iter_open_container(&shortcut, DBUS_TYPE_ARRAY, "{sv}", &properties);
                dbus_message_iter_close_container(&shortcut, &properties);
                dbus_message_iter_close_container(&bound, &shortcut);
            }
            dbus_message_iter_close_container(&variant, &bound);
            dbus_message_iter_close_container(&entry, &variant);
            dbus_message_iter_close_container(&dict, &entry);
            dbus_message_iter_close_container(&it, &dict);
        });
        // Sent after the Response on the same connection, so the caller hears of the binding
        // before the press. pressedId is not compared with the ids just bound.
        if (setup.bindCode == 0 && !setup.pressedId.empty()) {
            DBusMessage* activated =
                dbus_message_new_signal(kPath, "org.freedesktop.portal.GlobalShortcuts", "Activated");
            dbus_message_set_destination(activated, dbus_message_get_sender(call));
            const char* session = kSession;
            const char* id = setup.pressedId.c_str();
            const dbus_uint64_t when = 0;
            DBusMessageIter it, dict;
            dbus_message_iter_init_append(activated, &it);
            // The session goes out as an object path here, whereas CreateSession's result gives
            // the same text as a plain string.
            dbus_message_iter_append_basic(&it, DBUS_TYPE_OBJECT_PATH, &session);
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &id);
            dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT64, &when);
            dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
            dbus_message_iter_close_container(&it, &dict);
            dbus_connection_send(m_connection, activated, nullptr);
            dbus_connection_flush(m_connection);
            dbus_message_unref(activated);
        }
    } else {
        // An error reply lets the caller fail at once instead of waiting for its timeout.
        DBusMessage* reply = dbus_message_new_error(call, DBUS_ERROR_UNKNOWN_METHOD, member.c_str());
        dbus_connection_send(m_connection, reply, nullptr);
        dbus_message_unref(reply);
    }
    // Sending only queues a message; this writes out the replies of branches that did not flush
    // themselves.
    dbus_connection_flush(m_connection);
}

} // namespace PortalTest
