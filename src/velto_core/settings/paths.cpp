/*
 * Works out the program's paths from a start-up configuration and database overrides, both held in
 * one mutex-guarded state. Paths are computed anew on each call, so a later configurePaths or
 * override affects the next call but not strings already handed out. Before configurePaths runs,
 * the getters answer with their defaults.
 */
#include "velto_core/settings/paths.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <unistd.h>

#include "velto_core/metrics/metrics.h"
#include "velto_core/velto_core.h"

namespace Settings {
namespace fs = std::filesystem;

namespace {

// mtx guards the three fields after it.
struct PathState {
    std::mutex mtx;
    VeltoCoreConfig config;
    std::string mainOverride;
    std::string userOverride;
};

// Built on first use, so it is ready even when a static initialiser elsewhere asks for a path.
PathState& state() {
    static PathState s;
    return s;
}

std::string programDir() {
    // Runs once and is kept. If the link cannot be read, the working directory of that moment is
    // used, and later directory changes do not alter it.
    static const std::string dir = [] {
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        return ec ? fs::current_path().string() : exe.parent_path().string();
    }();
    return dir;
}

std::string orDefault(const std::string& value, const std::string& fallback) {
    return value.empty() ? fallback : value;
}

// Returns a copy so that no lock is held while a path is put together. Getters call one another,
// and each snapshot locks the mutex again.
VeltoCoreConfig snapshot() {
    auto& s = state();
    std::lock_guard lock(s.mtx);
    return s.config;
}

} // namespace

void configurePaths(const VeltoCoreConfig& config) {
    auto& s = state();
    std::lock_guard lock(s.mtx);
    s.config = config;
}

std::string getAppDir() { return programDir(); }

std::string getSettingsFilePath() {
    return orDefault(snapshot().settingsFile, (fs::path(programDir()) / "config.yml").string());
}

std::string getDataDir() { return orDefault(snapshot().dataDir, programDir()); }

std::string getResourcesDir() { return orDefault(snapshot().resourcesDir, programDir()); }

std::string getModelsDir() { return orDefault(snapshot().modelsDir, (fs::path(getDataDir()) / "models").string()); }

std::string getStateDir() { return orDefault(snapshot().stateDir, (fs::path(programDir()) / "logs").string()); }

std::string getStatePath(const std::string& fileName) { return (fs::path(getStateDir()) / fileName).string(); }

std::string getMainDatabasePath() {
    {
        // This block ends before snapshot() is called: std::mutex is not recursive, and locking it
        // twice in one thread would hang.
        auto& s = state();
        std::lock_guard lock(s.mtx);
        if (!s.mainOverride.empty()) return s.mainOverride;
    }
    return orDefault(snapshot().corpusDatabase, (fs::path(getDataDir()) / "db" / "corpus.db3").string());
}

std::string getUserDatabasePath() {
    {
        auto& s = state();
        std::lock_guard lock(s.mtx);
        if (!s.userOverride.empty()) return s.userOverride;
    }
    return orDefault(snapshot().userDatabase, (fs::path(getDataDir()) / "db" / "userdict.db3").string());
}

// Both values are replaced together. An empty string removes an earlier override, and the getter
// returns to the configured path.
void setDatabasePathOverrides(const std::string& mainDatabase, const std::string& userDatabase) {
    auto& s = state();
    std::lock_guard lock(s.mtx);
    s.mainOverride = mainDatabase;
    s.userOverride = userDatabase;
}

std::string resolveShippedFile(const std::string& relativePath) {
    static Velto::Metrics::Site site{"Settings::resolveShippedFile"};
    Velto::Metrics::ScopedTimer timer{site};
    fs::path rel(relativePath);
    if (rel.is_absolute()) return relativePath;
    std::error_code ec;
    // "models/..." may have been replaced by a model update in the data folder's models folder.
    auto first = rel.begin();
    if (first != rel.end() && *first == "models") {
        fs::path updated = fs::path(getModelsDir());
        // The leading "models" is dropped because getModelsDir() already stands for it. With
        // /data/models, "models/a/b.bin" is looked up as /data/models/a/b.bin; if it is absent
        // there, the path under the resources folder is returned.
        for (auto it = std::next(first); it != rel.end(); ++it) updated /= *it;
        if (fs::exists(updated, ec)) return updated.string();
    }
    // Existence is not checked here, so a missing file shows up when the caller opens it.
    return (fs::path(getResourcesDir()) / rel).string();
}

} // namespace Settings
