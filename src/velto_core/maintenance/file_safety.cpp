/*
 * Copies a file, flushes files and folders to disk, words write failures for the user, and checks
 * whether an SQLite database is usable. isNoRoomError decides for both copyWholeFile and
 * describeWriteFailure whether noRoomMessage supplies the text. copyWholeFile does not sync what
 * it wrote: a caller that needs the copy to outlast a power cut runs syncFile on it before a
 * rename and syncFolderOf after it.
 */
#include "velto_core/maintenance/file_safety.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

namespace DictManagement {

namespace fs = std::filesystem;

namespace {

// Owns one file descriptor and closes it on every way out of a scope. A negative number, from a
// failed open, is held but not closed. Copying is deleted because two owners would close the same
// number twice, and the second close could hit a file opened in between.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Gives the descriptor up, so the destructor finds -1 and leaves closing, and checking its
    // result, to the caller.
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

} // namespace

bool isNoRoomError(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// error picks the wording: EFBIG blames the process limit, any other value the disk, including the
// default 0 that describeWriteFailure relies on for SQLITE_FULL.
std::string noRoomMessage(const std::string& file, int error) {
    if (error == EFBIG) {
        // Not the disk: the limit on a file's size this program was started under.
        rlimit limit{};
        // Stays empty when the limit cannot be read or is unlimited, and the sentence still reads
        // well. A limit of 1048576 bytes is shown as 1024 KB.
        std::string size;
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            size = " of " + std::to_string(static_cast<unsigned long long>(limit.rlim_cur) >> 10) + " KB";
        return fs::path(file).filename().string() + " would grow past the file size limit" + size +
               " this program runs under (ulimit -f); raise the limit and try again";
    }
    const fs::path parent = fs::path(file).parent_path();
    // A bare file name has no parent path; "." then stands for the current folder.
    return "not enough disk space in " + (parent.empty() ? std::string(".") : parent.string()) + " to write " +
           fs::path(file).filename().string() + "; free some space and try again";
}

// The target is emptied as soon as it opens, so its old content is gone even if the copy fails
// later. Mode 0600 counts only when the file is created; the source's permissions are not carried
// over.
std::string copyWholeFile(const std::string& from, const std::string& to) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return "cannot read " + from + ": " + std::strerror(errno);
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (out.get() < 0) return "cannot write " + to + ": " + std::strerror(errno);
    std::vector<char> buf(1 << 20);
    std::string error;
    while (error.empty()) {
        const ssize_t got = ::read(in.get(), buf.data(), buf.size());
        // A signal may interrupt the call before any data moved; that is no failure, so the read
        // is repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read " + from + ": " + std::strerror(errno);
            break;
        }
        if (got == 0) break;
        // write may take fewer bytes than offered. With 1000 read and 600 taken, done becomes 600
        // and the next round writes the other 400.
        for (ssize_t done = 0; done < got && error.empty();) {
            const ssize_t put = ::write(out.get(), buf.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) error = isNoRoomError(errno) ? noRoomMessage(to, errno) : "cannot write " + to + ": " + std::strerror(errno);
            else done += put;
        }
    }
    // Some file systems report a failed write only at close, so its result counts as part of the
    // copy. release() comes first, or the Fd would close the number again.
    if (error.empty() && ::close(out.release()) != 0)
        error = isNoRoomError(errno) ? noRoomMessage(to, errno) : "cannot write " + to + ": " + std::strerror(errno);
    if (!error.empty()) {
        // A code of its own keeps a failed removal from throwing or replacing the first error.
        std::error_code ec;
        fs::remove(to, ec);
    }
    return error;
}

// fsync works on the file, not on what this descriptor wrote, so a read-only open is enough.
bool syncFile(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

// Syncing a file does not cover its name in the folder; without this a new or renamed entry can be
// lost in a crash.
bool syncFolderOf(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    Fd fd(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

// handle must still be an open connection when given. With null, an I/O error keeps the library's
// own text, while SQLITE_FULL is recognised either way.
std::string describeWriteFailure(const std::exception& failure, void* handle, const std::string& file) {
    const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&failure);
    if (sqlite && sqlite->getErrorCode() == SQLITE_FULL) return noRoomMessage(file);
    // A write refused by the system reaches SQLite as an I/O error; the system's error says why.
    if (sqlite && handle && sqlite->getErrorCode() == SQLITE_IOERR) {
        const int error = sqlite3_system_errno(static_cast<sqlite3*>(handle));
        if (isNoRoomError(error)) return noRoomMessage(file, error);
    }
    return failure.what();
}

std::string databaseDamage(const std::string& path, bool withContent) {
    try {
        SQLite::Database db(path, SQLite::OPEN_READONLY);
        // The argument 1 stops the check at the first problem, which is all the message needs.
        // quick_check leaves out the comparison of indexes with tables and so takes less time.
        SQLite::Statement check(db, withContent ? "PRAGMA integrity_check(1)" : "PRAGMA quick_check(1)");
        if (!check.executeStep()) return "it cannot be checked";
        const std::string verdict = check.getColumn(0).getString();
        return verdict == "ok" ? std::string() : verdict;
    } catch (const std::exception& e) {
        return e.what();
    }
}

} // namespace DictManagement
