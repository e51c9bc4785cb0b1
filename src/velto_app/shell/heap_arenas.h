#pragma once
// The C heap's per-thread arenas. glibc gives threads that allocate at the same time arenas of
// their own (up to eight per core) and keeps each one's freed pages: the recognition's threads
// and the workers left tens of megabytes resident after a capture. A few shared arenas hold
// what they free for each other. Called first thing in main(), before any thread starts.
namespace HeapArenas {

inline constexpr int kMaxArenas = 2;

// Caps the arenas, unless the environment already chose (MALLOC_ARENA_MAX or a glibc tunable).
void cap();

} // namespace HeapArenas
