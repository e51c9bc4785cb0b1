#include "velto_core/settings/settings_manager.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "brisktrace/brisktrace.h"
#include "velto_core/learner_notices.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/settings/input_file.h"
#include "velto_core/settings/paths.h"

namespace Settings {
namespace fs = std::filesystem;

namespace {

std::string timeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
    return text;
}

// "<file>.bad-YYYYMMDD-HHMMSS", with a number added when a copy of that second exists: an
// earlier copy set aside is never written over.
std::string asideName(const std::string& path) {
    const std::string base = path + ".bad-" + timeStamp();
    std::error_code ec;
    std::string name = base;
    for (int n = 2; fs::exists(name, ec) || fs::is_symlink(name, ec); ++n) name = base + "-" + std::to_string(n);
    return name;
}

// Flushes a file's (or a folder's) data to disk.
bool syncToDisk(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Scalars only: a map or sequence where a value is expected counts as absent.
bool scalarText(const YAML::Node& node, std::string& out) {
    if (!node || !node.IsScalar()) return false;
    out = node.Scalar();
    return true;
}

} // namespace

std::vector<std::string> splitKey(const std::string& key) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : key) {
        if (c == '.') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

namespace {

std::string emitted(const YAML::Node& root) {
    YAML::Emitter out;
    out << root;
    return std::string(out.c_str()) + "\n";
}

// A settings file is a few kilobytes; one far larger is damaged or not ours, and parsing it
// would hold up the start for a minute.
constexpr std::uintmax_t kMaxSettingsBytes = 4u << 20;

// Why the file cannot be taken as settings ("" when it can); a missing file can.
std::string tooLarge(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size <= kMaxSettingsBytes) return {};
    return "it is too large (" + std::to_string(size >> 20) + " MB; a settings file holds at most " +
           std::to_string(kMaxSettingsBytes >> 20) + " MB)";
}

// The file's settings map; throws when it is too large or not a map. An empty file is an
// empty map.
YAML::Node parseFile(const std::string& path) {
    if (std::string why = tooLarge(path); !why.empty()) throw std::runtime_error(why);
    YAML::Node loaded = YAML::Load(InputFile::read(path, kMaxSettingsBytes));
    if (loaded.IsNull()) return YAML::Node(YAML::NodeType::Map);
    if (!loaded.IsMap()) throw YAML::Exception(YAML::Mark::null_mark(), "the top level is not a map");
    return loaded;
}

void setIn(YAML::Node root, const std::vector<std::string>& parts, const std::string& value) {
    YAML::Node node;
    node.reset(root);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (!node[parts[i]].IsMap()) node[parts[i]] = YAML::Node(YAML::NodeType::Map);
        YAML::Node child = node[parts[i]];
        node.reset(child);
    }
    node[parts.back()] = value;
}

void removeIn(YAML::Node root, const std::vector<std::string>& parts) {
    YAML::Node node;
    node.reset(root);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const YAML::Node& constNode = node;
        if (!node.IsMap() || !constNode[parts[i]]) return;
        YAML::Node child = node[parts[i]];
        node.reset(child);
    }
    if (node.IsMap()) node.remove(parts.back());
}

// Holds an exclusive lock on the settings file's folder while a save reads, merges and
// replaces the file, so that saves of several programs follow one another.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder) {
        m_fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) return;
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

} // namespace

SettingsManager& SettingsManager::get() {
    static SettingsManager instance;
    return instance;
}

bool SettingsManager::load(const std::string& path) {
    static Velto::Metrics::Site site{"SettingsManager::load"};
    Velto::Metrics::ScopedTimer timer{site};
    std::lock_guard lock(m_mtx);
    m_path = path;
    m_root = YAML::Node(YAML::NodeType::Map);
    m_changes.clear();
    m_loadProblem.clear();
    std::error_code ec;
    if (!fs::exists(path, ec)) return true;
    if (!fs::is_regular_file(path, ec)) {
        // A FIFO or a device in the file's place is nothing to set aside or to save over.
        m_loadProblem = path + " is not a regular file; starting on defaults, it is left as it is";
        BT_ERROR("Settings: {}\n", m_loadProblem);
        m_path.clear();
        return false;
    }
    try {
        m_root = parseFile(path);
        return true;
    } catch (const std::exception& e) {
        std::string aside = asideName(path);
        fs::rename(path, aside, ec);
        if (ec)
            m_loadProblem = path + " is damaged (" + e.what() + ") and could not be moved aside: " + ec.message() +
                            "; starting on defaults, the file is left as it is";
        else
            m_loadProblem = path + " is damaged (" + e.what() + "); moved it to " + aside + " and starting on defaults";
        BT_ERROR("Settings: {}\n", m_loadProblem);
        // Without the rename a later save would overwrite the damaged file; keep the path
        // only when the file was moved out of the way.
        if (ec) m_path.clear();
        return false;
    }
}

