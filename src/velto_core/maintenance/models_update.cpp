#include "velto_core/maintenance/models_update.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "brisktrace/brisktrace.h"
#include "velto_core/maintenance/manifest_address.h"
#include "velto_core/maintenance/peer_json.h"
#include "velto_core/maintenance/transfer.h"
#include "velto_core/maintenance/update_lock.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/settings/paths.h"
#include "velto_core/text/printable_text.h"

namespace Update {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxModelFileBytes = std::uint64_t{512} << 20;
// A set is a handful of files; a manifest naming many more is not one of ours.
constexpr std::size_t kMaxManifestFiles = 64;

struct ModelFile {
    std::string name;
    std::string url;
    std::string sha256;
};

// A manifest's file name stays inside the model folder: a relative path without "..".
bool insideFolder(const std::string& name) {
    if (name.empty()) return false;
    fs::path p(name);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    for (const auto& part : p)
        if (part == ".." || part == ".") return false;
    return name.find('\\') == std::string::npos;
}

// The text under key, or why there is none; a value of any other type is named as such.
std::string textOf(const nlohmann::json& object, const char* key, const std::string& where, std::string& out) {
    const auto it = object.find(key);
    if (it == object.end()) return where + " has no \"" + key + "\"";
    if (!it->is_string()) return where + "'s \"" + key + "\" is " + it->type_name() + ", not text";
    out = it->get<std::string>();
    if (out.empty()) return where + "'s \"" + key + "\" is empty";
    return {};
}

// Reads and checks the whole manifest before anything is fetched; empty when it is sound.
std::string readManifest(const std::string& manifestUrl, const nlohmann::json& manifest, std::string& version,
                         std::vector<ModelFile>& files) {
    if (!manifest.is_object()) return std::string("the manifest is ") + manifest.type_name() + ", not an object";
    if (std::string bad = textOf(manifest, "version", "the manifest", version); !bad.empty()) return bad;
    const auto list = manifest.find("files");
    if (list == manifest.end() || !list->is_array() || list->empty())
        return "the manifest's \"files\" is not a list of files";
    if (list->size() > kMaxManifestFiles)
        return "the manifest lists " + std::to_string(list->size()) + " files; a model set has at most " +
               std::to_string(kMaxManifestFiles);
    std::unordered_set<std::string> names;
    for (const auto& entry : *list) {
        const std::string where = "file entry " + std::to_string(files.size() + 1);
        if (!entry.is_object()) return where + " is " + entry.type_name() + ", not an object";
        ModelFile f;
        for (auto [key, out] : {std::pair{"name", &f.name}, {"url", &f.url}})
            if (std::string bad = textOf(entry, key, where, *out); !bad.empty()) return bad;
        if (!insideFolder(f.name)) return "the manifest entry \"" + ::Text::printable(f.name) + "\" is refused (unsafe name)";
        const auto sha = entry.find("sha256");
        if (sha == entry.end() || !sha->is_string() || sha->get<std::string>().size() != 64)
            return "the manifest entry \"" + ::Text::printable(f.name) + "\" has no SHA-256 checksum";
        f.sha256 = sha->get<std::string>();
        f.url = resolveUrl(manifestUrl, f.url);
        if (!manifestMayName(manifestUrl, f.url))
            return "the manifest entry \"" + ::Text::printable(f.name) + "\" names an address that is not allowed: " + ::Text::printable(f.url);
        if (!names.insert(f.name).second) return "the manifest names \"" + ::Text::printable(f.name) + "\" twice";
        files.push_back(std::move(f));
    }
    for (const std::string& needed : modelSetFiles()) {
        if (names.count(needed) == 0) return "the manifest's set lacks " + needed + "; a model set is installed only whole";
    }
    return {};
}

void syncPath(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The staged folder takes the model folder's place. Both names are swapped in one step where the
// file system allows it; otherwise the working folder is moved aside and put back on failure.
// The folder set aside (or the staged one, on failure) is what `staged` names afterwards.
std::string swapIn(const fs::path& staged, const fs::path& folder) {
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        if (::rename(staged.c_str(), folder.c_str()) != 0) return std::strerror(errno);
        return {};
    }
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0) return {};
    const fs::path previous = folder.string() + ".previous";
    fs::remove_all(previous, ec);
    if (::rename(folder.c_str(), previous.c_str()) != 0) return std::strerror(errno);
    if (::rename(staged.c_str(), folder.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::rename(previous.c_str(), folder.c_str());
        return why;
    }
    ::rename(previous.c_str(), staged.c_str());
    return {};
}

} // namespace

