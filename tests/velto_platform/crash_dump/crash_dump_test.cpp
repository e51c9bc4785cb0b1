/*
 * These tests exercise crash reporting: which old reports are pruned, what a crash writes and how
 * the process ends. Handlers are installed and crashes provoked in EXPECT_EXIT children, so the
 * test process survives to judge the result. Parent and child share a TempFolder on disk: the
 * child installs into it and then crashes, requests a report or exits, and the parent afterwards
 * lists the folder and reads the report. Two plain functions outside the namespace provoke the
 * crashes under names that the backtraces are searched for.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "velto_platform/common/crash_dump.h"
#include "support/temp_dirs.h"

// Recurses until the stack runs out; the volatile buffer keeps each frame from being folded away.
__attribute__((noinline)) int veltoOverflowTheStack(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    // With frames above 1 KiB, reaching INT32_MAX would take about 2 TiB of stack.
    if (depth == INT32_MAX) return frame[0];   // never: the stack runs out long before
    // The addition after the call leaves work to do on return, so the recursion cannot become a
    // tail call that reuses one frame.
    return veltoOverflowTheStack(depth + 1) + frame[0];
}

// Outside the anonymous namespace, so that its name is exported and can show in a backtrace.
__attribute__((noinline)) void veltoCrashFromNamedFunction(int sig) {
    // SIGSEGV and SIGABRT come from calls that do not return; the other signals fall through to
    // raise(), whose return address stays inside this function.
    if (sig == SIGSEGV) Velto::Platform::CrashDump::crashNow();
    if (sig == SIGABRT) std::abort();
    ::raise(sig);
    asm volatile("" ::: "memory");   // keeps this frame: no tail call
}

namespace {

namespace fs = std::filesystem;
namespace CrashDump = Velto::Platform::CrashDump;

// Owns one fresh directory for as long as the object lives. A death-test child ends by a signal or
// by _Exit, and neither runs this destructor, so the folder outlives the child and the parent can
// still read it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = TestSupport::tempTemplate("velto_crash_XXXXXX");
        // mkdtemp writes the generated name over the X characters in place, hence the local,
        // writable string.
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The order matters: writing sets the modification time, so the stream, a temporary closed at the
// end of its statement, must be done before the time is moved back.
void touch(const fs::path& path, int ageSeconds) {
    std::ofstream(path) << "x";
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
}

// Directory iteration has no specified order; a set lets the tests compare whole folders
// regardless of it.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Filters by extension alone, so a report with an unexpected name still counts and fails the size
// checks.
std::vector<fs::path> dumpsIn(const fs::path& folder) {
    std::vector<fs::path> dumps;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".dmp") dumps.push_back(entry.path());
    return dumps;
}

// A file that cannot be opened yields an empty string, which then fails the caller's searches.
std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct SurplusCase {
    std::vector<CrashDump::DumpFile> dumps;
    std::uint64_t keep;
    std::vector<fs::path> expected;
};

// install() is only ever called inside death-test children (forked), so this process keeps
// its start-up state and writeNow() before install can be seen to do nothing.
TEST(CrashDumpPrune, SurplusKeepsTheNewest) {
    // The expected lists are in order, newest first: times 1, 3, 2 with keep 0 give b, c, a. With
    // times 10, 40, 20, 30 and keep 3, only the 10 goes. The INT64_MIN row guards the signed
    // ordering at its limit, since that value has no positive counterpart in 64 bits.
    const SurplusCase cases[] = {
        {{{"a.dmp", 1}, {"b.dmp", 2}}, 3, {}},
        {{{"a.dmp", 10}, {"b.dmp", 40}, {"c.dmp", 20}, {"d.dmp", 30}}, 3, {"a.dmp"}},
        // Equal times at the border: the greater path stays.
        {{{"x/a.dmp", 5}, {"x/b.dmp", 5}, {"x/c.dmp", 9}}, 2, {"x/a.dmp"}},
        {{{"a.dmp", 1}, {"b.dmp", 3}, {"c.dmp", 2}}, 0, {"b.dmp", "c.dmp", "a.dmp"}},
        {{{"a.dmp", INT64_MIN}, {"b.dmp", -5}}, 1, {"a.dmp"}},
        {{}, 3, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(CrashDump::surplus(c.dumps, c.keep), c.expected);
}

TEST(CrashDumpPrune, KeepsTheThreeNewestOfTheProgramAndLeavesOthersAlone) {
    TempFolder folder;
    const fs::path& dir = folder.path();
    // Five regular files match the program, aged 500 to 100 seconds. Keeping three removes the
    // ones aged 500 and 400.
    touch(dir / "Veltoscope-0.70.47-20260101-000001.dmp", 500);
    touch(dir / "Veltoscope-0.70.47-20260101-000002.dmp", 400);
    touch(dir / "Veltoscope-0.69.1-20250101-000000.dmp", 300);   // older version counts too
    touch(dir / "Veltoscope-0.70.47-20260101-000004.dmp", 200);
    touch(dir / "Veltoscope-0.70.47-20260101-000005.dmp", 100);
    // This file and the .txt below are older than the rest, so they would go first if the program
    // name or the extension were ignored.
    touch(dir / "Other-1.0-20260101-000000.dmp", 900);
    touch(dir / "Veltoscope-0.70.47-20260101-000000.txt", 900);
    // The directory has just been made and is newer than the files. If it counted as a dump it
    // would take one of the three places and push out the 0.69.1 file.
    fs::create_directory(dir / "Veltoscope-0.70.47-20200101-000000.dmp");
    // The two links point at each other, so following either fails, as does following the dangling
    // one below. Pruning has to get past such entries without throwing or removing them.
    fs::create_symlink(dir / "loop.dmp", dir / "Veltoscope-loop.dmp");
    fs::create_symlink(dir / "Veltoscope-loop.dmp", dir / "loop.dmp");
    fs::create_symlink(dir / "missing", dir / "Veltoscope-dangling.dmp");

    CrashDump::prune(dir, "Veltoscope", 3);

    EXPECT_EQ(namesIn(dir), (std::set<std::string>{
                                "Veltoscope-0.69.1-20250101-000000.dmp", "Veltoscope-0.70.47-20260101-000004.dmp",
                                "Veltoscope-0.70.47-20260101-000005.dmp", "Other-1.0-20260101-000000.dmp",
                                "Veltoscope-0.70.47-20260101-000000.txt", "Veltoscope-0.70.47-20200101-000000.dmp",
                                "Veltoscope-loop.dmp", "loop.dmp", "Veltoscope-dangling.dmp"}));
}

TEST(CrashDumpPrune, MissingOrUnlistableFolderIsNoError) {
    TempFolder folder;
    // A path that exists but is not a directory fails differently from a missing one, so both are
    // tried.
    touch(folder.path() / "plain-file", 0);
    EXPECT_NO_THROW(CrashDump::prune(folder.path() / "missing", "Veltoscope", 3));
    EXPECT_NO_THROW(CrashDump::prune(folder.path() / "plain-file", "Veltoscope", 3));
    EXPECT_NO_THROW(CrashDump::prune("", "Veltoscope", 3));
}

TEST(CrashDumpInstall, InstallPrunesToTheThreeNewest) {
    TempFolder folder;
    // Ages run from 500 down to 100 seconds as i rises, so i = 0 and i = 1 are the two oldest and
    // must go.
    for (int i = 0; i < 5; ++i)
        touch(folder.path() / ("Veltoscope-0.70.47-2026010" + std::to_string(i) + "-000000.dmp"), 100 * (5 - i));
    EXPECT_EXIT(
        {
            CrashDump::install(folder.path(), "Veltoscope", "0.70.47");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The child's deletions are on disk and so visible here. Finding exactly three files also
    // shows that install() adds no report by itself.
    EXPECT_EQ(namesIn(folder.path()),
              (std::set<std::string>{"Veltoscope-0.70.47-20260102-000000.dmp", "Veltoscope-0.70.47-20260103-000000.dmp",
                                     "Veltoscope-0.70.47-20260104-000000.dmp"}));
}


TEST(CrashDumpInstall, ACrashLeavesOneReportAndEndsWithTheSameSignal) {
    // The frame expected by name: a call that never returns ends its function, so the
    // return address lies past it and the caller's name is not found; the callee's is.
    const std::pair<int, const char*> signals[] = {{SIGSEGV, "CrashDump8crashNow"}, {SIGABRT, "(abort+"},
                                                   {SIGFPE, "veltoCrashFromNamedFunction"},
                                                   {SIGBUS, "veltoCrashFromNamedFunction"},
                                                   {SIGILL, "veltoCrashFromNamedFunction"}};
    const std::regex name(R"(Veltoscope-0\.70\.47-(\d{8})-(\d{6})\.dmp)");
    for (const auto& [sig, frame] : signals) {
        TempFolder folder;
        const auto before = std::chrono::system_clock::now();
        // The exit status must still name the original signal after the report is written, so
        // whoever waits for the process sees the real cause.
        EXPECT_EXIT(
            {
                CrashDump::install(folder.path(), "Veltoscope", "0.70.47");
                veltoCrashFromNamedFunction(sig);
            },
            ::testing::KilledBySignal(sig), "");
        const auto dumps = dumpsIn(folder.path());
        ASSERT_EQ(dumps.size(), 1u) << strsignal(sig);
        std::smatch match;
        const std::string file = dumps[0].filename().string();
        ASSERT_TRUE(std::regex_match(file, match, name)) << file;

        // The name carries the local time of the crash.
        std::tm fields{};
        // Joins date and time into 14 digits, for example 20260101 and 000001 into 20260101000001,
        // to be parsed in one go.
        const std::string stamp = match[1].str() + match[2].str();
        strptime(stamp.c_str(), "%Y%m%d%H%M%S", &fields);
        // A negative value makes mktime work out daylight saving itself. The zero from the
        // initializer would claim standard time and could put the result an hour off, far beyond
        // the 120 seconds allowed.
        fields.tm_isdst = -1;
        const auto written = std::chrono::system_clock::from_time_t(std::mktime(&fields));
        // The name holds whole seconds, so its time may lie slightly before the start: a crash at
        // 10:00:00.7 is stamped 10:00:00. Hence the absolute difference.
        EXPECT_LE(std::chrono::abs(written - before), std::chrono::seconds(120));

        const std::string report = readAll(dumps[0]);
        EXPECT_NE(report.find("Veltoscope 0.70.47 crash report"), std::string::npos);
        // The space after the number keeps it from matching the beginning of a longer one.
        EXPECT_NE(report.find("signal: " + std::to_string(sig) + " "), std::string::npos) << report.substr(0, 300);
        EXPECT_NE(report.find("thread: "), std::string::npos);
        EXPECT_NE(report.find(frame), std::string::npos) << report.substr(0, 2000);
        EXPECT_NE(report.find("maps:\n"), std::string::npos);
    }
}

// The handler has a stack of its own on the installing thread and on each thread that arms
// one, so that a stack overflow (no stack left to run a handler on) still leaves a report.
TEST(CrashDumpInstall, AStackOverflowLeavesAReportOnTheMainThreadAndOnAStartedThread) {
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "started thread" : "installing thread");
        TempFolder folder;
        EXPECT_EXIT(
            {
                CrashDump::install(folder.path(), "Veltoscope", "0.70.47");
                if (!started) veltoOverflowTheStack(0);
                std::thread([] {
                    // Must run on this thread and before the recursion: an alternate signal stack
                    // belongs to the thread that sets it, so the one from install() does not serve
                    // here.
                    CrashDump::armThread();
                    veltoOverflowTheStack(0);
                }).join();
            },
            ::testing::KilledBySignal(SIGSEGV), "");
        const auto dumps = dumpsIn(folder.path());
        ASSERT_EQ(dumps.size(), 1u);
        const std::string report = readAll(dumps[0]);
        EXPECT_NE(report.find("signal: 11 SIGSEGV"), std::string::npos) << report.substr(0, 300);
        EXPECT_NE(report.find("veltoOverflowTheStack"), std::string::npos) << report.substr(0, 2000);
    }
}

// Several threads overflowing their stacks at once (as a small stack limit makes them): the
// first writes the report whole while the others wait, and the process ends with the signal.
TEST(CrashDumpInstall, ThreadsCrashingTogetherLeaveOneWholeReport) {
    // The outcome depends on thread timing, so the race is run several times.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        TempFolder folder;
        EXPECT_EXIT(
            {
                CrashDump::install(folder.path(), "Veltoscope", "0.70.47");
                std::atomic<int> ready{0};
                std::vector<std::thread> threads;
                for (int i = 0; i < 6; ++i)
                    threads.emplace_back([&] {
                        CrashDump::armThread();
                        ++ready;
                        // Spins until all six threads have counted themselves, so that they
                        // overflow nearly together. Each arms before counting, so no overflow
                        // starts while another thread is still without its handler stack.
                        while (ready.load() < 6) {
                        }
                        veltoOverflowTheStack(0);
                    });
                for (auto& t : threads) t.join();
            },
            ::testing::KilledBySignal(SIGSEGV), "");
        const auto dumps = dumpsIn(folder.path());
        ASSERT_EQ(dumps.size(), 1u);
        const std::string report = readAll(dumps[0]);
        EXPECT_NE(report.find("veltoOverflowTheStack"), std::string::npos) << report.substr(0, 2000);
        // Whole: the module map is there to its last line, the stack's.
        const auto maps = report.find("maps:\n");
        ASSERT_NE(maps, std::string::npos) << report.substr(0, 2000);
        // The search starts at the map, so earlier text cannot satisfy it. The size test in the
        // message keeps the unsigned subtraction from wrapping on a report shorter than 400
        // characters.
        EXPECT_NE(report.find("[vsyscall]", maps), std::string::npos) << report.substr(report.size() > 400 ? report.size() - 400 : 0);
    }
}

TEST(CrashDumpInstall, WriteNowWritesAReportOnlyAfterInstall) {
    TempFolder folder;
    // The forked child inherits a process in which install() has not run. It passes its finding
    // back as exit code 0 or 1, because a failed expectation inside the child would not be
    // recorded in the parent.
    EXPECT_EXIT(
        {
            CrashDump::writeNow();
            std::_Exit(dumpsIn(folder.path()).empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(dumpsIn(folder.path()).empty());

    EXPECT_EXIT(
        {
            CrashDump::install(folder.path(), "Veltoscope", "0.70.47");
            CrashDump::writeNow();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const auto dumps = dumpsIn(folder.path());
    ASSERT_EQ(dumps.size(), 1u);
    const std::string report = readAll(dumps[0]);
    EXPECT_NE(report.find("reason: requested"), std::string::npos);
    // A requested report gives a reason in place of a signal, so readers can tell it from a crash.
    EXPECT_EQ(report.find("signal:"), std::string::npos);
    EXPECT_NE(report.find("backtrace:"), std::string::npos);
}

TEST(CrashDumpInstall, ANameLongerThanTheLimitWritesNothing) {
    TempFolder folder;
    fs::path deep = folder.path();
    // Five parts of 200 characters put the path above 1000, while each part stays within the usual
    // 255-byte limit for one name, so the folder itself can be created. The child must still exit
    // with 0: the report is skipped without a crash.
    for (int i = 0; i < 5; ++i) deep /= std::string(200, 'a' + i);
    fs::create_directories(deep);
    EXPECT_EXIT(
        {
            CrashDump::install(deep, "Veltoscope", "0.70.47");
            CrashDump::writeNow();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(dumpsIn(deep).empty());
}

} // namespace
