/*
 * Decides whether a newer release is on offer and clears away installers staged for older ones.
 * checkForUpdate admits the address, fetches the manifest and hands its text to parseManifest,
 * which fills an UpdateInfo and compares the manifest's version with the running one. Failures
 * travel in the error field, and fields read before the failure stay filled, so a caller looks at
 * error first. The version helpers serve both parsing and pruning, and nothing is kept between
 * calls.
 */
#include "velto_core/maintenance/app_update.h"

#include <cctype>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "brisktrace/brisktrace.h"
#include "velto_core/maintenance/peer_json.h"
#include "velto_core/maintenance/transfer.h"
#include "velto_core/text/printable_text.h"

namespace Update {

namespace fs = std::filesystem;

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// Expects a string isVersion accepts, since any character but a dot is taken for a digit. Its
// limit of 9 digits a part keeps value from overflowing. "0.70.48" gives {0, 70, 48}; the last
// part is pushed after the loop because no dot follows it.
std::vector<std::uint64_t> versionParts(std::string_view v) {
    std::vector<std::uint64_t> parts;
    std::uint64_t value = 0;
    for (char c : v) {
        if (c == '.') {
            parts.push_back(value);
            value = 0;
        } else {
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
    }
    parts.push_back(value);
    return parts;
}

// The version in a staged file's name: what follows the prefix, up to ".exe".
std::string versionOfStaged(const std::string& name, const std::string& prefix) {
    // The name must begin with the prefix. Whatever follows ".exe" is dropped, so a partial
    // download "0.70.48.exe.part" still gives "0.70.48"; a name without ".exe" gives an empty
    // string.
    std::string rest = name.substr(prefix.size());
    size_t exe = rest.find(".exe");
    return exe == std::string::npos ? std::string() : rest.substr(0, exe);
}

} // namespace

bool isVersion(std::string_view version) {
    if (version.empty()) return false;
    int parts = 1;
    size_t digits = 0;
    for (char c : version) {
        if (c == '.') {
            // Catches a leading or doubled dot; a trailing dot leaves digits at 0 for the test
            // after the loop.
            if (digits == 0) return false;
            digits = 0;
            ++parts;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            if (++digits > 9) return false;
        } else {
            return false;
        }
    }
    return digits > 0 && parts <= 8;
}

int compareVersions(std::string_view a, std::string_view b) {
    const bool va = isVersion(a), vb = isVersion(b);
    // Two unusable versions count as equal, which keeps the comparison symmetric, and versionParts
    // below sees valid input only.
    if (!va || !vb) return va == vb ? 0 : (va ? 1 : -1);
    auto pa = versionParts(a), pb = versionParts(b);
    const size_t n = std::max(pa.size(), pb.size());
    // Padding makes "0.70" equal to "0.70.0" and lower than "0.70.48". Parts compare as numbers,
    // so "0.10" is above "0.9".
    pa.resize(n, 0);
    pb.resize(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
    return 0;
}

bool isSafeFileVersion(std::string_view version) {
    if (version.empty() || version.size() > 64 || version.front() == '.') return false;
    if (version.find("..") != std::string_view::npos) return false;
    for (char c : version) {
        const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == '+';
        if (!ok) return false;
    }
    return true;
}

UpdateInfo parseManifest(const std::string& text, const std::string& manifestUrl, const std::string& currentVersion) {
    UpdateInfo info;
    std::string unreadable;
    const nlohmann::json m = PeerJson::parse(text, &unreadable);
    if (m.is_discarded()) {
        info.error = "The update manifest is " + unreadable + ".";
        return info;
    }
    if (!m.is_object()) {
        info.error = "The update manifest is not a JSON object.";
        return info;
    }
    // A missing key and a value of another type both read as an empty string, so one check on the
    // text covers both.
    auto str = [&](const char* key) {
        auto it = m.find(key);
        return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    info.version = str("version");
    info.sha256 = str("sha256");
    info.releaseNotes = str("release_notes");
    info.published = str("published");
    // A negative, fractional or quoted size is ignored and leaves 0.
    if (auto it = m.find("size"); it != m.end() && it->is_number_unsigned()) info.size = it->get<std::uint64_t>();
    // The version becomes part of the staged installer's file name: refuse anything that could
    // name another place.
    if (!isSafeFileVersion(info.version) || !isVersion(info.version)) {
        info.error = "The update manifest names an unusable version \"" + ::Text::printable(info.version) + "\".";
        return info;
    }
    if (!info.sha256.empty()) {
        bool hex = info.sha256.size() == 64;
        for (char c : info.sha256) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
        if (!hex) {
            info.error = "The update manifest's SHA-256 is not 64 hexadecimal digits.";
            return info;
        }
    }
    if (std::string url = str("installer_url"); !url.empty()) {
        url = resolveUrl(manifestUrl, url);
        // The checksum vouches for the installer, so it may come over http; a local file only
        // when the manifest itself is local.
        const bool web = startsWithNoCase(url, "https://") || startsWithNoCase(url, "http://");
        const bool local = startsWithNoCase(url, "file://") && startsWithNoCase(manifestUrl, "file://");
        if (!web && !local) {
            info.error = "The update manifest's installer address is refused: " + url;
            return info;
        }
        info.installerUrl = url;
    }
    // Reached only when every check above has passed, so available stays false whenever error is
    // set. An equal or older version is not an offer.
    info.available = compareVersions(info.version, currentVersion) > 0;
    return info;
}

UpdateInfo checkForUpdate(const std::string& url, const std::string& currentVersion, const std::atomic<bool>* cancel) {
    UpdateInfo info;
    // Whoever serves the manifest chooses the installer and its checksum: only TLS (or a local
    // file) may be trusted with both.
    if (!startsWithNoCase(url, "https://") && !startsWithNoCase(url, "file://")) {
        info.error = "The update address must use https: " + url;
        return info;
    }
    std::string text;
    std::function<bool()> abort;
    // Without a flag, abort stays an empty function. The flag is captured by pointer and must
    // outlive the fetch.
    if (cancel) abort = [cancel] { return cancel->load(); };
    if (std::string err = fetchTextSecure(url, text, abort); !err.empty()) {
        info.error = err;
        return info;
    }
    return parseManifest(text, url, currentVersion);
}

// The error is tested first, so it outranks available. A check the learner did not ask for stays
// silent unless it has an update to offer.
int checkOutcome(bool manual, bool hasError, bool available) {
    if (hasError) return manual ? 2 : -1;
    if (available) return 0;
    return manual ? 1 : -1;
}

int judgeInstallLog(std::string_view text, bool recent) {
    // Failure lines are looked for first, so a log holding both a failure and the success line
    // counts as not finished.
    for (std::string_view marker : kInstallFailedMarkers)
        if (text.find(marker) != std::string_view::npos) return 1;
    if (text.find(kInstallSucceeded) != std::string_view::npos) return 0;
    return recent ? 2 : 1;
}

int pruneInstallerStaging(const std::string& folder, const std::string& prefix, const std::string& keepVersion) {
    std::error_code ec;
    int removed = 0;
    // Paths are gathered first and deleted after the walk, so the folder does not change under its
    // iterator. A folder that cannot be opened gives no paths and a result of 0.
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc)) continue;
        const std::string version = versionOfStaged(name, prefix);
        // With keepVersion "0.70.48", files of "0.70.47" go while those of "0.70.48" and "0.70.49"
        // stay. A name whose version cannot be read is not newer than anything, so it goes too.
        if (version == keepVersion || (isVersion(version) && compareVersions(version, keepVersion) > 0)) continue;
        doomed.push_back(it->path());
    }
    for (const auto& p : doomed) {
        std::error_code rmEc;
        if (fs::remove(p, rmEc)) {
            ++removed;
            BT_INFO("Update: removed the old staged installer {}\n", p.string());
        }
    }
    return removed;
}

} // namespace Update
