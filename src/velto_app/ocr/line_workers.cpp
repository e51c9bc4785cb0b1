/*
 * Spreads a list of jobs over short-lived threads and the caller, which all draw positions from
 * one atomic counter until it passes the end or a failure sets the stop flag.
 */
#include "velto_app/ocr/line_workers.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace Velto::OCR::LineWorkers {

void runAll(const std::vector<std::size_t>& order, int workers, const std::function<void(std::size_t)>& job) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex failureMutex;
    std::exception_ptr failure;

    const auto work = [&] {
        while (!stop.load()) {
            const std::size_t k = next.fetch_add(1);
            if (k >= order.size()) return;
            try {
                job(order[k]);
            } catch (...) {
                std::lock_guard lock(failureMutex);
                if (!failure) failure = std::current_exception();
                stop.store(true);
            }
        }
    };

    // The caller counts as one worker, so 3 jobs with 8 workers start 2 helpers. An empty order
    // subtracts nothing, as the unsigned 0 would wrap.
    const std::size_t helpers = std::min<std::size_t>(order.size(), static_cast<std::size_t>(std::max(workers, 1))) - 
                                (order.empty() ? 0 : 1);
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    try {
        for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
    } catch (...) {
        // No thread to spare: the ones already running and this one finish the jobs.
    }
    work();
    // The threads use this function's locals by reference, so all are joined before the rethrow
    // leaves it.
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

} // namespace Velto::OCR::LineWorkers