std::string SettingsManager::loadProblem() const {
    std::lock_guard lock(m_mtx);
    return m_loadProblem;
}

bool SettingsManager::reloadFromFile(const std::string& path, bool createIfMissing) {
    static Velto::Metrics::Site site{"SettingsManager::reloadFromFile"};
    Velto::Metrics::ScopedTimer timer{site};
    std::error_code ec;
    YAML::Node loaded(YAML::NodeType::Map);
    if (!fs::is_regular_file(path, ec)) {
        if (!createIfMissing) return false;
    } else {
        try {
            loaded = parseFile(path);
        } catch (const std::exception& e) {
            BT_ERROR("Settings: {} cannot be read: {}\n", path, e.what());
            return false;
        }
    }
    std::lock_guard lock(m_mtx);
    m_path = path;
    m_root = loaded;
    m_changes.clear();
    return true;
}

// yaml-cpp nodes are handles: "a = b" would copy b's value into a's place in the tree, so
// walking uses reset(), and lookups go through const nodes, which never insert.
YAML::Node SettingsManager::find(const std::string& key) const {
    YAML::Node node;
    node.reset(m_root);
    for (const auto& part : splitKey(key)) {
        if (!node.IsMap()) return YAML::Node();
        const YAML::Node& constNode = node;
        YAML::Node next = constNode[part];
        if (!next) return YAML::Node();
        node.reset(next);
    }
    return node;
}

bool SettingsManager::has(const std::string& key) const {
    std::lock_guard lock(m_mtx);
    std::string text;
    return scalarText(find(key), text);
}

std::string SettingsManager::getString(const std::string& key, const std::string& def) const {
    std::lock_guard lock(m_mtx);
    std::string text;
    return scalarText(find(key), text) ? text : def;
}

bool SettingsManager::getBool(const std::string& key, bool def) const {
    std::lock_guard lock(m_mtx);
    std::string text;
    if (!scalarText(find(key), text)) return def;
    if (text == "true" || text == "yes" || text == "on" || text == "1" || text == "True") return true;
    if (text == "false" || text == "no" || text == "off" || text == "0" || text == "False") return false;
    return def;
}

int SettingsManager::getInt(const std::string& key, int def) const {
    std::lock_guard lock(m_mtx);
    std::string text;
    if (!scalarText(find(key), text)) return def;
    int value = 0;
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    return (err == std::errc() && end == text.data() + text.size()) ? value : def;
}

int SettingsManager::getIntInRange(const std::string& key, int def, int lo, int hi) const {
    const int value = getInt(key, def);
    const int kept = std::clamp(value, lo, std::max(lo, hi));
    if (kept != value) {
        const std::string seen = key + "=" + std::to_string(value);
        std::lock_guard lock(m_mtx);
        if (std::find(m_clampLogged.begin(), m_clampLogged.end(), seen) == m_clampLogged.end()) {
            m_clampLogged.push_back(seen);
            BT_WARN("Settings: {} = {} is outside {}..{}; using {}\n", key, value, lo, std::max(lo, hi), kept);
        }
    }
    return kept;
}

float SettingsManager::getFloat(const std::string& key, float def) const {
    std::lock_guard lock(m_mtx);
    std::string text;
    if (!scalarText(find(key), text)) return def;
    try {
        size_t used = 0;
        float value = std::stof(text, &used);
        return used == text.size() ? value : def;
    } catch (const std::exception&) {
        return def;
    }
}

void SettingsManager::assign(const std::string& key, const std::string& value) {
    auto parts = splitKey(key);
    if (parts.empty()) return;
    std::lock_guard lock(m_mtx);
    setIn(m_root, parts, value);
    m_changes.push_back({parts, value});
}

void SettingsManager::setString(const std::string& key, const std::string& value) { assign(key, value); }
void SettingsManager::setBool(const std::string& key, bool value) { assign(key, value ? "true" : "false"); }
void SettingsManager::setInt(const std::string& key, int value) { assign(key, std::to_string(value)); }
void SettingsManager::setFloat(const std::string& key, float value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    assign(key, out.str());
}

