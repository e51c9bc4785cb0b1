#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>

#include "brisktrace/brisktrace.h"
#include "support/fuzz_inputs.h"
#include "velto_platform/common/events.h"
#include "velto_platform/common/instance.h"
#include "velto_platform/linux/child_process_linux.h"
#include "velto_platform/linux/instance_linux.h"

namespace {

namespace fs = std::filesystem;
namespace Instance = Velto::Platform::Instance;
namespace ChildProcess = Velto::Platform::ChildProcess;
using Velto::Platform::InstanceCommand;

// A name no other test process uses. Lock files stay where a lock was taken, so the test
// program removes its own when it ends instead of leaving them beside the programs.
std::string uniqueName(const char* what) {
    struct LockFiles {
        std::vector<fs::path> paths;
        ~LockFiles() {
            std::error_code ec;
            for (const auto& p : paths) fs::remove(p, ec);
        }
    };
    static LockFiles lockFiles;
    std::string name = std::string("VeltoTest") + what + std::to_string(::getpid());
    lockFiles.paths.push_back(Instance::Linux::lockPath(name));
    return name;
}

// Another copy of the program: this test program again, running only the client below.
ChildProcess::Result runSecondCopy(const std::string& name, const std::string& command,
                                   const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> argv = prefix;
    argv.push_back(fs::read_symlink("/proc/self/exe").string());
    argv.push_back("--gtest_filter=InstanceClient.DISABLED_SecondCopy");
    argv.push_back("--gtest_also_run_disabled_tests");
    setenv("VELTO_INSTANCE_TEST_NAME", name.c_str(), 1);
    setenv("VELTO_INSTANCE_TEST_COMMAND", command.c_str(), 1);
    ChildProcess::Options options;
    options.captureOutput = true;
    return ChildProcess::run(argv, options);
}

// What a second copy of the program does: meets the lock, offers its command, reports the
// reply on its output, and ends with 2 when nobody answered.
TEST(InstanceClient, DISABLED_SecondCopy) {
    const char* name = std::getenv("VELTO_INSTANCE_TEST_NAME");
    const char* command = std::getenv("VELTO_INSTANCE_TEST_COMMAND");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(command, nullptr);
    if (Instance::acquire(name, 0)) std::_Exit(3);
    const std::string reply = Instance::send(name, command, 2000);
    std::printf("reply=[%s]\n", reply.c_str());
    std::fflush(stdout);
    std::_Exit(reply == "ok" ? 0 : 2);
}

// Holds the lock from another process until ended; the child only opens, locks and waits.
class OtherHolder {
public:
    explicit OtherHolder(const fs::path& lock) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            (void)!::write(ready[1], "x", 1);
            while (true) ::pause();
        }
        ::close(ready[1]);
        char c = 0;
        (void)!::read(ready[0], &c, 1);   // returns once the child holds the lock
        ::close(ready[0]);
    }
    void end() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    ~OtherHolder() { end(); }

private:
    pid_t pid_ = -1;
};

