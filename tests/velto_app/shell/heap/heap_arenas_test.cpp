// The heap's bounds as the program sets them: the buffers of a page, freed, are there for the
// next capture without faulting their pages in again; a whole screen's picture goes back to the
// system each time instead of staying in the heap. A program of its own: the bounds are the
// process's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

#include "velto_app/shell/heap_arenas.h"

namespace {

long faultsSoFar() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Fills and frees `count` blocks of `bytes` one after the other: the pages the last one faulted in.
long faultsOfTheLast(int count, std::size_t bytes) {
    long faulted = 0;
    for (int i = 0; i < count; ++i) {
        const long before = faultsSoFar();
        char* block = static_cast<char*>(std::malloc(bytes));
        std::memset(block, i + 1, bytes);
        faulted = faultsSoFar() - before;
        std::free(block);
    }
    return faulted;
}

// AddressSanitizer's allocator keeps blocks its own way: the system allocator's bounds say
// nothing of it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSystemAllocator = false;
#else
constexpr bool kSystemAllocator = true;
#endif

TEST(HeapArenas, APagesBuffersStayForTheNextCaptureAScreensPictureGoesBack) {
    if (!kSystemAllocator) GTEST_SKIP() << "the sanitizer's allocator, not the system's";
    // Whatever this test's environment chose, the program's own bounds are what is tested.
    for (const char* name : {"MALLOC_MMAP_THRESHOLD_", "MALLOC_TRIM_THRESHOLD_", "GLIBC_TUNABLES"}) unsetenv(name);
    HeapArenas::keepCaptureSizes();
    // Three lines' picture (1420 x 244) is some 250 pages: the second takes the first one's.
    const std::size_t page = std::size_t{1420} * 244 * 3;
    EXPECT_LT(faultsOfTheLast(2, page), 16);
    // A full HD screen's picture is some 2,000 pages: every one is fetched fresh. (Left to
    // glibc, the third would find the second's pages held in the heap.)
    const std::size_t screen = std::size_t{1920} * 1080 * 4;
    EXPECT_GT(faultsOfTheLast(3, screen), static_cast<long>(screen / 4096 / 2));
}

} // namespace
