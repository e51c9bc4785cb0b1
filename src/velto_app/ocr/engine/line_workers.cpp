#include "velto_app/ocr/engine/line_workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace Velto::OCR::LineWorkers {
namespace {

// One pass's jobs, shared with the helpers that may start on it after it has ended.
struct Pass {
    const std::vector<std::size_t>* order = nullptr;
    const std::function<void(std::size_t)>* job = nullptr;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};

    std::mutex mutex;
    std::condition_variable helpersDone;
    bool closed = false; // the caller has finished: a helper starting now finds nothing to do
    int helping = 0;
    std::exception_ptr failure;

    void work() {
        while (!stop.load()) {
            const std::size_t k = next.fetch_add(1);
            if (k >= order->size()) return;
            try {
                (*job)((*order)[k]);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!failure) failure = std::current_exception();
                stop.store(true);
            }
        }
    }

    void help() {
        {
            std::lock_guard lock(mutex);
            if (closed) return;
            ++helping;
        }
        work();
        std::lock_guard lock(mutex);
        --helping;
        helpersDone.notify_all();
    }
};

// The helper threads, started as passes first need them and ended with the program.
class Helpers {
public:
    // Asks `count` helpers to work on the pass; as many threads as that are kept.
    void ask(const std::shared_ptr<Pass>& pass, std::size_t count) {
        {
            std::lock_guard lock(m_mutex);
            try {
                while (m_threads.size() < count) m_threads.emplace_back([this] { serve(); });
            } catch (...) {
                // No thread to spare: the ones there and the caller finish the jobs.
            }
            for (std::size_t i = 0; i < count; ++i) m_waiting.push_back(pass);
        }
        m_changed.notify_all();
    }

private:
    void serve() {
        for (;;) {
            std::shared_ptr<Pass> pass;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return !m_waiting.empty(); });
                pass = std::move(m_waiting.front());
                m_waiting.pop_front();
            }
            pass->help();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Pass>> m_waiting;
    std::vector<std::thread> m_threads;
};

// Never destroyed: the program's end does not wait for a helper still at a line of a
// recognition left running past its deadline, as it does not wait for that recognition.
Helpers& helpers() {
    static Helpers* const instance = new Helpers;
    return *instance;
}

} // namespace

void runAll(const std::vector<std::size_t>& order, int workers, const std::function<void(std::size_t)>& job) {
    auto pass = std::make_shared<Pass>();
    pass->order = &order;
    pass->job = &job;
    const std::size_t wanted = std::min<std::size_t>(order.size(), static_cast<std::size_t>(std::max(workers, 1)));
    if (wanted > 1) helpers().ask(pass, wanted - 1);
    pass->work();
    std::exception_ptr failure;
    {
        std::unique_lock lock(pass->mutex);
        pass->closed = true;
        pass->helpersDone.wait(lock, [&] { return pass->helping == 0; });
        failure = pass->failure;
    }
    if (failure) std::rethrow_exception(failure);
}

} // namespace Velto::OCR::LineWorkers
