#pragma once
// Writing the main database's files safely: a copy whose failure names a full disk as such,
// syncing a file and its folder to disk before a rename makes it count, and telling a full
// disk apart from other write failures (of the system or of SQLite).
#include <exception>
#include <string>

namespace DictManagement {

// True for the errors of a write that found no room: no space left, over the quota, or over
// the file size limit.
bool isNoRoomError(int error);
// "not enough disk space in <folder> to write <file>"; for EFBIG, that the file would grow
// past the file size limit the program runs under (ulimit -f), which no freed space helps.
std::string noRoomMessage(const std::string& file, int error = 0);
// Copies from into to (replacing it); "" on success, else what went wrong, a full disk named
// as such. A failed copy is removed.
std::string copyWholeFile(const std::string& from, const std::string& to);
// Flushes the file's data, then its folder's entry, to disk; false when either fails.
bool syncFile(const std::string& path);
bool syncFolderOf(const std::string& path);
// What an SQLite failure means for the user: a full disk named as such, otherwise the
// library's own message. handle is the connection that failed (sqlite3*), or null.
std::string describeWriteFailure(const std::exception& failure, void* handle, const std::string& file);
// Why the SQLite database at path cannot be used as it stands ("" when it can): cut off,
// overwritten, or no database at all. Reads the whole file once. withContent also compares
// every index with its table, which finds a changed value, not only broken structure.
std::string databaseDamage(const std::string& path, bool withContent = false);

} // namespace DictManagement