TEST(InstanceLock, FreeLockIsTakenAtOnce) {
    const std::string name = uniqueName("Free");
    EXPECT_TRUE(Instance::acquire(name, 0));
    EXPECT_EQ(Instance::waitedMs(), 0);
    EXPECT_TRUE(fs::exists(Instance::Linux::lockPath(name)));
    EXPECT_EQ(fs::status(Instance::Linux::lockPath(name)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    Instance::release();
    EXPECT_TRUE(Instance::acquire(name, 0));   // let go, then free again
    Instance::release();
}

struct WaitCase {
    int waitMs;
    int expectedWaited;
};

TEST(InstanceLock, HeldLockIsRetriedEvery100MsUntilTheWaitIsOver) {
    const std::string name = uniqueName("Held");
    OtherHolder other(Instance::Linux::lockPath(name));
    const WaitCase cases[] = {{0, 0}, {-5, 0}, {100, 100}, {250, 300}};
    for (const auto& c : cases) {
        EXPECT_FALSE(Instance::acquire(name, c.waitMs)) << c.waitMs;
        EXPECT_EQ(Instance::waitedMs(), c.expectedWaited) << c.waitMs;
    }
}

TEST(InstanceLock, LockFreedDuringTheWaitIsTaken) {
    const std::string name = uniqueName("Freed");
    OtherHolder other(Instance::Linux::lockPath(name));
    EXPECT_FALSE(Instance::acquire(name, 0));   // one try: the waited time starts from 0
    auto taken = std::async(std::launch::async, [&] { return Instance::acquire(name, 15000); });
    while (Instance::waitedMs() < 200) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    other.end();
    EXPECT_TRUE(taken.get());
    EXPECT_GE(Instance::waitedMs(), 200);
    EXPECT_LT(Instance::waitedMs(), 15000);
    Instance::release();
}

TEST(InstanceLock, ALockThatCannotBeCreatedIsNotHeld) {
    const std::string name = uniqueName("Broken");
    fs::create_directory(Instance::Linux::lockPath(name));   // a folder where the lock file goes
    EXPECT_FALSE(Instance::acquire(name, 0));
    fs::remove(Instance::Linux::lockPath(name));
    EXPECT_FALSE(Instance::acquire("", 0));
    EXPECT_FALSE(Instance::acquire("../Escape", 0));
}

struct CommandCase {
    const char* command;
    bool posted;
    int exitCode;
};

TEST(InstanceChannel, ASecondCopysCommandReachesTheFirst) {
    const std::string name = uniqueName("Channel");
    ASSERT_TRUE(Instance::acquire(name, 0));
    Instance::listen();
    struct stat info {};
    ASSERT_EQ(::stat(Instance::Linux::socketPath(name).c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    Velto::Platform::clearEvents();
    const CommandCase cases[] = {
        {"capture", true, 0}, {"menu", true, 0}, {"activate", true, 0}, {"quit", true, 0}, {"format-disk", false, 2}};
    for (const auto& c : cases) {
        const auto result = runSecondCopy(name, c.command);
        ASSERT_TRUE(result.started);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.command << " " << result.output;
        Velto::Platform::Event event;
        if (c.posted) {
            ASSERT_TRUE(Velto::Platform::nextEvent(event)) << c.command;
            const auto* command = std::get_if<InstanceCommand>(&event);
            ASSERT_NE(command, nullptr);
            EXPECT_EQ(command->command, c.command);
            EXPECT_TRUE(command->arguments.empty());
            EXPECT_NE(result.output.find("reply=[ok]"), std::string::npos);
        } else {
            EXPECT_FALSE(Velto::Platform::nextEvent(event)) << c.command;
        }
    }
    Instance::release();
    EXPECT_FALSE(fs::exists(Instance::Linux::socketPath(name)));
}

// Connects to the channel and says nothing (or only the start of a line).
int silentPeer(const std::string& name, const char* partial) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = Instance::Linux::socketPath(name).string();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    if (*partial) (void)!::write(fd, partial, std::strlen(partial));
    return fd;
}

struct SilentCase {
    int peers;
    const char* partial;
};

// Peers that connect and never finish their line do not keep a later copy's command waiting,
// however many they are.
TEST(InstanceChannel, SilentPeersDoNotHoldUpACommand) {
    const std::string name = uniqueName("Crowd");
    ASSERT_TRUE(Instance::acquire(name, 0));
    Instance::listen();
    const SilentCase cases[] = {{3, ""}, {3, "qu"}, {20, ""}, {200, "cap"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.peers) + " peers sending \"" + c.partial + "\"");
        Velto::Platform::clearEvents();
        std::vector<int> silent;
        for (int i = 0; i < c.peers; ++i) {
            const int fd = silentPeer(name, c.partial);
            ASSERT_GE(fd, 0) << i;
            silent.push_back(fd);
        }
        const auto result = runSecondCopy(name, "menu");
        ASSERT_TRUE(result.started);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find("reply=[ok]"), std::string::npos) << result.output;
        Velto::Platform::Event event;
        ASSERT_TRUE(Velto::Platform::nextEvent(event));
        const auto* command = std::get_if<InstanceCommand>(&event);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->command, "menu");
        EXPECT_FALSE(Velto::Platform::nextEvent(event));   // the half lines were never commands
        for (int fd : silent) ::close(fd);
    }
    Instance::release();
}

