#pragma once
// A disk that fills while a test runs: once filled, every write of this test program into a
// regular file below a folder (and whose name holds a given part) fails as a full disk's does,
// with ENOSPC, while reading, renaming and removing go on. The definitions below stand in for
// the C library's write calls (and pass each call on to the system): include this header in
// exactly one source file of a test program.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string>

namespace TestSupport::FullDisk {

inline std::atomic<bool> g_full{false};
inline std::mutex g_mtx;
inline std::string g_folder;
inline std::string g_namePart;

// From now on, writes into files below `folder` whose name holds `namePart` ("" for all) fail.
inline void fill(const std::string& folder, const std::string& namePart = {}) {
    std::lock_guard lock(g_mtx);
    g_folder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    g_namePart = namePart;
    g_full = true;
}

// Room again.
inline void clear() { g_full = false; }

// Whether a write to fd is one the full disk refuses.
inline bool refuses(int fd) {
    if (!g_full) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    const std::string file(path, static_cast<size_t>(n));
    std::lock_guard lock(g_mtx);
    if (file.compare(0, g_folder.size(), g_folder) != 0) return false;
    return g_namePart.empty() || file.substr(file.rfind('/') + 1).find(g_namePart) != std::string::npos;
}

// While it lives, the disk is full as fill() makes it.
class Filled {
public:
    explicit Filled(const std::string& folder, const std::string& namePart = {}) { fill(folder, namePart); }
    ~Filled() { clear(); }
    Filled(const Filled&) = delete;
    Filled& operator=(const Filled&) = delete;
};

} // namespace TestSupport::FullDisk

extern "C" ssize_t write(int fd, const void* data, size_t bytes) {
    if (bytes > 0 && TestSupport::FullDisk::refuses(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return ::syscall(SYS_write, fd, data, bytes);
}

extern "C" ssize_t writev(int fd, const struct iovec* parts, int count) {
    if (count > 0 && TestSupport::FullDisk::refuses(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return ::syscall(SYS_writev, fd, parts, count);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t bytes, off_t at) {
    if (bytes > 0 && TestSupport::FullDisk::refuses(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return ::syscall(SYS_pwrite64, fd, data, bytes, at);
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t bytes, off_t at) { return pwrite64(fd, data, bytes, at); }

extern "C" int fallocate(int fd, int mode, off_t at, off_t bytes) {
    if (TestSupport::FullDisk::refuses(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fallocate, fd, mode, at, bytes));
}
