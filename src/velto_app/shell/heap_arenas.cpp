#include "velto_app/shell/heap_arenas.h"

#include <cstdlib>
#include <cstring>

#include <malloc.h>

namespace HeapArenas {

void cap() {
    if (std::getenv("MALLOC_ARENA_MAX") != nullptr) return;
    if (const char* tunables = std::getenv("GLIBC_TUNABLES"); tunables != nullptr && std::strstr(tunables, "arena_max"))
        return;
    mallopt(M_ARENA_MAX, kMaxArenas);
}

} // namespace HeapArenas
