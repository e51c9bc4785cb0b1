// A second start meets the running copy through the single-instance lock and its command channel.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "on_private_display.h"
#include "program_helpers.h"

namespace {
using namespace ShellTest;

class SecondStart : public OnPrivateDisplay {};

TEST_F(SecondStart, CaptureReachesTheRunningCopyAndQuitEndsIt) {
    Sandbox box;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();

    std::string err;
    EXPECT_EQ(box.run({"--capture"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_TRUE(box.waitForLog("Command channel: capture")) << box.log();
    EXPECT_TRUE(box.waitForLog("OCR requested")) << box.log();

    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
    const std::string log = box.log();
    EXPECT_NE(log.find("Command channel: quit"), std::string::npos) << log;
    EXPECT_NE(log.find("Exiting..."), std::string::npos) << log;
}

TEST_F(SecondStart, QuitWithNoCopyRunningStartsNothing) {
    Sandbox box;
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_TRUE(box.log().empty());
}

TEST_F(SecondStart, RemovingTheDesktopEntryEndsTheRunAtOnce) {
    Sandbox box;
    std::string err;
    EXPECT_EQ(box.run({"--remove-desktop-entry", "--log-session"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(err, "Removed.\n");
}

// The session report names the speech back end that reads aloud on this machine.
TEST_F(SecondStart, TheSessionReportNamesTheSpeechBackEnd) {
    Sandbox box;
    std::string err;
    EXPECT_EQ(box.run({"--log-session"}, std::chrono::seconds(90), &err), 0) << err;
    const bool openJtalk = std::system("command -v open_jtalk >/dev/null 2>&1") == 0 &&
                           std::system("ls /usr/share/hts-voice/*/*.htsvoice >/dev/null 2>&1") == 0;
    const bool espeak = std::system("command -v espeak-ng >/dev/null 2>&1") == 0;
    const std::string expected = openJtalk ? "speech=open-jtalk " : espeak ? "speech=espeak-ng " : "speech=none ";
    EXPECT_NE(err.find(expected), std::string::npos) << err;
}

} // namespace

namespace {

// A copy that holds the lock and has not opened its command channel yet, as one that is still
// starting: the lock file held, and the channel opened when the test says.
class StartingCopy {
public:
    explicit StartingCopy(const ShellTest::Sandbox& box) : m_folder(box.root() + "/run/Veltoscope") {
        std::filesystem::create_directories(m_folder);
        ::chmod(m_folder.c_str(), 0700);
        m_lock = ::open((m_folder + "/VeltoscopeRunning").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        m_held = m_lock >= 0 && ::flock(m_lock, LOCK_EX | LOCK_NB) == 0;
    }
    ~StartingCopy() {
        if (m_answerer.joinable()) m_answerer.join();
        if (m_listen >= 0) ::close(m_listen);
        if (m_lock >= 0) ::close(m_lock);
    }
    bool held() const { return m_held; }
    // Opens the channel and answers the first command "ok"; what it was, once answered.
    void openChannel() {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = m_folder + "/Veltoscope.socket";
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(m_listen, 4), 0);
        m_answerer = std::thread([this] {
            // Bounded, so that a second copy that never comes fails the test instead of hanging it.
            pollfd waiting{m_listen, POLLIN, 0};
            if (::poll(&waiting, 1, 90000) != 1) return;
            const int peer = ::accept(m_listen, nullptr, nullptr);
            if (peer < 0) return;
            char c = 0;
            while (::read(peer, &c, 1) == 1 && c != '\n') m_command += c;
            (void)!::write(peer, "ok\n", 3);
            ::close(peer);
        });
    }
    std::string command() {
        if (m_answerer.joinable()) m_answerer.join();
        return m_command;
    }

private:
    std::string m_folder;
    int m_lock = -1;
    int m_listen = -1;
    bool m_held = false;
    std::thread m_answerer;
    std::string m_command;
};

TEST_F(SecondStart, DuringAStartTheCommandWaitsForTheStartingCopy) {
    ShellTest::Sandbox box;
    StartingCopy first(box);
    ASSERT_TRUE(first.held());
    const pid_t second = box.start({"--menu"});
    first.openChannel(); // before or after the second copy's first offer: it is handed over either way
    EXPECT_EQ(box.wait(second, std::chrono::seconds(90)), 0);
    EXPECT_EQ(first.command(), "menu");
}

TEST_F(SecondStart, AStartingCopyThatNeverAnswersIsReportedWithoutAWaitingPrompt) {
    ShellTest::Sandbox box;
    StartingCopy first(box);
    ASSERT_TRUE(first.held());
    std::string err;
    // A prompt would wait for someone to close it, and the run would not end.
    EXPECT_EQ(box.run({}, std::chrono::seconds(90), &err), 1) << err;
    EXPECT_NE(err.find("already running but did not answer"), std::string::npos) << err;
    EXPECT_EQ(err.find("tray"), std::string::npos) << err;
}

} // namespace