const std::vector<std::string>& modelSetFiles() {
    static const std::vector<std::string> files = {"det.onnx", "rec.onnx", "japan_dict.txt"};
    return files;
}

const std::vector<std::string>& companionFiles() {
    static const std::vector<std::string> files = {"zh_rec.onnx", "zh_dict.txt"};
    return files;
}

std::string installedModelVersion(const std::string& folder) {
    std::ifstream in(fs::path(folder) / "models_version.txt");
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\n')) line.pop_back();
    return line;
}

int updateModels(const std::string& manifestUrl, const std::string& folder, std::string& message) {
    VELTO_TIMED_SCOPE();
    // The same lock as the dictionaries' updates: two runs would share the folder the set is
    // gathered in, and each would find the other's files damaged.
    const std::string database = Settings::getMainDatabasePath();
    std::error_code made;
    fs::create_directories(fs::path(database).parent_path(), made);
    const DictManagement::UpdateLock lock(database);
    if (!lock.held()) {
        const std::string& why = lock.problem();
        message = "Model update failed: " + (why == DictManagement::kUpdateRunning ? std::string(kAnotherUpdateRunning) : why) + ".";
        BT_WARN("Update: {}\n", message);
        return -5;
    }
    std::string text;
    if (std::string err = fetchText(manifestUrl, text); !err.empty()) {
        message = "Model update failed: " + err;
        return -1;
    }
    std::string unreadable;
    const nlohmann::json manifest = PeerJson::parse(text, &unreadable);
    if (manifest.is_discarded()) {
        message = "Model update failed: the manifest is " + unreadable + ".";
        return -1;
    }
    std::string version;
    std::vector<ModelFile> files;
    if (std::string bad = readManifest(manifestUrl, manifest, version, files); !bad.empty()) {
        message = "Model update failed: " + bad + ".";
        return -2;
    }
    if (installedModelVersion(folder) == version) {
        message = "The recognition models are up to date (version " + version + ").";
        return 0;
    }
    // The new set is gathered whole in a folder of its own; a failure leaves the working one alone.
    const fs::path staged = folder + ".download";
    std::error_code ec;
    fs::remove_all(staged, ec);
    fs::create_directories(staged, ec);
    auto fail = [&](int code, const std::string& why) {
        std::error_code ignored;
        fs::remove_all(staged, ignored);
        message = "Model update failed: " + why;
        BT_WARN("Update: {}\n", message);
        return code;
    };
    if (ec) return fail(-3, "cannot make " + staged.string() + ": " + ec.message());
    for (const ModelFile& f : files) {
        const fs::path to = staged / f.name;
        fs::create_directories(to.parent_path(), ec);
        // A recogniser's file is tens of megabytes; far more than any is a server gone wrong.
        if (std::string err = downloadFile(f.url, to.string(), f.sha256, {}, nullptr, {0, kMaxModelFileBytes});
            !err.empty())
            return fail(-3, err);
        syncPath(to);
    }
    // The symbol recogniser is no part of a set: it stays (a hard link, or a copy).
    for (const std::string& name : companionFiles()) {
        const fs::path from = fs::path(folder) / name;
        const bool named = std::any_of(files.begin(), files.end(), [&](const ModelFile& f) { return f.name == name; });
        if (named || !fs::is_regular_file(from, ec)) continue;
        fs::create_hard_link(from, staged / name, ec);
        if (ec) fs::copy_file(from, staged / name, fs::copy_options::overwrite_existing, ec);
        if (ec) return fail(-3, "cannot keep " + from.string() + ": " + ec.message());
    }
    {
        std::ofstream out(staged / "models_version.txt", std::ios::trunc);
        out << version << "\n";
        if (!out.flush()) return fail(-3, "cannot write the set's version");
    }
    syncPath(staged / "models_version.txt");
    syncPath(staged);
    fs::create_directories(fs::path(folder).parent_path(), ec);
    if (std::string why = swapIn(staged, folder); !why.empty())
        return fail(-4, "cannot move the new set into " + folder + ": " + why + "; the working models were kept.");
    syncPath(fs::path(folder).parent_path());
    fs::remove_all(staged, ec); // the set that was replaced
    message = "Installed recognition models version " + version + ".";
    BT_INFO("Update: {}\n", message);
    return 1;
}

} // namespace Update