void SettingsManager::remove(const std::string& key) {
    auto parts = splitKey(key);
    if (parts.empty()) return;
    std::lock_guard lock(m_mtx);
    removeIn(m_root, parts);
    m_changes.push_back({parts, std::nullopt});
}

std::string SettingsManager::dump() const {
    std::lock_guard lock(m_mtx);
    YAML::Emitter out;
    out << m_root;
    return out.c_str();
}

bool SettingsManager::save() {
    static Velto::Metrics::Site site{"SettingsManager::save"};
    Velto::Metrics::ScopedTimer timer{site};
    static std::atomic<unsigned> s_counter{0};
    // One writer at a time in this program; the folder lock below orders the programs.
    std::lock_guard saveLock(m_saveMtx);
    std::string path;
    std::vector<Change> changes;
    YAML::Node mine;
    {
        std::lock_guard lock(m_mtx);
        path = m_path;
        changes = m_changes;
        mine = YAML::Clone(m_root);
    }
    if (path.empty()) {
        BT_WARN("Settings: not saved, no settings file is open\n");
        return false;
    }
    std::error_code ec;
    fs::path target(path);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    FolderLock folderLock(target.parent_path());
    // Only the keys this program changed are written, into the file as it is now: keys
    // another program or the user wrote since it was read are kept.
    YAML::Node merged = mine;
    std::string current;
    if (fs::is_regular_file(path, ec)) {
        try {
            merged = parseFile(path);
            current = emitted(merged);
            for (const auto& change : changes) {
                if (change.value) setIn(merged, change.parts, *change.value);
                else removeIn(merged, change.parts);
            }
        } catch (const std::exception& e) {
            // The learner may be half-way through editing it: their lines are kept aside,
            // never written over; without that the save does not happen.
            const std::string aside = asideName(path);
            fs::rename(path, aside, ec);
            if (ec) {
                BT_ERROR("Settings: {} cannot be read ({}) nor moved aside ({}); not saved\n", path, e.what(),
                         ec.message());
                return false;
            }
            const std::string detail = path + " could not be read (" + e.what() + "); it was moved to " + aside;
            BT_ERROR("Settings: {}; writing this program's settings whole\n", detail);
            LearnerNotices::post({"settings_set_aside", detail,
                                  "The settings file could not be read when saving: " + detail +
                                      ". Your own lines are in that file."});
            merged = mine;
        }
    }
    const std::string text = emitted(merged);
    if (text != current) {
        const std::string temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter++);
        {
            std::ofstream file(temp, std::ios::binary | std::ios::trunc);
            file << text;
            file.flush();
            if (!file) {
                const int error = errno;   // kept for the caller: a full disk is told apart
                BT_ERROR("Settings: cannot write {}\n", temp);
                fs::remove(temp, ec);
                errno = error;
                return false;
            }
        }
        // On disk before the rename makes it count: a crash after it never leaves an empty file.
        if (!syncToDisk(temp)) {
            const int error = errno;
            BT_ERROR("Settings: cannot write {} to disk: {}\n", temp, std::strerror(error));
            fs::remove(temp, ec);
            errno = error;
            return false;
        }
        fs::rename(temp, target, ec);
        if (!ec) syncToDisk(target.parent_path().empty() ? "." : target.parent_path().string());
        if (ec) {
            BT_ERROR("Settings: cannot replace {}: {}\n", path, ec.message());
            fs::remove(temp, ec);
            return false;
        }
    }
    // The store now shows the file, with the changes made while it was written on top.
    std::lock_guard lock(m_mtx);
    if (m_path == path) {
        m_changes.erase(m_changes.begin(), m_changes.begin() + static_cast<std::ptrdiff_t>(std::min(changes.size(), m_changes.size())));
        m_root = merged;
        for (const auto& change : m_changes) {
            if (change.value) setIn(m_root, change.parts, *change.value);
            else removeIn(m_root, change.parts);
        }
    }
    return true;
}

std::string SettingsManager::getAppDir() const {
    std::string path;
    {
        std::lock_guard lock(m_mtx);
        path = m_path;
    }
    if (path.empty()) return Settings::getAppDir();
    return fs::path(path).parent_path().string();
}

} // namespace Settings
