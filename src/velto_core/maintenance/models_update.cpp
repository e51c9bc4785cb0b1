#include "velto_core/maintenance/models_update.h"

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "brisktrace/brisktrace.h"
#include "velto_core/maintenance/transfer.h"
#include "velto_core/metrics/metrics.h"

namespace Update {

namespace fs = std::filesystem;

namespace {

// A manifest's file name stays inside the model folder: a relative path without "..".
bool insideFolder(const std::string& name) {
    if (name.empty()) return false;
    fs::path p(name);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    for (const auto& part : p)
        if (part == ".." || part == ".") return false;
    return name.find('\\') == std::string::npos;
}

} // namespace

std::string installedModelVersion(const std::string& folder) {
    std::ifstream in(fs::path(folder) / "models_version.txt");
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\n')) line.pop_back();
    return line;
}

int updateModels(const std::string& manifestUrl, const std::string& folder, std::string& message) {
    VELTO_TIMED_SCOPE();
    std::string text;
    if (std::string err = fetchText(manifestUrl, text); !err.empty()) {
        message = "Model update failed: " + err;
        return -1;
    }
    nlohmann::json manifest;
    try {
        manifest = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        message = std::string("Model update failed: the manifest is not valid JSON: ") + e.what();
        return -1;
    }
    const std::string version = manifest.value("version", "");
    if (version.empty() || !manifest.contains("files") || !manifest["files"].is_array() || manifest["files"].empty()) {
        message = "Model update failed: the manifest names no version or files.";
        return -1;
    }
    if (installedModelVersion(folder) == version) {
        message = "The recognition models are up to date (version " + version + ").";
        return 0;
    }
    for (const auto& f : manifest["files"]) {
        std::string name = f.value("name", "");
        if (!insideFolder(name) || f.value("url", "").empty() || f.value("sha256", "").size() != 64) {
            message = "Model update failed: the manifest entry \"" + name + "\" is refused (unsafe name or no checksum).";
            return -2;
        }
    }
    const fs::path incoming = folder + ".download";
    std::error_code ec;
    fs::create_directories(incoming, ec);
    for (const auto& f : manifest["files"]) {
        std::string name = f.value("name", "");
        std::string err = downloadFile(resolveUrl(manifestUrl, f.value("url", "")), (incoming / name).string(),
                                       f.value("sha256", ""), {}, nullptr);
        if (!err.empty()) {
            message = "Model update failed: " + err;
            return -3;
        }
    }
    // Every file is in and checked: swap them in, keeping the working files aside until the last
    // one is in place, so that a failed move puts the working set back as it was.
    fs::create_directories(folder, ec);
    const fs::path previous = folder + ".previous";
    fs::remove_all(previous, ec);
    std::vector<std::pair<std::string, bool>> moved; // name, whether a working file was set aside
    std::string failure;
    for (const auto& f : manifest["files"]) {
        std::string name = f.value("name", "");
        fs::path to = fs::path(folder) / name;
        fs::create_directories(to.parent_path(), ec);
        bool setAside = false;
        if (fs::exists(to, ec)) {
            fs::create_directories((previous / name).parent_path(), ec);
            fs::rename(to, previous / name, ec);
            if (ec) {
                failure = "cannot set aside " + name + ": " + ec.message();
                break;
            }
            setAside = true;
        }
        moved.emplace_back(name, setAside);
        fs::rename(incoming / name, to, ec);
        if (ec) {
            failure = "cannot move " + name + " into " + folder + ": " + ec.message();
            break;
        }
    }
    if (!failure.empty()) {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
            std::error_code back;
            const fs::path to = fs::path(folder) / it->first;
            fs::remove(to, back);
            if (it->second) fs::rename(previous / it->first, to, back);
        }
        message = "Model update failed: " + failure + "; the working models were kept.";
        return -4;
    }
    fs::remove_all(previous, ec);
    fs::remove_all(incoming, ec);
    std::ofstream(fs::path(folder) / "models_version.txt", std::ios::trunc) << version << "\n";
    message = "Installed recognition models version " + version + ".";
    BT_INFO("Update: {}\n", message);
    return 1;
}

} // namespace Update
