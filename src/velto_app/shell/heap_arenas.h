#pragma once
// The C heap's arenas and what it keeps. glibc gives threads that allocate at the same time
// arenas of their own (up to eight per core) and keeps each one's freed pages: the recognition's
// threads and the workers left tens of megabytes resident after a capture. A few shared arenas
// hold what they free for each other. Called first thing in main(), before any thread starts.
namespace HeapArenas {

inline constexpr int kMaxArenas = 2;
// Blocks of this size or more (a whole screen's pixels) are mapped on their own and go back to
// the system when freed. Smaller ones (a page's picture, its ink maps, the lines' scratch) stay
// in the heap for the next capture: fetched fresh, their pages fault in again, some 600 for three
// lines. Fixed: left to itself, glibc raises the bound to the largest block freed, and a screen's
// picture then stays in the heap after every capture.
inline constexpr int kOwnMappingBytes = 4 << 20;
// Free memory at the heap's top beyond this goes back to the system at once.
inline constexpr int kKeptTopBytes = 8 << 20;

// Caps the arenas, unless the environment already chose (MALLOC_ARENA_MAX or a glibc tunable).
void cap();
// Sets the two bounds above, unless the environment already chose either.
void keepCaptureSizes();

} // namespace HeapArenas
