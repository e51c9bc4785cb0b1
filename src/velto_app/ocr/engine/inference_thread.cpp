/*
 * Runs posted tasks one at a time, in order, on a single thread. The constructor starts a loop
 * that sleeps until the shared queue holds a task or is marked as ending. The destructor and
 * leaveBehind both set that mark and wake the loop; one then joins the thread, the other detaches
 * it.
 */
#include "velto_app/ocr/engine/inference_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "velto_platform/common/crash_dump.h"

namespace Velto::OCR {

struct InferenceThread::Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> tasks;
    bool ending = false;
};

InferenceThread::InferenceThread() : m_queue(std::make_shared<Queue>()) {
    // Captures the queue and not this, so a detached thread never touches a destroyed object.
    m_thread = std::thread([queue = m_queue] {
        Velto::Platform::CrashDump::armThread();
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(queue->mutex);
                queue->changed.wait(lock, [&] { return queue->ending || !queue->tasks.empty(); });
                // Reached only when ending, so tasks already queued still run first.
                if (queue->tasks.empty()) return; // ending, nothing left
                task = std::move(queue->tasks.front());
                queue->tasks.pop_front();
            }
            // Runs unlocked, so post never waits for a task.
            task();
        }
    });
}

InferenceThread::~InferenceThread() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->ending = true;
    }
    m_queue->changed.notify_all();
    m_thread.join();
}

void InferenceThread::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->tasks.push_back(std::move(task));
    }
    m_queue->changed.notify_all();
}

void InferenceThread::leaveBehind() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->ending = true;
    }
    m_queue->changed.notify_all();
    m_thread.detach();
}

} // namespace Velto::OCR
