#include "velto_core/maintenance/update_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace DictManagement {

std::string updateLockPath(const std::string& databasePath) { return databasePath + ".lock"; }

UpdateLock::UpdateLock(const std::string& databasePath) {
    const std::string path = updateLockPath(databasePath);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_problem = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    // Each open file gets a lock of its own, so a second holder in this very program is
    // refused just as one in another program is.
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        m_problem = errno == EWOULDBLOCK ? kUpdateRunning : "cannot lock " + path + ": " + std::strerror(errno);
        ::close(fd);
        return;
    }
    m_fd = fd;
}

UpdateLock::~UpdateLock() {
    if (m_fd >= 0) ::close(m_fd);
}

} // namespace DictManagement
