#pragma once
// Where the single-instance lock and its command socket live on Linux.
#include <filesystem>
#include <string>

namespace Velto::Platform::Instance::Linux {

std::filesystem::path lockPath(const std::string& name);          // runtime folder, "<name>Running"
std::filesystem::path globalLockPath(const std::string& name);    // system-wide, "<name>Running"
std::filesystem::path socketPath(const std::string& name);        // runtime folder, "<name>.socket"

// The commands the channel carries.
bool knownCommand(const std::string& command);

} // namespace Velto::Platform::Instance::Linux
