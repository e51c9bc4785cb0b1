#pragma once
// A desktop portal of our own on a private session bus: it offers Screenshot and (when asked to)
// GlobalShortcuts, answers each request as a desktop would, and records what it was sent. The
// bus and the service end with the object; DBUS_SESSION_BUS_ADDRESS points at the bus meanwhile.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

struct DBusConnection;
struct DBusMessage;

namespace PortalTest {

class FakePortal {
public:
    struct Setup {
        bool shortcuts = true;            // offer GlobalShortcuts v1
        std::uint32_t screenshotCode = 0; // the Response code of a screenshot
        std::string screenshotFile;       // its "uri" names this file
        std::uint32_t bindCode = 0;       // the Response code of BindShortcuts
        bool bindNone = false;            // a granted BindShortcuts that binds nothing
        std::string pressedId;            // Activated with this id right after a binding
        bool holdScreenshots = false;     // a screenshot's answer waits for answerHeld()
        // ScreenCast v4: Start shares one monitor as `castNode` at the position and size given
        // (no size: none said), answering `castCode`; OpenPipeWireRemote connects to the PipeWire
        // daemon at `pipeWireSocket`.
        bool screenCast = false;
        std::uint32_t castCode = 0;
        std::uint32_t castNode = 0;
        int castX = 0, castY = 0, castWidth = 0, castHeight = 0;
        std::string pipeWireSocket;
    };
    explicit FakePortal(Setup setup);
    ~FakePortal();
    bool ok() const { return m_ok; }
    const std::string& why() const { return m_why; }

    // How the next requests are answered.
    void change(Setup setup);
    // The preferred triggers of the last BindShortcuts, "id=trigger" each.
    std::vector<std::string> triggers();
    int screenshots() const { return m_screenshots.load(); }
    // Answers the screenshots held so far, as a desktop whose user took long to decide does.
    void answerHeld();
    // Request.Close calls received: requests given up by the caller.
    int closes() const { return m_closes.load(); }
    int held();
    // Screen casts started, and sessions closed by the caller.
    int castsStarted() const { return m_castsStarted.load(); }
    int sessionsClosed() const { return m_sessionsClosed.load(); }

private:
    void serve();
    void handle(DBusMessage* call);
    void respond(DBusMessage* call, const std::string& token, std::uint32_t code, const std::function<void(DBusMessage*)>& results);
    void sendResponse(const std::string& path, const std::string& destination, std::uint32_t code,
                      const std::function<void(DBusMessage*)>& results);
    void sendHeld();

    struct Held {
        std::string path, destination, file;
        std::uint32_t code = 0;
    };
    Setup m_setup;
    std::string m_root;
    pid_t m_bus = -1;
    DBusConnection* m_connection = nullptr;
    bool m_ok = false;
    std::string m_why;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_screenshots{0};
    std::atomic<int> m_closes{0};
    std::atomic<int> m_castsStarted{0};
    std::atomic<int> m_sessionsClosed{0};
    std::atomic<bool> m_answerHeld{false};
    std::vector<Held> m_held;
    std::mutex m_mutex;
    std::vector<std::string> m_triggers;
    std::thread m_thread;
};

} // namespace PortalTest
