#pragma once
// The lines of a dictionary's sources that an import could not read. Importers skip such
// lines and count them here; the update refuses a source with more than a handful of them
// (real dictionary files have none), so random bytes inside a file never replace good data.
#include <cstddef>
#include <string>

namespace Import::BadLines {

// More unreadable lines than this across one dictionary's sources mean they are damaged.
inline constexpr std::size_t kLimit = 10;

struct Tally {
    std::size_t count = 0;
    std::string firstSource; // the first file that had any
};

// Adds count unreadable lines of source to this thread's tally.
void note(const std::string& source, std::size_t count);
// This thread's tally since the last take; counting starts afresh.
Tally take();

} // namespace Import::BadLines
