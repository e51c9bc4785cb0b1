// The desktop's remembered screenshot answer, read and forgotten in the portal's real permission
// store (xdg-permission-store) on a private session bus, as GNOME keeps it after a "Deny".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dirs.h"
#include "velto_platform/common/screen_permission.h"

namespace {
namespace SP = Velto::Platform::ScreenPermission;

constexpr const char* kStoreProgram = "/usr/libexec/xdg-permission-store";

// Returns the child's pid, or -1 when fork fails, which stopProcess and startStore both read as
// "not running". A program that cannot be started still yields a pid here, because the failure
// happens later, in the child.
pid_t startProcess(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        // The kernel sends the child SIGTERM when the thread that forked it ends, so a test run
        // that crashes before its teardown leaves no daemon behind. The setting survives execvp.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp failed. _exit skips exit handlers and stdio flushing, which the
        // fork copied from the test program; returning instead would let a second copy of the test
        // run carry on.
        _exit(127);
    }
    return pid;
}

// Waits until the child is really gone, so the next step never meets a half-stopped daemon.
// Setting the pid to -1 makes a second call do nothing, and lets startStore start the store again.
void stopProcess(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

class ScreenPermissionStore : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One name per `command -v`: given two, it succeeds when either is there.
        const bool tools = std::system("command -v dbus-daemon >/dev/null 2>&1") == 0 &&
                           std::system("command -v gdbus >/dev/null 2>&1") == 0;
        // Leaving here keeps g_bus at -1, which SetUp turns into a skip. A bus that was started
        // but never opened its socket is a failure instead.
        if (access(kStoreProgram, X_OK) != 0 || !tools) return;
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) g_oldBus = old;
        g_root = TestSupport::tempDir("permission-store").string();
        const std::string socket = g_root + "/bus";
        // No services started on demand: the store runs only while the test runs it.
        std::ofstream(g_root + "/bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>session</type>"
               "<listen>unix:path=" << socket << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
               "</policy></busconfig>\n";
        g_bus = startProcess({"dbus-daemon", "--nofork", "--config-file=" + g_root + "/bus.conf"});
        // Set in the test program itself, so the code under test, the store and each gdbus call
        // inherit the private address. It has to come before startStore.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
        // The store keeps its tables under the data folder: ours, never the user's.
        setenv("XDG_DATA_HOME", (g_root + "/data").c_str(), 1);
        // Waits for the socket file for at most 200 times 10 ms, about two seconds.
        for (int i = 0; i < 200 && access(socket.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        g_ready = access(socket.c_str(), F_OK) == 0;
    }
    static void TearDownTestSuite() {
        stopProcess(g_store);
        stopProcess(g_bus);
        if (!g_oldBus.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", g_oldBus.c_str(), 1);
        else unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    void SetUp() override {
        if (g_bus <= 0) GTEST_SKIP() << "xdg-permission-store, dbus-daemon or gdbus is not installed";
        ASSERT_TRUE(g_ready) << "the private bus did not come up";
    }

    // The store keeps running from one test to the next, so what one test wrote is still there in
    // the following one.
    static void startStore() {
        if (g_store > 0) return;
        g_store = startProcess({kStoreProgram, "-r"});
        // Up once it answers.
        for (int i = 0; i < 200 && storeCall("List", "screenshot") != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Returns the raw status of the shell command, 0 only when gdbus got a reply. The arguments
    // pass through a shell, so the caller must quote whatever the shell would otherwise split or
    // strip.
    static int storeCall(const std::string& method, const std::string& arguments) {
        const std::string command =
            "gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore --object-path "
            "/org/freedesktop/impl/portal/PermissionStore --method org.freedesktop.impl.portal.PermissionStore." +
            method + " " + arguments + " >/dev/null 2>&1";
        return std::system(command.c_str());
    }
    // What the desktop's dialog writes when the learner answers it.
    static void answer(const char* word) {
        // For "no" the last argument is "['no']": the shell removes the double quotes and gdbus
        // reads the rest as an array of one string. A failed ASSERT here ends only this helper,
        // not the test that called it.
        ASSERT_EQ(storeCall("SetPermission", std::string("screenshot true screenshot '' \"['") + word + "']\""), 0);
    }

    static std::string g_root, g_oldBus;
    static pid_t g_bus, g_store;
    static bool g_ready;
};
std::string ScreenPermissionStore::g_root, ScreenPermissionStore::g_oldBus;
pid_t ScreenPermissionStore::g_bus = -1, ScreenPermissionStore::g_store = -1;
bool ScreenPermissionStore::g_ready = false;

TEST_F(ScreenPermissionStore, ADesktopWithoutAStoreRemembersNothingWeCanSee) {
    // Works in whatever order the tests run, since stopping a store that was never started does
    // nothing. With no service folder in the bus configuration, the call cannot bring the store
    // back.
    stopProcess(g_store);
    EXPECT_EQ(SP::stored(), SP::Stored::Unknown);
    std::string why;
    EXPECT_FALSE(SP::forget(why));
    EXPECT_FALSE(why.empty());
}

TEST_F(ScreenPermissionStore, ADenyIsSeenAndForgottenSoThatTheDesktopAsksAgain) {
    startStore();
    EXPECT_EQ(SP::stored(), SP::Stored::Unset) << "a store that was never asked has no table";
    answer("no");
    EXPECT_EQ(SP::stored(), SP::Stored::Denied);
    std::string why;
    ASSERT_TRUE(SP::forget(why)) << why;
    EXPECT_EQ(SP::stored(), SP::Stored::Unset);
    answer("yes");
    EXPECT_EQ(SP::stored(), SP::Stored::Allowed);
}

// Another program's entry (a sandboxed one has an app id of its own) is not ours.
TEST_F(ScreenPermissionStore, AnotherProgramsAnswerIsNotOurs) {
    startStore();
    std::string why;
    // Clears the "yes" that the test before may have left in the shared store. The result is not
    // checked, because there may be nothing to forget.
    SP::forget(why);
    ASSERT_EQ(storeCall("SetPermission", "screenshot true screenshot org.example.Other \"['no']\""), 0);
    EXPECT_EQ(SP::stored(), SP::Stored::Unset);
}

} // namespace
