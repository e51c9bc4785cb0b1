/*
 * Checks how programs are started, mostly by starting this test program again as a probe child. A
 * Probe makes a FIFO and names it in VELTO_ARGV_PROBE; the child inherits that variable, writes
 * what it received into the FIFO and exits before any test runs. The Probe therefore has to exist
 * before the launch, and fields() afterwards waits for the report and splits it. The report starts
 * with the working folder, the inherited descriptors and the child's own path, so arguments begin
 * at index 3. Failed starts are checked through lastError and the log text that LogCapture
 * collects.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <sstream>

#include <spdlog/sinks/ostream_sink.h>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/process.h"
#include "velto_platform/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
namespace Process = Velto::Platform::Process;
using VeltoTest::ScratchFolder;

// Hostile arguments: each must reach the child as exactly one argument, byte for byte.
const std::vector<std::string> kHostile = {
    "two words", "\"quoted\"", "semi;colon", "$(touch PWNED)", "`touch PWNED`", "line\nbreak", "",
    "back\\slash\\", "'single'", "*", "--flag=a b", "a|b&c>d", "日本語 テキスト", " ", "\t"};

// Every field ends with a NUL, so an empty argument survives: the bytes "a", NUL, NUL give "a" and
// "". Bytes after the last NUL are dropped.
std::vector<std::string> splitFields(const std::string& bytes) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : bytes) {
        if (c == '\0') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    return fields;
}

// A FIFO the child writes its report into; reading blocks until the child has written and
// closed it (with a generous limit so a child that never comes fails the test, not hangs it).
class Probe {
public:
    explicit Probe(const ScratchFolder& folder) : fifo_(folder / "probe.fifo") {
        ::mkfifo(fifo_.c_str(), 0600);
        ::setenv("VELTO_ARGV_PROBE", fifo_.c_str(), 1);
        // Opening without blocking returns at once although no writer exists yet. The reading end
        // must be open before the launch, so that the child's blocking open for writing finds a
        // reader. It is opened without close-on-exec, so it too would show up in the child's list
        // if launch let descriptors through.
        fd_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    }
    ~Probe() {
        ::unsetenv("VELTO_ARGV_PROBE");
        if (fd_ >= 0) ::close(fd_);
    }
    // Collects bytes until read returns 0, which means the child has closed its end. On Linux poll
    // stays quiet until a first writer has opened the FIFO, so that 0 is not mistaken for an empty
    // report beforehand. Each wait lasts at most 30 seconds; a timeout or a read error gives
    // nullopt.
    std::optional<std::vector<std::string>> fields() {
        std::string bytes;
        char buffer[4096];
        while (true) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0) return std::nullopt;
            ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got > 0) bytes.append(buffer, static_cast<std::size_t>(got));
            else if (got == 0) return splitFields(bytes);
            else if (errno != EAGAIN) return std::nullopt;
        }
    }
    const fs::path& path() const { return fifo_; }

private:
    fs::path fifo_;
    int fd_ = -1;
};

// Captures the log lines written while it lives.
class LogCapture {
public:
    LogCapture() {
        brisktrace::Config config;
        config.customSinks.push_back(std::make_shared<spdlog::sinks::ostream_sink_mt>(text_));
        brisktrace::detail::init_checked(config, 200);
    }
    // The sink keeps a reference to text_, so logging is reset here, before the members are
    // destroyed.
    ~LogCapture() { brisktrace::reset(); }
    std::string text() {
        brisktrace::flush();
        return text_.str();
    }

private:
    std::ostringstream text_;
};

TEST(Process, HostileArgumentsReachTheChildUnchanged) {
    ScratchFolder folder("process");
    Probe probe(folder);
    // A relative "touch PWNED" run by a shell would land in this folder, where the test looks for
    // it later.
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    ASSERT_TRUE(Process::launch(Process::selfPath(), kHostile)) << Process::lastError();
    auto fields = probe.fields();
    ASSERT_TRUE(fields);
    // The three leading fields plus the 15 hostile arguments make 18.
    ASSERT_EQ(fields->size(), kHostile.size() + 3);
    EXPECT_TRUE(fs::equivalent((*fields)[0], folder.path())); // the caller's working folder
    EXPECT_EQ((*fields)[1], "");                               // no descriptor carried over
    std::vector<std::string> received(fields->begin() + 3, fields->end());
    EXPECT_EQ(received, kHostile);
    EXPECT_FALSE(fs::exists(folder / "PWNED")); // no shell ever saw them
    EXPECT_EQ(Process::lastError(), "");
    // Leaves the scratch folder before its destructor removes it, so later tests do not run in a
    // deleted working folder.
    ASSERT_EQ(::chdir("/"), 0);
}

TEST(Process, NoArgumentsGiveAnEmptyList) {
    ScratchFolder folder("process");
    Probe probe(folder);
    ASSERT_TRUE(Process::launch(Process::selfPath(), {}));
    auto fields = probe.fields();
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->size(), 3u);
}

TEST(Process, OpenDescriptorsStayWithTheParent) {
    ScratchFolder folder("process");
    int leaky = ::open((folder / "kept-open").c_str(), O_CREAT | O_WRONLY, 0600); // no close-on-exec
    ASSERT_GE(leaky, 0);
    Probe probe(folder);
    ASSERT_TRUE(Process::launch(Process::selfPath(), {"x"}));
    // Reading the report first keeps the descriptor open in the parent for as long as the child is
    // listing its own.
    auto fields = probe.fields();
    ::close(leaky);
    ASSERT_TRUE(fields);
    EXPECT_EQ((*fields)[1], "");
}

TEST(Process, RelaunchSelfStartsInTheProgramFolder) {
    ScratchFolder folder("process");
    Probe probe(folder);
    // The working folder is deliberately not the program's, so the check against VELTO_BIN_DIR
    // shows that relaunchSelf changed it for the child.
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    ASSERT_TRUE(Process::relaunchSelf({"--restarted", "a b"}));
    auto fields = probe.fields();
    ASSERT_EQ(::chdir("/"), 0);
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->size(), 5u);
    EXPECT_TRUE(fs::equivalent((*fields)[0], VELTO_BIN_DIR));
    EXPECT_EQ((*fields)[2], Process::selfPath());
    EXPECT_EQ((*fields)[3], "--restarted");
    EXPECT_EQ((*fields)[4], "a b");
}

TEST(Process, SelfPathNamesThisProgram) {
    std::string self = Process::selfPath();
    ASSERT_FALSE(self.empty());
    EXPECT_TRUE(fs::path(self).is_absolute());
    EXPECT_TRUE(fs::equivalent(self, "/proc/self/exe"));
}

// A program deep in a long folder path still finds its whole path.
TEST(Process, SelfPathOfAProgramInALongFolder) {
    ScratchFolder folder("process");
    fs::path deep = folder.path();
    while (deep.string().size() < 600) deep /= "a-rather-long-folder-name-for-the-program";
    fs::create_directories(deep);
    fs::path copy = deep / "velto-probe";
    // A copy and not a symbolic link, because /proc/self/exe would lead through a link back to the
    // original, short path. The copy is the same program, so it answers as a probe too.
    fs::copy_file(Process::selfPath(), copy);
    fs::permissions(copy, fs::perms::owner_all);
    Probe probe(folder);
    ASSERT_TRUE(Process::launch(copy.string(), {}));
    auto fields = probe.fields();
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->size(), 3u);
    EXPECT_EQ((*fields)[2], copy.string());
}

// One way for a start to fail. The error is the errno value as decimal text, the form in which
// lastError returns it.
struct FailedStart {
    const char* label;
    std::string program;
    const char* error;
};

// GoogleTest finds this overload by the argument's type and prints the label instead of the raw
// bytes of the struct.
void PrintTo(const FailedStart& c, std::ostream* os) { *os << c.label; }

class ProcessFailure : public ::testing::TestWithParam<FailedStart> {};

// A failed start answers false, keeps the decimal error number and logs the start; the next
// successful start clears the error.
TEST_P(ProcessFailure, IsReportedAndClearedBySuccess) {
    ScratchFolder folder("process");
    VeltoTest::writeFile(folder / "not-a-program", "plain text");
    // The parameters are built before a scratch folder exists, so "<plain file>" stands for the
    // path that is only known here.
    std::string program = GetParam().program == "<plain file>" ? (folder / "not-a-program").string() : GetParam().program;
    {
        LogCapture log;
        EXPECT_FALSE(Process::launch(program, {"--x", "a b"}));
        EXPECT_EQ(Process::lastError(), GetParam().error);
        // The log line quotes the program but joins the arguments with plain spaces, for example:
        // Process: could not start "velto-no-such-program" --x a b (error 2).
        EXPECT_NE(log.text().find("Process: could not start \"" + program + "\" --x a b (error " +
                                  GetParam().error + ")"),
                  std::string::npos)
            << log.text();
    }
    Probe probe(folder);
    ASSERT_TRUE(Process::launch(Process::selfPath(), {}));
    EXPECT_TRUE(probe.fields());
    EXPECT_EQ(Process::lastError(), "");
}

// 2 is ENOENT, for a missing path as well as for a name not found on PATH. 13 is EACCES: the text
// file exists but was written without an execute bit.
INSTANTIATE_TEST_SUITE_P(Starts, ProcessFailure,
                         ::testing::Values(FailedStart{"missing", "/nonexistent/velto-program", "2"},
                                           FailedStart{"not_on_path", "velto-no-such-program", "2"},
                                           FailedStart{"not_executable", "<plain file>", "13"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Process, ProgramsWithoutASlashAreFoundOnThePath) {
    ScratchFolder folder("process");
    Probe probe(folder);
    fs::path bin = folder / "bin";
    fs::create_directories(bin);
    // The link leads to this test program, so the program found by its bare name acts as the probe
    // child.
    fs::create_symlink(Process::selfPath(), bin / "velto-probe");
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    // PATH is put back before the result is checked, so that a failing assertion cannot leave the
    // changed value to later tests.
    bool started = Process::launch("velto-probe", {"found"});
    ::setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(started);
    auto fields = probe.fields();
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->back(), "found");
}

// openFolder hands the folder to the desktop's opener as one argument; here a stand-in
// opener on PATH writes what it received into the probe.
TEST(Process, OpenFolderPassesThePathAsOneArgument) {
    ScratchFolder folder("process");
    Probe probe(folder);
    fs::path bin = folder / "bin";
    // The script writes the number of arguments and the first argument, each ended by a NUL.
    // splitFields thus gives two fields, without the three leading ones of the real probe.
    VeltoTest::writeFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\0%s\\0' \"$#\" \"$1\" > \"$VELTO_ARGV_PROBE\"\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // The name holds a semicolon, a command substitution, spaces and quotes, so a shell that
    // parsed it would split it or create PWNED.
    fs::path target = folder / "logs; $(touch PWNED) \"x\"";
    fs::create_directories(target);
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    bool opened = Process::openFolder(target.string());
    ::setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(opened) << Process::lastError();
    auto fields = probe.fields();
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->size(), 2u);
    EXPECT_EQ((*fields)[0], "1");
    EXPECT_EQ((*fields)[1], target.string());
    EXPECT_FALSE(fs::exists(folder / "PWNED"));
    EXPECT_EQ(Process::lastError(), "");
}

TEST(Process, OpenFolderThatDoesNotExist) {
    LogCapture log;
    EXPECT_FALSE(Process::openFolder("/nonexistent/velto-folder"));
    // 2 is ENOENT. The log wording differs from a failed launch: "could not open", with the path
    // unquoted.
    EXPECT_EQ(Process::lastError(), "2");
    EXPECT_NE(log.text().find("Process: could not open /nonexistent/velto-folder (error 2)"), std::string::npos)
        << log.text();
}

} // namespace
