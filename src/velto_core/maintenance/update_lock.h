#pragma once
// An exclusive hold on the main database while it is rebuilt, fetched or replaced, shared by
// every thread and every program of this user: a lock file beside the database, locked with
// flock. The system drops the lock when the holder ends, however it ends.
#include <string>

namespace DictManagement {

class UpdateLock {
public:
    // Tries once and never waits; held() tells whether it was taken.
    explicit UpdateLock(const std::string& databasePath);
    ~UpdateLock();
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;

    bool held() const { return m_fd >= 0; }
    // Why it is not held: another holder, or the lock file cannot be opened.
    const std::string& problem() const { return m_problem; }

private:
    int m_fd = -1;
    std::string m_problem;
};

// The lock file of a database: corpus.db3 -> corpus.db3.lock.
std::string updateLockPath(const std::string& databasePath);

inline constexpr const char* kUpdateRunning = "another update of the dictionaries is running";

} // namespace DictManagement
