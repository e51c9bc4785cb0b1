/*
 * Gives each thread its own splitting counters, so updating them needs no lock.
 */
#include "velto_core/text/split_work.h"

namespace SplitWork {
namespace {

thread_local Counts g_counts;

} // namespace

Counts& thisThread() { return g_counts; }

} // namespace SplitWork
