/*
 * Tests that an error nothing handled is logged once, handed to the dump and tell hooks, and
 * turned into exit code 1. Cases in which guard returns run in this process on the FatalGuard
 * fixture, which collects the log in a string. Cases that end the process run through runInChild,
 * and the parent then checks the exit code and the captured text. Fatal::install comes before the
 * failure in each of them, because it sets the hooks and also makes the next error count as the
 * first again.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <spdlog/sinks/ostream_sink.h>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/fatal.h"

namespace {

namespace Fatal = Velto::Platform::Fatal;

// An exitCode of -1 also stands for a pipe that could not be made, so a test expecting 1 fails in
// that case too.
struct ChildOutcome {
    int exitCode = -1;  // -1 when the child did not exit normally
    std::string output; // what it wrote to stdout and stderr
};

// Runs the body in a forked child whose stdout and stderr go into a pipe; a body that returns
// ends the child with code 0 after flushing.
ChildOutcome runInChild(const std::function<void()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    // Text still buffered at the fork would be copied into the child and written a second time,
    // into the pipe, by the child's own flush.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // A body that ends the process itself, through std::terminate or std::exit, does not come
        // back here, so its own exit code reaches the parent instead of 0.
        body();
        std::fflush(nullptr);
        // _Exit skips the exit handlers and static destructors the child inherited from the test
        // program.
        std::_Exit(0);
    }
    ::close(pipeFds[1]);
    // The parent's copy of the write end is closed by now, so read reports the end once the
    // child's copies are gone. Reading comes before waitpid because a child with more output than
    // the pipe holds would otherwise block while the parent waits for it.
    ChildOutcome outcome;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) outcome.output.append(buffer, got);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal, as by abort, has no exit code and leaves the -1 in place.
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    return outcome;
}

// The search resumes one character after each match begins, so overlapping matches count: "aaa"
// holds "aa" twice.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Unbuffered writes, so a line is out before the process may end at once.
void say(const std::string& text) {
    // Text and newline go out in a single write, so short lines from several threads do not mix
    // inside the pipe.
    std::string line = text + "\n";
    ssize_t written = ::write(2, line.data(), line.size());
    (void)written;
}

// The tell hook is the first argument and dump the second, although dump is run first.
void installSayingHooks() {
    Fatal::install([](const std::string& message) { say("tell: " + message); }, [] { say("dump"); });
}

// Keeps each in-process test from leaking into the next: the terminate handler found at the start
// is put back at the end, and the logger writes to log_ only while the test runs. log() flushes
// before it reads, so lines written just before are included.
class FatalGuard : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::get_terminate();
        brisktrace::Config config;
        config.customSinks.push_back(std::make_shared<spdlog::sinks::ostream_sink_mt>(log_));
        brisktrace::detail::init_checked(config, 200);
    }
    void TearDown() override {
        // The sink holds a reference to log_, so the logger has to let go of it before the
        // fixture's members are destroyed.
        brisktrace::reset();
        std::set_terminate(previous_);
    }
    std::string log() {
        brisktrace::flush();
        return log_.str();
    }
    std::ostringstream log_;
    std::terminate_handler previous_ = nullptr;
};

TEST_F(FatalGuard, ReturnsTheBodysValueAndLogsNothing) {
    Fatal::install([](const std::string&) { FAIL() << "tell"; }, [] { FAIL() << "dump"; });
    // Values such as 42 and -1 must come through unchanged, not reduced to 0 or 1.
    for (int value : {0, 2, 42, -1}) EXPECT_EQ(Fatal::guard([value] { return value; }), value);
    EXPECT_EQ(log(), "");
}

// One way for an error to leave the guarded body, with the text that describe is expected to make
// of it.
struct Escape {
    const char* label;
    std::function<int()> body;
    const char* message;
};

void PrintTo(const Escape& c, std::ostream* os) { *os << c.label; }

class FatalEscape : public FatalGuard, public ::testing::WithParamInterface<Escape> {};

// An escaping error is logged, then dump and tell run in that order with the same text.
TEST_P(FatalEscape, IsDescribedLoggedAndHandedToTheHooks) {
    // The dump hook records whether the log already holds the error, so "dump:1" shows that
    // logging came before the hooks; "dump:0" would mean the reverse.
    std::vector<std::string> calls;
    Fatal::install([&](const std::string& message) { calls.push_back("tell:" + message); },
                   [&] { calls.push_back("dump:" + std::to_string(log().find("Fatal:") != std::string::npos)); });
    EXPECT_EQ(Fatal::guard(GetParam().body), 1);
    std::string message = GetParam().message;
    EXPECT_EQ(calls, (std::vector<std::string>{"dump:1", "tell:" + message}));
    EXPECT_NE(log().find("[error] Fatal: an error nothing handled ends the program: " + message), std::string::npos)
        << log();
}

// The integer has no what() to quote, so it gets the general text. The empty std::function throws
// std::bad_function_call when guard calls it, which shows that the call itself lies inside the
// guarded part.
INSTANTIATE_TEST_SUITE_P(
    Errors, FatalEscape,
    ::testing::Values(Escape{"runtime_error", [] () -> int { throw std::runtime_error("disk on fire"); }, "disk on fire"},
                      Escape{"integer", [] () -> int { throw 7; }, "an error of an unknown kind"},
                      Escape{"empty_body", std::function<int()>(), "bad_function_call"}),
    [](const auto& info) { return std::string(info.param.label); });

// A dump hook that throws must not keep tell from running, and a null dump is passed over. The
// calls list holds only the tell entry in both cases.
TEST_F(FatalGuard, HooksThatThrowOrAreMissing) {
    std::vector<std::string> calls;
    Fatal::install([&](const std::string& message) { calls.push_back("tell:" + message); },
                   [] { throw std::runtime_error("dump failed"); });
    EXPECT_EQ(Fatal::guard([]() -> int { throw std::runtime_error("first"); }), 1);
    EXPECT_EQ(calls, std::vector<std::string>{"tell:first"});

    calls.clear();
    Fatal::install([&](const std::string& message) { calls.push_back("tell:" + message); }, nullptr);
    EXPECT_EQ(Fatal::guard([]() -> int { throw std::runtime_error("second"); }), 1);
    EXPECT_EQ(calls, std::vector<std::string>{"tell:second"});

    // Even the last hook may throw, here something not derived from std::exception, and guard
    // still returns 1.
    Fatal::install([](const std::string&) { throw 1; }, nullptr);
    EXPECT_EQ(Fatal::guard([]() -> int { throw std::runtime_error("third"); }), 1);
}

// The second error still makes guard return 1 but is neither told nor logged, so tells stays at 1
// with one "Fatal:" line. After the new install the third error brings tells to 2.
TEST_F(FatalGuard, OnlyTheFirstErrorReachesTheHooksUntilInstalledAgain) {
    int tells = 0;
    Fatal::install([&](const std::string&) { ++tells; }, nullptr);
    EXPECT_EQ(Fatal::guard([]() -> int { throw std::runtime_error("one"); }), 1);
    EXPECT_EQ(Fatal::guard([]() -> int { throw std::runtime_error("two"); }), 1);
    EXPECT_EQ(tells, 1);
    EXPECT_EQ(count(log(), "Fatal:"), 1u);
    Fatal::install([&](const std::string&) { ++tells; }, nullptr);
    EXPECT_EQ(Fatal::guard([]() -> int { throw std::runtime_error("three"); }), 1);
    EXPECT_EQ(tells, 2);
}

TEST_F(FatalGuard, DescribeWithoutAnError) {
    // A null exception pointer is what std::current_exception gives when std::terminate is called
    // with no error in flight.
    EXPECT_EQ(Fatal::describe(nullptr), "the program was ended without an error to name (std::terminate)");
    EXPECT_EQ(Fatal::describe(std::make_exception_ptr(std::logic_error("x"))), "x");
    EXPECT_EQ(Fatal::describe(std::make_exception_ptr(3.5)), "an error of an unknown kind");
}

TEST(FatalTerminate, WithoutAnErrorEndsWithCodeOne) {
    auto outcome = runInChild([] {
        installSayingHooks();
        std::terminate();
    });
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(count(outcome.output, "dump\n"), 1u) << outcome.output;
    EXPECT_EQ(count(outcome.output, "tell: the program was ended without an error to name (std::terminate)\n"), 1u)
        << outcome.output;
    // No FatalGuard sink takes the log here, so the line has to appear in the child's own output.
    EXPECT_NE(outcome.output.find("Fatal: an error nothing handled ends the program: the program was ended"),
              std::string::npos);
}

TEST(FatalTerminate, AWorkerThreadsErrorEndsTheProcess) {
    auto outcome = runInChild([] {
        installSayingHooks();
        // An exception that leaves a thread's function calls std::terminate on that thread, so the
        // process ends before join can return.
        std::thread([] { throw std::runtime_error("--test-fatal: a background task failed on purpose"); }).join();
        say("main went on");
    });
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(count(outcome.output, "tell: --test-fatal: a background task failed on purpose\n"), 1u)
        << outcome.output;
    EXPECT_EQ(count(outcome.output, "main went on"), 0u);
}

// Several threads failing at the same moment: one runs the hooks, once; the process ends with 1.
TEST(FatalTerminate, ThreadsFailingAtOnceRunTheHooksOnce) {
    // The outcome depends on timing, so the race is run 20 times, each in a new child.
    for (int round = 0; round < 20; ++round) {
        auto outcome = runInChild([] {
            installSayingHooks();
            std::atomic<int> ready{0};
            std::vector<std::thread> threads;
            for (int i = 0; i < 4; ++i)
                threads.emplace_back([&ready, i] {
                    // Each thread counts itself in and spins until all 4 have arrived, so that the
                    // throws fall as close together as possible.
                    ready.fetch_add(1);
                    while (ready.load() < 4) {
                    }
                    throw std::runtime_error("worker " + std::to_string(i));
                });
            for (auto& t : threads) t.join();
        });
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(count(outcome.output, "dump\n"), 1u) << outcome.output;
        // The text stops before the number because any of the four workers may be the one that
        // wins.
        EXPECT_EQ(count(outcome.output, "tell: worker "), 1u) << outcome.output;
        EXPECT_EQ(count(outcome.output, "Fatal: an error"), 1u) << outcome.output;
    }
}

// The main thread's error arrives while a worker's hooks are still running: guard must not
// return into the normal exit (which destroys the hooks under the worker's feet); the
// worker's hooks finish and the process ends with 1.
TEST(FatalTerminate, LosingGuardWaitsForTheHooks) {
    auto outcome = runInChild([] {
        // Static, because the detached thread and the hooks may still use the flags after this
        // body's frame has gone.
        static std::atomic<bool> inHook{false};
        static std::atomic<bool> mainFailing{false};
        Fatal::install(
            [](const std::string& message) {
                say("tell begins: " + message);
                inHook = true;
                inHook.notify_all();
                // The wait returns only once the value is no longer false, so a store made before
                // the wait begins is not missed.
                mainFailing.wait(false);
                say("tell ends");
            },
            nullptr);
        std::thread([] { throw std::runtime_error("worker failed"); }).detach();
        // Holds the main thread back until the worker's error owns the hooks, which makes the main
        // error the second one every time.
        inHook.wait(false);
        int code = Fatal::guard([]() -> int {
            // Set just before the throw, so the hook can finish only once the main thread is on
            // its way to failing.
            mainFailing = true;
            mainFailing.notify_all();
            throw std::runtime_error("main failed");
        });
        say("guard returned");
        std::exit(code);
    });
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(count(outcome.output, "tell begins: worker failed"), 1u) << outcome.output;
    EXPECT_EQ(count(outcome.output, "tell ends"), 1u) << outcome.output;
    EXPECT_EQ(count(outcome.output, "main failed"), 0u) << outcome.output;
    EXPECT_EQ(count(outcome.output, "guard returned"), 0u) << outcome.output;
}

// The main thread's guard won; a worker then fails while the hooks still run: it must not cut
// them short by ending the process at once.
TEST(FatalTerminate, LosingWorkerWaitsForTheHooks) {
    auto outcome = runInChild([] {
        static std::atomic<bool> workerFailing{false};
        Fatal::install(
            [](const std::string& message) {
                say("tell begins: " + message);
                // Started from inside the hook, so the main error has already won when this worker
                // throws.
                std::thread([] {
                    workerFailing = true;
                    workerFailing.notify_all();
                    throw std::runtime_error("worker failed");
                }).detach();
                workerFailing.wait(false);
                // Give a worker that would end the process at once every chance to do so.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                say("tell ends");
            },
            nullptr);
        int code = Fatal::guard([]() -> int { throw std::runtime_error("main failed"); });
        say("guard returned");
        std::exit(code);
    });
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(count(outcome.output, "tell begins: main failed"), 1u) << outcome.output;
    EXPECT_EQ(count(outcome.output, "tell ends"), 1u) << outcome.output;
    // The late error is neither told nor logged; it only waits for the end of the process.
    EXPECT_EQ(count(outcome.output, "worker failed"), 0u) << outcome.output;
}

} // namespace
