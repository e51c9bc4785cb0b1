#pragma once
// The per-user runtime folder (sockets, locks, short-lived files).
#include <filesystem>

namespace Velto::Platform::RuntimeFolder {

// XDG_RUNTIME_DIR when it names an absolute folder, else the temporary folder.
std::filesystem::path get();

} // namespace Velto::Platform::RuntimeFolder
