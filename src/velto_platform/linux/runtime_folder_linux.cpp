#include "velto_platform/linux/runtime_folder_linux.h"

#include <system_error>

#include "velto_platform/common/locations.h"
#include "velto_platform/common/product.h"

namespace Velto::Platform::RuntimeFolder {

std::filesystem::path get() {
    std::filesystem::path folder = Locations::get(LocationRole::Runtime);
    if (folder.empty()) {
        // Before the folder service starts (the single-instance lock comes first), the same
        // rules answer from the facts of the process.
        folder = resolveLocation(LocationRole::Runtime, Locations::processLocationInputs(kProductName));
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
    }
    return folder;
}

} // namespace Velto::Platform::RuntimeFolder
