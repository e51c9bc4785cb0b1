/*
 * Prepares what the maintenance tests run on: scratch folders with a core living in one, file
 * contents and checksums, gzip files, tar archives and a lowered file size limit. Archives are
 * built in memory, header by header, so a test picks each member's name and type freely. The limit
 * holds for the whole process until its object is destroyed.
 */
#include "velto_core/maintenance/maintenance_helpers.h"

#include <csignal>
#include <cstdio>
#include <cstring>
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

// A file that cannot be opened gives an empty string, just as an empty file does.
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

FileSizeLimit::FileSizeLimit(unsigned long long bytes) {
    // Ignored before the limit drops, because SIGXFSZ ends the process by default; the destructor
    // undoes the two in reverse order.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit lower = m_old;
    // Only the soft limit moves: without privileges it can be raised again up to the unchanged
    // hard limit, which the destructor relies on.
    lower.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &lower);
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
}

std::string tarOf(const std::vector<Member>& members) {
    std::string out;
    for (const auto& m : members) {
        std::string h(512, '\0');
        // Replaces as many bytes as it inserts, so the header stays 512 bytes long and the fixed
        // offsets below hold.
        h.replace(0, std::min<size_t>(m.name.size(), 100), m.name.substr(0, 100));
        std::snprintf(h.data() + 100, 8, "%07o", 0644);
        std::snprintf(h.data() + 108, 8, "%07o", 0);
        std::snprintf(h.data() + 116, 8, "%07o", 0);
        std::snprintf(h.data() + 124, 12, "%011llo", static_cast<unsigned long long>(m.content.size()));
        std::snprintf(h.data() + 136, 12, "%011o", 0);
        h[156] = m.type;
        if (m.type == '2') h.replace(157, 10, "/etc/passw");
        h.replace(257, 6, std::string("ustar\0", 6));
        h.replace(263, 2, "00");
        // The sum counts its own field as eight spaces; six octal digits and a NUL then overwrite
        // seven, leaving the last space.
        std::memset(h.data() + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : h) sum += c;
        std::snprintf(h.data() + 148, 8, "%06o", sum);
        out += h;
        out += m.content;
        // Fills the last block: 5 bytes of content get 507 zeros, while the outer modulo makes it
        // 0 for empty content or exactly 512 bytes.
        out.append((512 - m.content.size() % 512) % 512, '\0');
    }
    out.append(1024, '\0');
    return out;
}


} // namespace TestMaintenance
