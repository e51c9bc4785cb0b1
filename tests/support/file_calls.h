#pragma once
// Records the fsync and rename calls of this test program, in order, by the paths they name:
// a test can see that a file was flushed to disk before the rename that puts it in place.
// The definitions below stand in for the C library's (and pass each call on to the system):
// include this header in exactly one source file of a test program.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>
#include <vector>

namespace TestSupport::FileCalls {

inline std::mutex g_mtx;
inline std::vector<std::string> g_calls;

inline void note(std::string call) {
    std::lock_guard lock(g_mtx);
    g_calls.push_back(std::move(call));
}
// The calls noted since the last take, as "fsync <path>" and "rename <from> <to>".
inline std::vector<std::string> take() {
    std::lock_guard lock(g_mtx);
    std::vector<std::string> out;
    out.swap(g_calls);
    return out;
}

} // namespace TestSupport::FileCalls

extern "C" int fsync(int fd) {
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    TestSupport::FileCalls::note("fsync " + std::string(path, n > 0 ? static_cast<size_t>(n) : 0));
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to) {
    TestSupport::FileCalls::note(std::string("rename ") + from + " " + to);
    return static_cast<int>(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}
