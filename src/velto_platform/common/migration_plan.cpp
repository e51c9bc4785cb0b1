/*
 * Decides which files of an old installation should move and where each one goes, then hands that
 * plan to run. Planner gathers regular files that are not already in their new place, and plan
 * sorts them into a fixed order. The models folder joins only when its stamp is a later revision
 * than the current one. runAtStart needs the folder service to be set up first, and runFrom passes
 * the files that could not move back to that service.
 */
#include "velto_platform/common/migration.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#include "velto_platform/common/locations.h"
#include "velto_platform/common/wide_text.h"

namespace Velto::Platform::Migration {
namespace fs = std::filesystem;

namespace {

// Splits at the last "-r": "v5-r12" gives "v5" and 12. A stamp without that mark, with no digits
// or other characters after it, or with a number too large for 32 bits gives nothing.
std::optional<std::pair<std::string, std::uint32_t>> splitStamp(const std::string& stamp) {
    std::size_t at = stamp.rfind("-r");
    if (at == std::string::npos) return std::nullopt;
    std::string_view digits(stamp.data() + at + 2, stamp.size() - at - 2);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint32_t revision = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), revision);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return std::make_pair(stamp.substr(0, at), revision);
}

// A missing or unreadable file gives an empty string, which splitStamp rejects. Trailing spaces
// and carriage returns go, since they would otherwise spoil the digits check.
std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

fs::path modelStampFile(const fs::path& folder) { return folder / "models" / "ppocr" / "models_version.txt"; }

// Paths compare element by element, each element by its UTF-16 code units.
bool pathLess(const fs::path& a, const fs::path& b) {
    // Comparing by element keeps a folder's files together: "db/a" sorts before "db-x", though as
    // plain text '-' comes before '/'.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](const fs::path& x, const fs::path& y) {
        return Win32::widen(x.string()) < Win32::widen(y.string());
    });
}

// Holds references only, so the plan and the folder function must outlive it.
class Planner {
public:
    Planner(Plan& plan, const std::function<fs::path(LocationRole)>& folderOf) : plan_(plan), folderOf_(folderOf) {}

    // Every regular file below the named folder, for the Data role. The walk stops at its first
    // error; what it found before stays planned.
    void addTree(const fs::path& name) {
        fs::path root = plan_.from / name;
        std::error_code ec;
        if (!fs::is_directory(root, ec)) return;
        fs::recursive_directory_iterator it(root, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            // Separate from ec, so that a file whose type cannot be read is skipped without ending
            // the walk.
            std::error_code typeEc;
            if (!it->is_regular_file(typeEc) || typeEc) continue;
            addFile(it->path().lexically_relative(plan_.from), LocationRole::Data);
        }
    }

    void addIfFile(const fs::path& relative, LocationRole role) {
        std::error_code ec;
        if (fs::is_regular_file(plan_.from / relative, ec)) addFile(relative, role);
    }

private:
    void addFile(const fs::path& relative, LocationRole role) {
        fs::path to = folderOf_(role) / relative;
        // When the target does not exist yet, the comparison fails or says false, and the file is
        // planned either way.
        std::error_code ec;
        // The old folder may already be that role's folder: nothing to move.
        if (fs::equivalent(to, plan_.from / relative, ec) && !ec) return;
        plan_.items.push_back(Item{relative, role, to});
    }

    Plan& plan_;
    const std::function<fs::path(LocationRole)>& folderOf_;
};

} // namespace

// Revisions compare as numbers, so "v5-r10" is later than "v5-r9". Different bases or an
// unreadable stamp give false.
bool isNewerModelStamp(const std::string& a, const std::string& b) {
    auto sa = splitStamp(a);
    auto sb = splitStamp(b);
    return sa && sb && sa->first == sb->first && sa->second > sb->second;
}

Plan plan(const fs::path& from, const std::function<fs::path(LocationRole)>& folderOf, const std::string& currentStamp) {
    Plan result;
    result.from = from;
    std::error_code ec;
    if (from.empty() || !fs::is_directory(from, ec)) return result;
    Planner planner(result, folderOf);
    planner.addTree("db");
    planner.addTree("matchlog");
    planner.addIfFile("learn_progress.txt", LocationRole::Data);
    planner.addIfFile("imgui.ini", LocationRole::Data);
    planner.addIfFile("config.yml", LocationRole::Config);
    if (isNewerModelStamp(firstLine(modelStampFile(from)), currentStamp)) planner.addTree("models");
    // Directory iteration has no set order; sorting makes the order of the moves, messages and
    // pending files repeatable.
    std::sort(result.items.begin(), result.items.end(),
              [](const Item& a, const Item& b) { return pathLess(a.path, b.path); });
    return result;
}

Result runFrom(const fs::path& from) {
    std::string stamp = firstLine(modelStampFile(Locations::get(LocationRole::Resources)));
    Plan planned = plan(from, Locations::get, stamp);
    Result result = run(planned, Locations::get(LocationRole::Data) / "migration.json");
    // Comes after run because only its result tells which files stayed. Until this call the folder
    // service looks for them in the new folders.
    Locations::setPending(from, result.pendingFiles);
    return result;
}

Result runAtStart(const std::string& appName) {
    if (!Locations::keepsFilesApart()) return {};
    fs::path from = legacyDir(appName);
    if (from.empty()) return {};
    return runFrom(from);
}

} // namespace Velto::Platform::Migration
