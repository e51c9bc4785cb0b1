#pragma once
// The desktop portal (org.freedesktop.portal.Desktop) on the session bus: which portals the desktop
// offers, and the screenshot request. Every call has its own wait; any thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <dbus/dbus.h>

namespace Velto::Platform::Portal {

inline constexpr const char* kService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPath = "/org/freedesktop/portal/desktop";

// A private connection of the caller's own to the session bus (DBUS_SESSION_BUS_ADDRESS only,
// never a bus launched on demand); null without one. The caller closes and releases it.
DBusConnection* openSessionBus();
// The value of `key` in an a{sv} dictionary (the iterator stands on the dictionary), placed in
// `value`; false when the key is not there.
bool findOption(DBusMessageIter dict, const char* key, DBusMessageIter& value);
// The string under `key`; empty when it is missing or no string.
std::string stringOption(DBusMessageIter dict, const char* key);
// One "key": variant entry of an a{sv} options dictionary.
void appendOption(DBusMessageIter& dict, const char* key, int type, const char* signature, const void* value);

// Portal name (the interface without "org.freedesktop.portal.") -> its version property. Empty
// without a session bus or a portal service.
std::map<std::string, std::int32_t> offered();

// The portal request path our connection gets for `token`, as the portal builds it from the
// caller's unique bus name (":1.42" -> "1_42").
std::string requestPath(const std::string& uniqueName, const std::string& token);

struct Answer {
    // The Response signal's code: 0 granted, 1 cancelled by the user, 2 ended otherwise; -1 when
    // no answer came (see `error`).
    int code = -1;
    std::string uri;     // the "uri" result of a granted screenshot
    std::string error;   // why there was no answer
    bool abandoned = false;   // the caller gave the request up before its answer
    bool asked = false;       // no answer came within a moment: the desktop was asking the user
};

// How long a screenshot request waits, and for whom.
struct ScreenshotWait {
    // Called once when the answer has not come within a moment (the desktop is asking the user).
    std::function<void()> asking;
    // Polled while waiting: true once the caller no longer wants the picture.
    std::function<bool()> abandoned;
    // The longest wait for a wanted answer.
    std::chrono::milliseconds limit{60000};
};

// A non-interactive Screenshot request on a connection of its own, so that requests never wait
// for each other. A request that was abandoned or outlived its limit is closed, and an answer
// that still comes later has its file deleted where it arrives: a picture of the whole desktop
// is never left on the disk. Any thread; blocks until the answer (or the end of the wait).
Answer screenshot(const ScreenshotWait& wait);
// Deletes a screenshot file the desktop wrote for us, after making it ours alone: until then it
// may be readable by anyone in a shared folder.
void deleteScreenshot(const std::string& path);
// Ends every screenshot wait, late answers' too (at shutdown).
void endWaits();
// True once endWaits() was called: every other wait on the portal ends too.
bool waitsEnded();

// The local file of a file:// address ("%xx" decoded); empty for any other address.
std::string fileOfUri(const std::string& uri);

} // namespace Velto::Platform::Portal
