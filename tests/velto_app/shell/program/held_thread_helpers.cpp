#include "held_thread_helpers.h"

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "program_helpers.h"

namespace ShellTest {
namespace fs = std::filesystem;

namespace {

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

pid_t findThread(pid_t pid, const std::string& name) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec))
        if (firstLine(task.path() / "comm") == name) return static_cast<pid_t>(std::stol(task.path().filename()));
    return 0;
}

// The kernel shows the system call a blocked thread is in as its number first.
bool blockedInFutex(pid_t pid, pid_t tid) {
    const std::string call = firstLine(fs::path("/proc") / std::to_string(pid) / "task" / std::to_string(tid) / "syscall");
    std::istringstream in(call);
    long number = -1;
    return (in >> number) && number == SYS_futex;
}

std::string lastError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

} // namespace

HeldThread::HeldThread(pid_t pid, const std::string& name, std::chrono::milliseconds limit) {
    pid_t tid = 0;
    if (!waitUntil([&] { return (tid = findThread(pid, name)) != 0; }, limit)) {
        m_why = "the program has no thread named " + name;
        return;
    }
    // A thread that is not blocked could be inside a lock the program's other threads need.
    if (!waitUntil([&] { return blockedInFutex(pid, tid); }, limit)) {
        m_why = "the thread " + name + " never waited";
        return;
    }
    if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) {
        m_why = lastError("PTRACE_SEIZE");
        return;
    }
    int status = 0;
    if (ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0 || waitpid(tid, &status, __WALL) != tid) {
        m_why = lastError("PTRACE_INTERRUPT");
        ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
        return;
    }
    if (!WIFSTOPPED(status)) {
        m_why = "the thread " + name + " ended instead of stopping";
        return;
    }
    // A signal that arrived first is handed back when the thread is let go.
    if (status >> 16 != PTRACE_EVENT_STOP) m_signal = WSTOPSIG(status);
    m_tid = tid;
}

HeldThread::~HeldThread() { release(); }

void HeldThread::release() {
    if (m_tid <= 0) return;
    // Detaching resumes it; an interrupted wait is restarted by the kernel or the C library.
    ptrace(PTRACE_DETACH, m_tid, nullptr, reinterpret_cast<void*>(static_cast<long>(m_signal)));
    m_tid = 0;
}

} // namespace ShellTest
