#pragma once
// The per-user runtime folder (lock, command socket, short-lived files).
#include <filesystem>

namespace Velto::Platform::RuntimeFolder {

// The folder of the Runtime role, also before the folder service has started; created.
std::filesystem::path get();

} // namespace Velto::Platform::RuntimeFolder
