/*
 * Sets glibc's malloc limits through mallopt, each group only when the environment has not set it
 * already.
 */
#include "velto_app/shell/heap_arenas.h"

#include <cstdlib>
#include <cstring>

#include <malloc.h>

namespace HeapArenas {

namespace {

// Whether the environment sets `variable` or the glibc tunable named `tunable`.
bool chosenByEnvironment(const char* variable, const char* tunable) {
    if (std::getenv(variable) != nullptr) return true;
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables != nullptr && std::strstr(tunables, tunable) != nullptr;
}

} // namespace

void cap() {
    if (chosenByEnvironment("MALLOC_ARENA_MAX", "arena_max")) return;
    mallopt(M_ARENA_MAX, kMaxArenas);
}

void keepCaptureSizes() {
    // The two bounds go together: if the environment sets just one of them, neither is changed
    // here.
    if (chosenByEnvironment("MALLOC_MMAP_THRESHOLD_", "mmap_threshold") ||
        chosenByEnvironment("MALLOC_TRIM_THRESHOLD_", "trim_threshold"))
        return;
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptTopBytes);
}

} // namespace HeapArenas
