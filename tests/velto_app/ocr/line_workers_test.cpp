#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "velto_app/ocr/line_workers.h"

namespace {

using Velto::OCR::LineWorkers::runAll;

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

TEST(LineWorkers, AFailureStopsTheRestAndReachesTheCaller) {
    for (int workers : {1, 4}) {
        std::atomic<int> ran{0};
        std::vector<std::size_t> order(50);
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        EXPECT_THROW(runAll(order, workers,
                            [&](std::size_t i) {
                                ++ran;
                                if (i == 3) throw std::runtime_error("model failed");
                            }),
                     std::runtime_error);
        EXPECT_LT(ran.load(), 50) << workers;
    }
}

} // namespace
