#pragma once
// The thread recognition runs on. It lives from one capture to the next: the runtime's
// per-thread buffers and the pages of the thread's stack, set up by the first capture, serve
// the later ones instead of being made and faulted in again on a fresh thread each time.
#include <functional>
#include <memory>
#include <thread>

namespace Velto::OCR {

class InferenceThread {
public:
    InferenceThread();
    // Ends the thread once the task at hand (if any) is done, and waits for it unless it was
    // left behind.
    ~InferenceThread();
    InferenceThread(const InferenceThread&) = delete;
    InferenceThread& operator=(const InferenceThread&) = delete;

    // Runs the task on the thread, after any task still there.
    void post(std::function<void()> task);
    // Lets the thread end by itself once its tasks are done, without waiting for it: a task
    // that never returns keeps only its own thread.
    void leaveBehind();

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue; // shared with the thread, which may outlive this object
    std::thread m_thread;
};

} // namespace Velto::OCR
