#include "velto_core/maintenance/maintenance_helpers.h"

#include <fstream>
#include <sstream>
#include <vector>

#include <zlib.h>

#include "support/temp_dirs.h"
#include "velto_core/maintenance/transfer.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_core/velto_core.h"

namespace TestMaintenance {

std::filesystem::path tempDir(const std::string& tag) { return TestSupport::tempDir(tag); }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string sha256Of(const std::string& data) { return Update::sha256Hex(data); }

void useFolder(const std::filesystem::path& dir) {
    VeltoCoreConfig config;
    config.settingsFile = (dir / "config.yml").string();
    config.corpusDatabase = (dir / "db" / "corpus.db3").string();
    config.userDatabase = (dir / "db" / "userdict.db3").string();
    config.dataDir = (dir / "data").string();
    config.resourcesDir = (dir / "resources").string();
    config.modelsDir = (dir / "data" / "models").string();
    config.stateDir = (dir / "state").string();
    Settings::setDatabasePathOverrides("", "");
    veltoCoreInit(config);
}

std::string fixture(const std::string& name) { return std::string(VELTO_FIXTURES_DIR) + "/dict/" + name; }

void gzipFile(const std::string& from, const std::string& to) {
    std::string data = readFile(from);
    gzFile gz = gzopen(to.c_str(), "wb");
    gzwrite(gz, data.data(), static_cast<unsigned>(data.size()));
    gzclose(gz);
}

} // namespace TestMaintenance
