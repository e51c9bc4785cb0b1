/*
 * Gathers what this process knows about itself, its environment, program folder and user id, into
 * one LocationInputs value.
 */
#include "velto_platform/common/locations.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

#include "velto_platform/common/process.h"

namespace Velto::Platform::Locations {
namespace fs = std::filesystem;

LocationInputs processLocationInputs(const std::string& appName) {
    LocationInputs inputs;
    inputs.appName = appName;
    // An unset variable gives nullopt, one set to nothing an empty string, so the two stay
    // distinct.
    inputs.getenv = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value) return std::nullopt;
        return std::string(value);
    };
    inputs.programFolder = fs::path(Process::selfPath()).parent_path();
    std::error_code ec;
    auto status = fs::status(inputs.programFolder / kBuildTreeMarker, ec);
    // A marker that is absent or cannot be queried gives false without throwing.
    inputs.buildTree = !ec && fs::exists(status);
    // The numeric user id keeps one user's run-time folder in /tmp apart from another's.
    inputs.userTag = std::to_string(::getuid());
    return inputs;
}

} // namespace Velto::Platform::Locations
