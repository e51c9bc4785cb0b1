#include "velto_platform/common/private_files.h"

#include <sys/stat.h>

#include <atomic>

namespace Velto::Platform::PrivateFiles {

namespace {

std::atomic<int> g_userMask{-1};

} // namespace

void keep() {
    const mode_t before = ::umask(077);
    // A second call must not take 077 for the user's own mask.
    int unset = -1;
    g_userMask.compare_exchange_strong(unset, static_cast<int>(before));
}

int userMask() { return g_userMask.load(); }

} // namespace Velto::Platform::PrivateFiles
