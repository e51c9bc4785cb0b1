// The screenshot answer in the permission store of the desktop portal
// (org.freedesktop.impl.portal.PermissionStore): table "screenshot", entry "screenshot", one
// list of words per app id. The portal's front end reads it at every screenshot request.
#include "velto_platform/common/screen_permission.h"

#include <dbus/dbus.h>

#include <cstring>

#include "brisktrace/brisktrace.h"
#include "velto_platform/linux/portal_linux.h"

namespace Velto::Platform::ScreenPermission {
namespace {

constexpr const char* kStore = "org.freedesktop.impl.portal.PermissionStore";
constexpr const char* kStorePath = "/org/freedesktop/impl/portal/PermissionStore";
constexpr const char* kTable = "screenshot";
constexpr const char* kEntry = "screenshot";
// The app id of every program that runs outside a sandbox.
constexpr const char* kOurAppId = "";
// The store may be started on demand by the bus.
constexpr int kLimitMs = 2000;
// Forgetting is asked off the UI thread, and the store answers once it has written its file.
constexpr int kForgetLimitMs = 25000;

struct Bus {
    DBusConnection* connection = Portal::openSessionBus();
    ~Bus() {
        if (connection == nullptr) return;
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};

// The reply, or null with the error's name and text.
DBusMessage* call(DBusConnection* bus, DBusMessage* message, std::string& errorName, std::string& why,
                  int limitMs = kLimitMs) {
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, message, limitMs, &error);
    dbus_message_unref(message);
    if (reply == nullptr) {
        errorName = error.name != nullptr ? error.name : "";
        why = error.message != nullptr ? error.message : "no reply";
    }
    dbus_error_free(&error);
    return reply;
}

// The words stored for our app id in the Lookup reply's a{sas}; `found` false without an entry.
std::string firstWordForUs(DBusMessage* reply, bool& found) {
    found = false;
    DBusMessageIter it, apps;
    if (!dbus_message_iter_init(reply, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return {};
    dbus_message_iter_recurse(&it, &apps);
    while (dbus_message_iter_get_arg_type(&apps) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry, words;
        dbus_message_iter_recurse(&apps, &entry);
        const char* app = nullptr;
        if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&entry, &app);
        dbus_message_iter_next(&entry);
        if (app != nullptr && std::strcmp(app, kOurAppId) == 0 &&
            dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_ARRAY) {
            found = true;
            dbus_message_iter_recurse(&entry, &words);
            const char* word = nullptr;
            if (dbus_message_iter_get_arg_type(&words) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&words, &word);
            return word != nullptr ? word : "";
        }
        dbus_message_iter_next(&apps);
    }
    return {};
}

} // namespace

Stored stored() {
    Bus bus;
    if (bus.connection == nullptr) return Stored::Unknown;
    DBusMessage* message = dbus_message_new_method_call(kStore, kStorePath, kStore, "Lookup");
    if (message == nullptr) return Stored::Unknown;
    const char* table = kTable;
    const char* entry = kEntry;
    dbus_message_append_args(message, DBUS_TYPE_STRING, &table, DBUS_TYPE_STRING, &entry, DBUS_TYPE_INVALID);
    std::string errorName, why;
    DBusMessage* reply = call(bus.connection, message, errorName, why);
    if (reply == nullptr) {
        // A store without the table has never been asked: nothing is remembered.
        if (errorName == "org.freedesktop.portal.Error.NotFound") return Stored::Unset;
        BT_INFO("Screen permission: the desktop's permission store did not answer ({})\n", why);
        return Stored::Unknown;
    }
    bool found = false;
    const std::string word = firstWordForUs(reply, found);
    dbus_message_unref(reply);
    if (!found) return Stored::Unset;
    if (word == "yes") return Stored::Allowed;
    if (word == "no") return Stored::Denied;
    return Stored::Unset;
}

bool forget(std::string& why) {
    Bus bus;
    if (bus.connection == nullptr) {
        why = "there is no session bus";
        return false;
    }
    DBusMessage* message = dbus_message_new_method_call(kStore, kStorePath, kStore, "DeletePermission");
    if (message == nullptr) {
        why = "out of memory";
        return false;
    }
    const char* table = kTable;
    const char* entry = kEntry;
    const char* app = kOurAppId;
    dbus_message_append_args(message, DBUS_TYPE_STRING, &table, DBUS_TYPE_STRING, &entry, DBUS_TYPE_STRING, &app,
                             DBUS_TYPE_INVALID);
    std::string errorName;
    DBusMessage* reply = call(bus.connection, message, errorName, why, kForgetLimitMs);
    if (reply == nullptr) {
        BT_WARN("Screen permission: the stored answer could not be forgotten ({})\n", why);
        return false;
    }
    dbus_message_unref(reply);
    BT_INFO("Screen permission: the desktop's stored answer for screenshots was forgotten; it asks again\n");
    return true;
}

} // namespace Velto::Platform::ScreenPermission
