#include "velto_core/maintenance/maintenance_helpers.h"

#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

#include <openssl/evp.h>
#include <zlib.h>

#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_core/velto_core.h"

namespace TestMaintenance {

namespace {

struct TempDirs {
    std::vector<std::filesystem::path> dirs;
    ~TempDirs() {
        std::error_code ec;
        for (const auto& d : dirs) std::filesystem::remove_all(d, ec);
    }
};
TempDirs g_tempDirs;

} // namespace

std::filesystem::path tempDir(const std::string& tag) {
    static int counter = 0;
    auto dir = std::filesystem::temp_directory_path() /
               ("velto-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    g_tempDirs.dirs.push_back(dir);
    return dir;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string sha256Of(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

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
