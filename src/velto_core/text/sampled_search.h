#pragma once
// Finding a key in a long sorted list that lives in a mapped file. A plain binary search's
// first steps land on pages all over the list, and every page of a mapped file it touches
// stays resident, with its neighbours (the kernel maps up to 64 kB around each fault): a few
// hundred lookups made most of a 20 MB index resident. Every kStride-th key is kept in
// memory instead, and a lookup reads the file only within the stretch its key falls in.
#include <algorithm>
#include <cstddef>

namespace SampledSearch {

// Samples are list elements 0, kStride, 2 * kStride, ...
constexpr std::size_t kStride = 64;

// The elements [first, last) to search for the first one not less than a key: the answer
// lies in [first, last]. `below(s)` says whether sample s is less than the key. Without
// samples (an empty list) the whole list is the stretch.
struct Stretch {
    std::size_t first = 0;
    std::size_t last = 0;
};

template <class Below>
Stretch stretchOf(std::size_t samples, std::size_t count, Below below) {
    if (samples == 0) return {0, count};
    std::size_t lo = 0, hi = samples;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (below(mid)) lo = mid + 1;
        else hi = mid;
    }
    // Samples [0, lo) are less than the key, sample lo (if any) is not.
    return {lo == 0 ? 0 : (lo - 1) * kStride + 1, std::min(count, lo * kStride)};
}

// How many samples a list of `count` elements has.
constexpr std::size_t samplesOf(std::size_t count) { return (count + kStride - 1) / kStride; }

} // namespace SampledSearch
