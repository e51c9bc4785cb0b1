#pragma once
// The user's own database ("userdict.db3"): one connection per caller, tables made on open.
#include <memory>
#include <string>

#include <SQLiteCpp/Database.h>

namespace Notes {

// Opens (creating when needed) the user database at `path`, or at the configured user
// database path when `path` is empty, with every notes table in place. Throws on failure.
// The first open of a file in a run checks it: a damaged one is moved aside as
// "<file>.damaged-YYYYMMDD-HHMMSS", an empty one takes its place and the learner is told.
std::unique_ptr<SQLite::Database> openUserDatabase(const std::string& path = {});

// Days since the Unix epoch in UTC for a time in seconds: the grain of the lookup log.
long long dayOf(long long unixSeconds);

} // namespace Notes
