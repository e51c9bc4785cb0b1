#include "velto_core/importers/bad_lines.h"

#include <utility>

namespace Import::BadLines {
namespace {

// Per thread: each import runs on the thread that asked for it.
thread_local Tally t_tally;

} // namespace

void note(const std::string& source, std::size_t count) {
    if (count == 0) return;
    if (t_tally.count == 0) t_tally.firstSource = source;
    t_tally.count += count;
}

Tally take() { return std::exchange(t_tally, Tally{}); }

} // namespace Import::BadLines
