// The main loop's wait: a wake posted from any thread ends it at once and only once; without
// one it lasts until its deadline; after the loop closes, a wake reaches no window system.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "velto_app/app/loop_wake.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Far enough that reaching it means the wake was lost, not that the machine was slow.
constexpr auto kNever = 120s;

int g_glfwErrors = 0;

class LoopWakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_glfwErrors = 0;
        glfwSetErrorCallback([](int, const char*) { ++g_glfwErrors; });
        if (!glfwInit()) {
            glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_NULL);
            ASSERT_TRUE(glfwInit());
        }
        g_glfwErrors = 0;   // a display that is missing is no error of the wait's
        LoopWake::open();
        // A wake left by an earlier test is not this one's.
        LoopWake::waitUntil(Clock::now());
    }
    void TearDown() override {
        LoopWake::close();
        glfwSetErrorCallback(nullptr);
    }
};

TEST_F(LoopWakeTest, AWakeFromAnotherThreadEndsTheWait) {
    // Whether the wake comes before the wait starts or during it, the wait ends on it.
    std::thread worker([] { LoopWake::post(); });
    const auto start = Clock::now();
    EXPECT_TRUE(LoopWake::waitUntil(start + kNever));
    EXPECT_LT(Clock::now() - start, kNever);
    worker.join();
    EXPECT_EQ(g_glfwErrors, 0);
}

TEST_F(LoopWakeTest, WithoutAWakeTheWaitLastsUntilItsDeadline) {
    const auto deadline = Clock::now() + 30ms;
    EXPECT_FALSE(LoopWake::waitUntil(deadline));
    EXPECT_GE(Clock::now(), deadline);
}

TEST_F(LoopWakeTest, AWakeEndsOneWaitOnly) {
    LoopWake::post();
    LoopWake::post();
    EXPECT_TRUE(LoopWake::waitUntil(Clock::now() + kNever));
    const auto deadline = Clock::now() + 20ms;
    EXPECT_FALSE(LoopWake::waitUntil(deadline)) << "two wakes before a wait are one";
    EXPECT_GE(Clock::now(), deadline);
}

// What the pass reads at once (a picture the X server gave within the asking) wakes no later
// wait; a worker's wake posted meanwhile still ends it.
TEST_F(LoopWakeTest, AWakeForWhatThePassReadsAtOnceEndsNoWait) {
    {
        const LoopWake::SamePass readNow;
        LoopWake::post();
    }
    const auto deadline = Clock::now() + 30ms;
    EXPECT_FALSE(LoopWake::waitUntil(deadline));
    EXPECT_GE(Clock::now(), deadline);

    {
        const LoopWake::SamePass readNow;
        std::thread worker([] { LoopWake::post(); });
        worker.join();
    }
    EXPECT_TRUE(LoopWake::waitUntil(Clock::now() + kNever));
    // Once the scope ends, this thread's wakes count again.
    LoopWake::post();
    EXPECT_TRUE(LoopWake::waitUntil(Clock::now() + kNever));
}

TEST_F(LoopWakeTest, AfterTheLoopClosesAWakeReachesNoWindowSystem) {
    // Shutdown ends the window system; a worker finishing then must not post to it. In a fresh
    // process of its own, so that this one's windows and connection stay untouched.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LoopWake::close();
            glfwTerminate();
            LoopWake::post();
            const int errors = g_glfwErrors;
            // The wake is still noted: a wait that follows does not sleep through it.
            const bool noted = LoopWake::waitUntil(Clock::now() + kNever);
            std::_Exit(errors == 0 && noted ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
