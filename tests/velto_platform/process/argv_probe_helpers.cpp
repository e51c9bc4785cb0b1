// When started with VELTO_ARGV_PROBE naming a FIFO, this test program is not a test run but
// the probe child of the process tests: it writes its working folder, the descriptors it
// inherited beyond the standard three, the path it finds for itself, and each argument it
// received, every field ended by a NUL byte, into the FIFO, then exits before any test starts.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "velto_platform/common/process.h"

namespace {

std::string inheritedDescriptors() {
    std::string list;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return "?";
    int own = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        int fd = std::atoi(name.c_str());
        if (fd > 2 && fd != own) list += (list.empty() ? "" : ",") + name;
    }
    ::closedir(dir);
    return list;
}

const bool g_probe = [] {
    const char* fifo = std::getenv("VELTO_ARGV_PROBE");
    if (!fifo) return false;
    std::string report;
    char cwd[4096] = {};
    report += ::getcwd(cwd, sizeof cwd) ? cwd : "?";
    report += '\0';
    report += inheritedDescriptors();
    report += '\0';
    report += Velto::Platform::Process::selfPath();
    report += '\0';
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    report += args.substr(args.find('\0') + 1); // drop the program's own name
    int fd = ::open(fifo, O_WRONLY);
    if (fd >= 0) {
        ssize_t written = ::write(fd, report.data(), report.size());
        (void)written;
        ::close(fd);
    }
    std::_Exit(0);
}();

} // namespace
