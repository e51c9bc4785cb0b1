/*
 * Keeps one set of facts about the running program and works out a role's folder from it at each
 * request. init or initFrom must come first; until then get answers an empty path and
 * keepsFilesApart answers false. The service also remembers which files a migration left behind,
 * so that readable and coreFolders point at the old folder for those. One mutex guards all of this
 * state, and the public functions take it themselves.
 */
#include "velto_platform/common/locations.h"

#include <mutex>
#include <system_error>

#include "velto_platform/common/install.h"

namespace Velto::Platform::Locations {
namespace fs = std::filesystem;

namespace {

std::mutex g_mutex;
LocationInputs g_inputs;
bool g_ready = false;
std::vector<fs::path> g_pending;
fs::path g_pendingFrom;

// The caller must hold g_mutex. Both sides are compared in normal form, as setPending stores it,
// so "db/./corpus.db3" matches a listed "db/corpus.db3".
bool isPendingLocked(const fs::path& relative) {
    fs::path normal = relative.lexically_normal();
    for (const auto& p : g_pending)
        if (p == normal) return true;
    return false;
}

} // namespace

void init(const std::string& appName) {
    std::lock_guard lock(g_mutex);
    g_inputs = processLocationInputs(appName);
    g_ready = true;
}

void initFrom(const LocationInputs& inputs) {
    std::lock_guard lock(g_mutex);
    g_inputs = inputs;
    g_ready = true;
}

fs::path get(LocationRole role) {
    std::lock_guard lock(g_mutex);
    if (!g_ready) return {};
    fs::path path = resolveLocation(role, g_inputs);
    // The runtime folder is made (and checked to be ours) by the one who uses it.
    if (role != LocationRole::Resources && role != LocationRole::Runtime) {
        std::error_code ec;
        fs::create_directories(path, ec); // a failure shows when the caller writes
    }
    return path;
}

bool keepsFilesApart() {
    std::lock_guard lock(g_mutex);
    return g_ready && Velto::Platform::keepsFilesApart(g_inputs);
}

fs::path readable(const fs::path& relative) {
    {
        // This lock has to end with its block: get takes the same mutex, which is not recursive,
        // and would deadlock.
        std::lock_guard lock(g_mutex);
        if (isPendingLocked(relative)) return g_pendingFrom / relative;
    }
    fs::path inData = get(LocationRole::Data) / relative;
    std::error_code ec;
    if (fs::exists(inData, ec)) return inData;
    // The last resort is not checked for existence, so a file found nowhere still yields a path
    // under Resources.
    return get(LocationRole::Resources) / relative;
}

void setPending(const fs::path& from, const std::vector<fs::path>& files) {
    std::lock_guard lock(g_mutex);
    g_pendingFrom = from;
    g_pending.clear();
    for (const auto& f : files) g_pending.push_back(f.lexically_normal());
}

CoreFolders coreFolders() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_ready || !Velto::Platform::keepsFilesApart(g_inputs)) return {};
    }
    fs::path data = get(LocationRole::Data);
    fs::path config = get(LocationRole::Config);
    fs::path resources = get(LocationRole::Resources);
    fs::path state = get(LocationRole::State);
    CoreFolders folders;
    folders.settingsFile = (config / "config.yml").string();
    folders.dataFolder = data.string();
    folders.resourcesFolder = resources.string();
    folders.modelsFolder = (data / "models").string();
    folders.stateFolder = state.string();

    // Locked again only now, after the last get. The two database fields stay empty unless their
    // files are still pending.
    std::lock_guard lock(g_mutex);
    if (isPendingLocked("config.yml")) folders.settingsFile = (g_pendingFrom / "config.yml").string();
    if (isPendingLocked("db/corpus.db3")) folders.corpusDatabase = (g_pendingFrom / "db" / "corpus.db3").string();
    if (isPendingLocked("db/userdict.db3"))
        folders.userDatabase = (g_pendingFrom / "db" / "userdict.db3").string();
    return folders;
}

std::vector<std::string> describe() {
    std::lock_guard lock(g_mutex);
    if (!g_ready) return {"locations: not set up"};
    std::vector<std::string> lines;
    lines.push_back(std::string("install: ") + Install::name(Install::mode()));
    lines.push_back(std::string("can approve elevation: ") + (Install::canApprove() ? "yes" : "no"));
    const std::pair<LocationRole, const char*> listed[] = {
        {LocationRole::Resources, "resources"}, {LocationRole::Config, "config"},
        {LocationRole::Data, "data"},           {LocationRole::State, "state"},
        {LocationRole::Cache, "cache"},         {LocationRole::CrashDumps, "crash dumps"},
    };
    // Asks resolveLocation directly: get would lock the held mutex again, and would create folders
    // merely to report them.
    for (const auto& [role, label] : listed)
        lines.push_back(std::string("location ") + label + ": " + resolveLocation(role, g_inputs).string());
    return lines;
}

} // namespace Velto::Platform::Locations