// Whatever a local process sends on the channel (random bytes, commands cut, doubled, with odd
// bytes inside), the listener answers or drops it, posts only the known commands, and still
// takes the next copy's command.
TEST(InstanceChannel, FuzzedMessagesPostOnlyKnownCommands) {
    const std::string name = uniqueName("Fuzz");
    ASSERT_TRUE(Instance::acquire(name, 0));
    Instance::listen();
    Velto::Platform::clearEvents();
    TestSupport::FuzzInputs inputs(31337, {"capture\n", "menu\n", "activate\n", "quit\n", "capture extra words\n"}, 512);
    for (int i = 0; i < 300; ++i) {
        const int fd = silentPeer(name, "");
        ASSERT_GE(fd, 0) << i;
        const std::string message = inputs.next();
        (void)!::write(fd, message.data(), message.size());
        ::shutdown(fd, SHUT_WR);
        timeval wait{0, 200000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char reply[64];
        (void)!::read(fd, reply, sizeof reply);
        ::close(fd);
    }
    Velto::Platform::Event event;
    while (Velto::Platform::nextEvent(event)) {
        const auto* command = std::get_if<InstanceCommand>(&event);
        ASSERT_NE(command, nullptr);
        const std::string known[] = {"capture", "menu", "activate", "quit"};
        EXPECT_NE(std::find(std::begin(known), std::end(known), command->command), std::end(known)) << command->command;
    }
    EXPECT_EQ(Instance::send(name, "menu", 2000), "ok");
    ASSERT_TRUE(Velto::Platform::nextEvent(event));
    Instance::release();
}

// Captures the log lines written while it lives.
class LogCapture {
public:
    LogCapture() {
        brisktrace::Config config;
        config.customSinks.push_back(std::make_shared<spdlog::sinks::ostream_sink_mt>(m_text));
        brisktrace::detail::init_checked(config, 200);
    }
    ~LogCapture() { brisktrace::reset(); }
    std::string text() {
        brisktrace::flush();
        return m_text.str();
    }

private:
    std::ostringstream m_text;
};

// An unknown command is logged with its control characters escaped: a local process cannot
// put terminal commands (a title, a cleared screen) or false lines into the log.
TEST(InstanceChannel, AnUnknownCommandIsLoggedEscaped) {
    const std::string name = uniqueName("Escaped");
    ASSERT_TRUE(Instance::acquire(name, 0));
    Instance::listen();
    LogCapture log;
    const std::string hostile = "\x1b]0;owned\x07\x1b[2J\rfake\x7f\xc2\x9b" "1m\tend\n";
    const int fd = silentPeer(name, "");
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, hostile.data(), hostile.size()), static_cast<ssize_t>(hostile.size()));
    char reply[64] = {};
    timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ASSERT_GT(::read(fd, reply, sizeof reply - 1), 0);
    ::close(fd);
    EXPECT_STREQ(reply, "unknown\n");
    Instance::release();
    const std::string text = log.text();
    EXPECT_NE(text.find("Instance: unknown command \"\\x1b]0;owned\\x07\\x1b[2J\\x0dfake\\x7f\\xc2\\x9b1m\\tend\""),
              std::string::npos)
        << text;
    for (const char c : text) EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)) << int(c);
}

TEST(InstanceChannel, NobodyListeningGivesAnEmptyReply) {
    const std::string name = uniqueName("Silent");
    ASSERT_TRUE(Instance::acquire(name, 0));   // held, but no listener
    const auto result = runSecondCopy(name, "capture");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.output.find("reply=[]"), std::string::npos);
    EXPECT_EQ(Instance::send(name, "capture", 0), "");
    EXPECT_EQ(Instance::send(name, "two\nlines", 500), "");
    Instance::release();
}

// The program stops the channel on its way out, before its statics go (the listener posts
// events); the lock stays its own until the process ends.
TEST(InstanceChannel, StoppingTheChannelKeepsTheLock) {
    const std::string name = uniqueName("Stopped");
    ASSERT_TRUE(Instance::acquire(name, 0));
    Instance::listen();
    ASSERT_TRUE(fs::exists(Instance::Linux::socketPath(name)));
    Instance::stopListening();
    EXPECT_FALSE(fs::exists(Instance::Linux::socketPath(name)));
    Velto::Platform::clearEvents();
    const auto result = runSecondCopy(name, "quit");
    EXPECT_EQ(result.exitCode, 2) << result.output; // the lock is still held (3 if not) and nobody answers
    EXPECT_NE(result.output.find("reply=[]"), std::string::npos);
    Velto::Platform::Event event;
    EXPECT_FALSE(Velto::Platform::nextEvent(event));
    Instance::stopListening(); // a second time does nothing
    Instance::release();
}

TEST(InstanceChannel, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
    const std::string name = uniqueName("OtherUser");
    ASSERT_TRUE(Instance::acquire(name, 0));
    Instance::listen();
    // Open the socket to everyone, so that only the credential check stands in the way.
    ASSERT_EQ(::chmod(Instance::Linux::socketPath(name).c_str(), 0666), 0);
    Velto::Platform::clearEvents();
    const auto result = runSecondCopy(name, "quit", {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    ASSERT_TRUE(result.started);
    EXPECT_NE(result.exitCode, 0) << result.output;
    Velto::Platform::Event event;
    EXPECT_FALSE(Velto::Platform::nextEvent(event));
    Instance::release();
}

} // namespace
