#pragma once
// A file that takes long to build (a database of the real dictionaries), built once per suite
// run. ctest starts every test in a process of its own, so a file built "once per program" was
// built again for each test. Within a run of scripts/run_suite.sh (VELTO_TEST_SHARED_DIR) the
// first process that asks builds the file under a lock, and the others wait for it and get the
// same file; outside a run each process builds its own copy, as before. Callers only read the
// file: a test that changes it works on a copy.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dirs.h"

namespace TestSupport {

// Builds `name` with `build(path)` (or finds it built) and returns its path. `tag` names the
// builder within the test program; the program's own name keeps other programs' files apart.
inline std::string sharedBuild(const std::string& tag, const std::string& name,
                               const std::function<void(const std::string&)>& build) {
    namespace fs = std::filesystem;
    const char* shared = std::getenv("VELTO_TEST_SHARED_DIR");
    if (shared == nullptr || *shared == '\0') {
        const std::string path = (tempDir(tag) / name).string();
        build(path);
        return path;
    }
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec).filename();
    const fs::path dir = fs::path(shared) / (program.string() + "-" + tag);
    fs::create_directories(dir);
    const fs::path done = dir / name;
    const int lock = ::open((dir.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        if (lock >= 0) ::close(lock);
        const std::string path = (tempDir(tag) / name).string();
        build(path);
        return path;
    }
    // A process that died while building left no finished file: the next one builds it anew.
    if (!fs::exists(done)) {
        const fs::path part = dir / (name + ".part");
        fs::remove(part, ec);
        build(part.string());
        fs::rename(part, done);
    }
    ::close(lock);
    return done.string();
}

} // namespace TestSupport
