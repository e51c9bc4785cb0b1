#include "velto_platform/common/huge_pages.h"

#include <cstdint>

#include <sys/mman.h>

namespace Velto::Platform::HugePages {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// Below this the faults saved are too few to matter.
constexpr std::size_t kWorthIt = std::size_t{8} << 20;

} // namespace

void advise(void* data, std::size_t bytes) {
    if (data == nullptr || bytes < kWorthIt) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    if (last <= first) return;
    // Only advice: where it is refused the buffer is touched in small pages, as without it.
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace Velto::Platform::HugePages
