// Holds one thread of a program the test started, the way a debugger would: that thread stops
// where it waits and the rest of the program runs on until the hold is released. A test uses it
// to keep the program in a passing state (a capture being recognised) for as long as it needs
// to look at the screen, instead of racing the program to it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace ShellTest {

class HeldThread {
public:
    // Finds the thread of `pid` named `name`, waits until it is blocked in a wait (so that it
    // is not inside a lock another thread needs) and stops it there. The caller must be the
    // process that started `pid`.
    HeldThread(pid_t pid, const std::string& name, std::chrono::milliseconds limit = std::chrono::seconds(60));
    ~HeldThread();
    HeldThread(const HeldThread&) = delete;
    HeldThread& operator=(const HeldThread&) = delete;

    bool held() const { return m_tid > 0; }
    // Why the thread could not be held.
    const std::string& why() const { return m_why; }
    // Lets the thread run on; safe to call twice.
    void release();

private:
    pid_t m_tid = 0;
    int m_signal = 0;
    std::string m_why;
};

} // namespace ShellTest
