/*
 * Checks that the session lock watch reports locking and unlocking of the user's own session and
 * nobody else's. Each bus test starts a private dbus-daemon, points the system bus address at it
 * and, where needed, puts a fake logind on it that answers session lookups and sends signals. The
 * watch picks the signals up, pump() moves them into the event queue, and the tests read them back
 * as a string of letters. The bus address and session id must be in the environment before watch()
 * is called.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dbus/dbus.h>

#include "velto_platform/common/session_lock.h"
#include "x11_test_helpers.h"
#include "support/temp_dirs.h"

using namespace Velto::Platform;

namespace {

// The fake logind gives the first path for session id "c7", the second for "c9", and the third for
// a lookup by process id.
constexpr const char* kOurSession = "/org/freedesktop/login1/session/c7";
constexpr const char* kOtherSession = "/org/freedesktop/login1/session/c9";
constexpr const char* kByPidSession = "/org/freedesktop/login1/session/_31";

// A message bus of the test's own, standing in for the system bus.
class PrivateBus {
public:
    // On failure at any step the constructor just leaves the address empty, and the tests skip on
    // that.
    PrivateBus() {
        std::string dir = TestSupport::tempTemplate("velto-bus-XXXXXX");
        // mkdtemp() writes the final name into the string's own buffer, so the name is taken from
        // dir afterwards.
        if (mkdtemp(dir.data()) == nullptr) return;
        m_dir = dir;
        std::ofstream(m_dir + "/bus.conf") << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:path=)" << m_dir << R"(/socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/><allow send_type="signal"/>
    <allow send_type="method_return"/><allow send_type="error"/>
    <allow receive_type="method_call"/><allow receive_type="signal"/>
    <allow receive_type="method_return"/><allow receive_type="error"/>
  </policy>
</busconfig>
)";
        int out[2];
        if (pipe(out) != 0) return;
        const std::string config = "--config-file=" + m_dir + "/bus.conf";
        // The daemon inherits the write end of the pipe and prints its address there once it is
        // listening, so reading the address also waits for the bus to be ready.
        const std::string printFd = "--print-address=" + std::to_string(out[1]);
        m_pid = fork();
        if (m_pid == 0) {
            // Ends the daemon with its parent, even when a test crashes and the destructor never
            // runs.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(out[0]);
            execlp("dbus-daemon", "dbus-daemon", "--nofork", config.c_str(), printFd.c_str(),
                   static_cast<char*>(nullptr));
            // Reached when dbus-daemon could not be run. _exit() skips the exit handlers and
            // buffered output that the child copied from the test process.
            _exit(127);
        }
        // Without this the pipe would stay open on our side, and a daemon that failed to start
        // would cost the full 10 seconds instead of giving end of file at once.
        close(out[1]);
        char buffer[512] = {};
        pollfd wait{out[0], POLLIN, 0};
        // One byte is left over so the zero-filled buffer stays terminated. The address arrives
        // with a line end, which is stripped below.
        if (poll(&wait, 1, 10000) > 0 && read(out[0], buffer, sizeof buffer - 1) > 0) {
            m_address = buffer;
            while (!m_address.empty() && (m_address.back() == '\n' || m_address.back() == '\r')) m_address.pop_back();
        }
        close(out[0]);
    }
    ~PrivateBus() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            // Reaps the child before its directory, which holds the socket, is deleted.
            waitpid(m_pid, nullptr, 0);
        }
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
    }
    const std::string& address() const { return m_address; }

private:
    pid_t m_pid = -1;
    std::string m_dir;
    std::string m_address;
};

DBusConnection* connectTo(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    // A private connection, because several clients live in this one process and each needs its
    // own name on the bus. A private one must be closed before the last reference is dropped.
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    if (connection != nullptr && !dbus_bus_register(connection, &error)) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        connection = nullptr;
    }
    dbus_error_free(&error);
    return connection;
}

void closeConnection(DBusConnection* connection) {
    if (connection == nullptr) return;
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

void emitSignal(DBusConnection* connection, const char* path, const char* member) {
    DBusMessage* signal = dbus_message_new_signal(path, "org.freedesktop.login1.Session", member);
    dbus_connection_send(connection, signal, nullptr);
    // Sending merely queues the message. The flush writes it out, so the signal is on its way when
    // this returns.
    dbus_connection_flush(connection);
    dbus_message_unref(signal);
}

// Answers the two questions the watch asks of logind, and sends its signals.
class FakeLogind {
public:
    explicit FakeLogind(const std::string& address) : m_connection(connectTo(address)) {
        if (m_connection == nullptr) return;
        DBusError error;
        dbus_error_init(&error);
        // The name is requested before the thread starts and before the constructor returns, so a
        // watch() right after it finds logind on the bus.
        dbus_bus_request_name(m_connection, "org.freedesktop.login1", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
        dbus_error_free(&error);
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeLogind() {
        m_stop = true;
        // The thread uses the connection, so it has to finish before the connection is closed. It
        // was never started if connecting failed.
        if (m_thread.joinable()) m_thread.join();
        closeConnection(m_connection);
    }
    void emit(const char* path, const char* member) { emitSignal(m_connection, path, member); }

private:
    void serve() {
        while (!m_stop) {
            // Waits at most 20 ms for traffic, so the stop flag is noticed soon.
            dbus_connection_read_write(m_connection, 20);
            while (DBusMessage* call = dbus_connection_pop_message(m_connection)) {
                answer(call);
                dbus_message_unref(call);
            }
        }
    }
    void answer(DBusMessage* call) {
        const char* path = nullptr;
        DBusMessage* reply = nullptr;
        if (dbus_message_is_method_call(call, "org.freedesktop.login1.Manager", "GetSession")) {
            const char* id = "";
            dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &id, DBUS_TYPE_INVALID);
            // An id other than these two leaves the path null and is answered with an error.
            if (std::string(id) == "c7") path = kOurSession;
            if (std::string(id) == "c9") path = kOtherSession;
        } else if (dbus_message_is_method_call(call, "org.freedesktop.login1.Manager", "GetSessionByPID")) {
            // The process id in the call is not looked at; the answer is the same for any process.
            path = kByPidSession;
        } else {
            // Other messages, such as the bus's own signals, get no answer.
            return;
        }
        if (path != nullptr) {
            reply = dbus_message_new_method_return(call);
            dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID);
        } else {
            reply = dbus_message_new_error(call, "org.freedesktop.login1.NoSuchSession", "No such session");
        }
        dbus_connection_send(m_connection, reply, nullptr);
        dbus_connection_flush(m_connection);
        dbus_message_unref(reply);
    }

    DBusConnection* m_connection;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The lock events that reach the queue until `last` arrives: 'L' locked, 'U' unlocked.
std::string lockEventsUntil(char last) {
    std::string seen;
    VeltoTest::waitUntil(
        [&] {
            Event event;
            while (nextEvent(event)) {
                if (std::holds_alternative<SessionLocked>(event)) seen += 'L';
                if (std::holds_alternative<SessionUnlocked>(event)) seen += 'U';
            }
            return !seen.empty() && seen.back() == last;
        },
        [] { pump(); });
    return seen;
}

struct SessionLockTest : ::testing::Test {
    void SetUp() override {
        VELTO_REQUIRE_X();
        ASSERT_TRUE(VeltoTest::ensurePlatform());
        // GTEST_SKIP returns from SetUp, so the environment is left alone when there is no bus.
        if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon to stand in for the system bus";
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
        clearEvents();
    }
    PrivateBus bus;
};

} // namespace

TEST_F(SessionLockTest, OnlyLogindsSignalsForOurOwnSessionCount) {
    FakeLogind logind(bus.address());
    setenv("XDG_SESSION_ID", "c7", 1);
    SessionLock::watch();
    // A repeated watch must not subscribe twice, or a single signal would give "UU" below.
    SessionLock::watch();
    ASSERT_EQ(SessionLock::state(), ServiceState::Ready);

    DBusConnection* impostor = connectTo(bus.address());
    ASSERT_NE(impostor, nullptr);
    emitSignal(impostor, kOurSession, "Lock");     // any client can send a look-alike
    logind.emit(kOtherSession, "Lock");            // another user's session
    // The real signal goes last and is the opposite of the two decoys. A result of exactly "U"
    // therefore shows that both were dropped, without waiting for something not to happen. The
    // second half swaps the roles.
    logind.emit(kOurSession, "Unlock");
    EXPECT_EQ(lockEventsUntil('U'), "U");
    emitSignal(impostor, kOurSession, "Unlock");
    logind.emit(kOtherSession, "Unlock");
    logind.emit(kOurSession, "Lock");
    EXPECT_EQ(lockEventsUntil('L'), "L");
    closeConnection(impostor);

    shutdown();
    EXPECT_EQ(SessionLock::state(), ServiceState::Ready) << "shutdown leaves the state as it was";
}

TEST_F(SessionLockTest, WithoutASessionIdOurProcessNamesTheSession) {
    FakeLogind logind(bus.address());
    unsetenv("XDG_SESSION_ID");
    SessionLock::watch();
    ASSERT_EQ(SessionLock::state(), ServiceState::Ready);
    // Sent first as a decoy: had the watch chosen this session, the result would start with "L".
    logind.emit(kOurSession, "Lock");   // the session of XDG_SESSION_ID elsewhere: not ours now
    logind.emit(kByPidSession, "Unlock");
    EXPECT_EQ(lockEventsUntil('U'), "U");
}

TEST_F(SessionLockTest, NoLogindMeansNoWatchAndALaterWatchTriesAgain) {
    setenv("XDG_SESSION_ID", "c7", 1);
    // The bus is running but nobody owns the logind name, so the lookup of the session fails.
    SessionLock::watch();
    EXPECT_EQ(SessionLock::state(), ServiceState::Unavailable);

    FakeLogind logind(bus.address());
    // The failed attempt above must not count as already watching.
    SessionLock::watch();
    EXPECT_EQ(SessionLock::state(), ServiceState::Ready);
}

TEST(SessionLockWithoutBus, RunsWithoutLockEvents) {
    VELTO_REQUIRE_X();
    ASSERT_TRUE(VeltoTest::ensurePlatform());
    // A socket path that does not exist, so connecting to the bus itself fails. The platform has
    // to go on, and pump() is called to show it.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velto-bus", 1);
    SessionLock::watch();
    EXPECT_EQ(SessionLock::state(), ServiceState::Unavailable);
    pump();
}

TEST(SessionLockBeforeStart, DoesNothing) {
    PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    FakeLogind logind(bus.address());
    // The bus and logind are both available here, so the missing platform start is the one reason
    // for staying unavailable.
    SessionLock::watch();
    EXPECT_EQ(SessionLock::state(), ServiceState::Unavailable);
}
