#pragma once
// Buffers of a screen's size: 133 MB at 7680x4320. Touched a page of 4 KB at a time, such a
// buffer takes some 32,000 page faults, which cost more than the copy that fills it (most on a
// virtual machine); in pages of 2 MB it takes a few dozen.
#include <cstddef>

namespace Velto::Platform::HugePages {

// Asks for huge pages in the whole 2 MB pages of [data, data + bytes), before anything is
// written there; does nothing for a buffer under a few megabytes or where the system has no
// transparent huge pages.
void advise(void* data, std::size_t bytes);

} // namespace Velto::Platform::HugePages
