/*
 * Sends a desktop notification over a private D-Bus connection that is opened on first use and
 * kept between calls. Each send first gets a live connection, then checks that the service is
 * running, then asks whether it reads markup, and only then builds the message, since the answer
 * decides how the body is written. The two questions wait for a reply; the notification itself
 * does not. One mutex covers the whole sequence.
 */
#include "velto_platform/linux/notification_linux.h"

#include <dbus/dbus.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "velto_platform/common/wide_text.h"

namespace Velto::Platform::Notification {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kCallLimitMs = 1000;

// Guards both the connection and the markup flag, and stays held while send waits for replies, so
// a second caller waits too.
std::mutex g_mutex;
DBusConnection* g_connection = nullptr;
bool g_bodyMarkup = false;

// libdbus rejects text that is not UTF-8: ill-formed bytes become U+FFFD first.
std::string wellFormed(const std::string& text) { return Win32::narrow(Win32::widen(text)); }

// Each character of the input is looked at once, so the "&" of an entity just written is not
// escaped again: "a<b&c" becomes "a&lt;b&amp;c".
std::string escapeMarkup(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

bool askBodyMarkup(DBusConnection* connection) {
    DBusMessage* call = dbus_message_new_method_call(kService, kPath, kService, "GetCapabilities");
    if (call == nullptr) return false;
    DBusError error;
    dbus_error_init(&error);
    // Blocks for at most kCallLimitMs. An error or a timeout gives a null reply, which counts as
    // no markup, and the body then goes out unescaped.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, kCallLimitMs, &error);
    dbus_message_unref(call);
    bool markup = false;
    if (reply != nullptr) {
        DBusMessageIter it, list;
        // The argument type is checked before it is read; a reply of another shape leaves markup
        // false.
        if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
            dbus_message_iter_recurse(&it, &list);
            while (dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRING) {
                const char* capability = nullptr;
                dbus_message_iter_get_basic(&list, &capability);
                if (capability && std::string(capability) == "body-markup") markup = true;
                dbus_message_iter_next(&list);
            }
        }
        dbus_message_unref(reply);
    }
    dbus_error_free(&error);
    return markup;
}

// The session bus connection, made again when it was lost; null without a session bus.
DBusConnection* connection() {
    if (g_connection != nullptr && !dbus_connection_get_is_connected(g_connection)) {
        // A private connection has to be closed by its owner before the last reference is dropped.
        dbus_connection_close(g_connection);
        dbus_connection_unref(g_connection);
        g_connection = nullptr;
    }
    if (g_connection != nullptr) return g_connection;
    // Without an address libdbus would try to launch a bus of its own: not for a notification.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || address[0] == '\0') return nullptr;
    DBusError error;
    dbus_error_init(&error);
    // Private, so closing it above cannot cut off other users of libdbus's shared connection in
    // this process.
    g_connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    dbus_error_free(&error);
    if (g_connection == nullptr) return nullptr;
    // libdbus would otherwise end the whole process when the bus goes away.
    dbus_connection_set_exit_on_disconnect(g_connection, FALSE);
    g_bodyMarkup = false;
    return g_connection;
}

} // namespace

bool send(const std::string& appName, const std::string& title, const std::string& text) {
    std::lock_guard lock(g_mutex);
    DBusConnection* bus = connection();
    if (bus == nullptr) return false;
    DBusError error;
    dbus_error_init(&error);
    const bool present = dbus_bus_name_has_owner(bus, kService, &error);
    dbus_error_free(&error);
    if (!present) return false;
    // Asked anew for each notification, as another service may have taken the name since the last
    // one.
    g_bodyMarkup = askBodyMarkup(bus);

    DBusMessage* call = dbus_message_new_method_call(kService, kPath, kService, "Notify");
    if (call == nullptr) return false;
    const std::string app = wellFormed(appName);
    const std::string summary = wellFormed(title);
    // A service that reads markup in the body would take "<" in our text as a tag.
    const std::string body = g_bodyMarkup ? escapeMarkup(wellFormed(text)) : wellFormed(text);
    // libdbus takes the address of a char pointer, so the strings above must outlive the append
    // calls.
    const char* appText = app.c_str();
    const char* icon = "dialog-warning";
    const char* summaryText = summary.c_str();
    const char* bodyText = body.c_str();
    // Zero replaces no earlier notification.
    const dbus_uint32_t replaces = 0;
    const dbus_int32_t timeout = -1;   // the service's own default

    DBusMessageIter it, actions, hints, entry, variant;
    // The service expects the arguments in exactly this order: name, replaced id, icon, summary,
    // body, actions, hints, timeout.
    dbus_message_iter_init_append(call, &it);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &appText);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &replaces);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &icon);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &summaryText);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &bodyText);
    // No actions are offered, but the empty array must still be there to keep the signature.
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &actions);
    dbus_message_iter_close_container(&it, &actions);
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &hints);
    dbus_message_iter_open_container(&hints, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    const char* urgencyKey = "urgency";
    const unsigned char normal = 1;
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &urgencyKey);
    // Hint values are variants, so the byte is wrapped in one; the containers are then closed
    // innermost first.
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "y", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BYTE, &normal);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&hints, &entry);
    dbus_message_iter_close_container(&it, &hints);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &timeout);

    // Handed over without waiting for the service's answer: the UI thread does not stall.
    const bool sent = dbus_connection_send(bus, call, nullptr);
    // Writes the queued message out now, since nothing here runs a loop that would do it later.
    dbus_connection_flush(bus);
    dbus_message_unref(call);
    return sent;
}

} // namespace Velto::Platform::Notification
