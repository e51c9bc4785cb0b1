#include "velto_platform/linux/runtime_folder_linux.h"

#include <cstdlib>

namespace Velto::Platform::RuntimeFolder {

std::filesystem::path get() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return runtime;
    return std::filesystem::temp_directory_path();
}

} // namespace Velto::Platform::RuntimeFolder
