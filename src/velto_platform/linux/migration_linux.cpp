#include "velto_platform/common/migration.h"

namespace Velto::Platform::Migration {

// Earlier versions for this desktop kept no record of where they were installed, so there is
// no old installation folder to find and no old copy to tell about.
std::filesystem::path legacyDir(const std::string& /*appName*/) { return {}; }

bool takeOldCopyNotice(const std::string& /*appName*/) { return false; }

} // namespace Velto::Platform::Migration
