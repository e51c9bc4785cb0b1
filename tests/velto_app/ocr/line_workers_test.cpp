#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "velto_app/ocr/engine/line_workers.h"

namespace {

using Velto::OCR::LineWorkers::runAll;

// A number for the calling thread, given on its first call. Not its id: the system hands a
// thread that ended one's id to the next thread it makes.
int threadNumber() {
    static std::atomic<int> made{0};
    thread_local const int number = ++made;
    return number;
}

// The system's numbers of the process's threads now.
std::set<pid_t> threadsNow() {
    std::set<pid_t> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        threads.insert(static_cast<pid_t>(std::stoi(entry.path().filename().string())));
    return threads;
}

// The system's numbers of the threads other than the caller's that ran a pass of four jobs on
// four workers, each job waiting until all four have started, so that every helper takes part.
std::set<pid_t> helpersOfAPass() {
    std::atomic<int> started{0};
    std::mutex m;
    std::set<pid_t> threads;
    runAll({0, 1, 2, 3}, 4, [&](std::size_t) {
        {
            std::lock_guard lock(m);
            threads.insert(gettid());
        }
        ++started;
        while (started.load() < 4) std::this_thread::yield();
    });
    threads.erase(gettid());
    return threads;
}

TEST(LineWorkers, EveryJobRunsOnceWhateverTheWorkerCount) {
    for (int workers : {1, 3, 8}) {
        for (std::size_t jobs : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{9}}) {
            std::vector<std::size_t> order;
            for (std::size_t i = 0; i < jobs; ++i) order.push_back(jobs - 1 - i);
            std::vector<std::atomic<int>> runs(jobs);
            std::mutex m;
            std::set<std::thread::id> threads;
            runAll(order, workers, [&](std::size_t i) {
                ++runs[i];
                std::lock_guard lock(m);
                threads.insert(std::this_thread::get_id());
            });
            for (std::size_t i = 0; i < jobs; ++i) EXPECT_EQ(runs[i].load(), 1) << workers << " workers, job " << i;
            EXPECT_LE(threads.size(), static_cast<std::size_t>(std::min<int>(workers, static_cast<int>(jobs)))) << workers;
        }
    }
}

TEST(LineWorkers, OneWorkerTakesTheJobsInTheGivenOrderOnTheCallingThread) {
    std::vector<std::size_t> seen;
    const auto caller = std::this_thread::get_id();
    runAll({2, 0, 1}, 1, [&](std::size_t i) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        seen.push_back(i);
    });
    EXPECT_EQ(seen, (std::vector<std::size_t>{2, 0, 1}));
}

TEST(LineWorkers, JobsRunAtOnceOnSeveralWorkers) {
    // Each job waits until another has started: only concurrent workers get through.
    std::atomic<int> started{0};
    runAll({0, 1, 2, 3}, 4, [&](std::size_t) {
        ++started;
        while (started.load() < 2) std::this_thread::yield();
    });
    EXPECT_EQ(started.load(), 4);
}

TEST(LineWorkers, TheHelpersLiveFromOnePassToTheNext) {
    EXPECT_EQ(helpersOfAPass().size(), 3u);
    const std::set<pid_t> before = threadsNow();
    const std::set<pid_t> second = helpersOfAPass();
    EXPECT_EQ(second.size(), 3u);
    for (pid_t helper : second) EXPECT_TRUE(before.count(helper)) << "thread " << helper << " was made for the second pass";
}

// A capture can be read beside one that overran its deadline and holds the helpers: its own
// thread then reads every line.
TEST(LineWorkers, APassWhoseHelpersAreHeldElsewhereEndsOnItsOwnThread) {
    std::atomic<bool> release{false};
    std::atomic<int> held{0};
    std::future<void> stuck = std::async(std::launch::async, [&] {
        runAll({0, 1, 2, 3, 4, 5, 6, 7}, 8, [&](std::size_t) {
            ++held;
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    });
    while (held.load() < 8) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::vector<int> ranOn;
    std::mutex m;
    runAll({0, 1, 2, 3, 4}, 4, [&](std::size_t) {
        std::lock_guard lock(m);
        ranOn.push_back(threadNumber());
    });
    EXPECT_EQ(ranOn, std::vector<int>(5, threadNumber()));
    release = true;
    stuck.get();
}

TEST(LineWorkers, AFailureStopsTheRestOnOneWorker) {
    // One worker takes the jobs in order, so the failure is exactly the last one run.
    std::vector<std::size_t> seen;
    EXPECT_THROW(runAll({5, 1, 3, 0, 2}, 1,
                        [&](std::size_t i) {
                            seen.push_back(i);
                            if (i == 3) throw std::runtime_error("model failed");
                        }),
                 std::runtime_error);
    EXPECT_EQ(seen, (std::vector<std::size_t>{5, 1, 3}));
}

TEST(LineWorkers, AFailureReachesTheCallerOnceEveryJobHasEnded) {
    // On several workers another thread may take every remaining job before the failing
    // one records its failure, so how many ran is up to the scheduler. What holds: the
    // first failure comes back, no job runs twice, and none is still running.
    for (int workers : {2, 4, 8}) {
        std::vector<std::atomic<int>> runs(50);
        std::atomic<int> running{0};
        std::vector<std::size_t> order(runs.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        try {
            runAll(order, workers, [&](std::size_t i) {
                ++running;
                ++runs[i];
                std::this_thread::yield();
                --running;
                if (i == 3) throw std::runtime_error("model failed");
            });
            ADD_FAILURE() << workers << " workers: the failure was lost";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "model failed");
        }
        EXPECT_EQ(running.load(), 0) << workers;
        EXPECT_EQ(runs[3].load(), 1) << workers;
        for (const auto& r : runs) EXPECT_LE(r.load(), 1) << workers;
    }
}

} // namespace
