#pragma once
// Moving the files of an old installation (one folder holding everything) into the folder
// roles, with a resumable record "migration.json" in the Data folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "velto_platform/common/location_rules.h"

namespace Velto::Platform::Migration {

struct Item {
    std::filesystem::path path;  // relative to the old folder
    LocationRole role = LocationRole::Data;
    std::filesystem::path to;    // the role's folder joined with path
};

struct Plan {
    std::filesystem::path from;  // empty when there is no old folder
    std::vector<Item> items;     // sorted by path
};

struct Result {
    std::int32_t moved = 0;
    std::int32_t pending = 0;
    std::vector<std::filesystem::path> pendingFiles;  // in plan order, relative to the old folder
    std::vector<std::string> reasons;                 // "<key>: <reason>" for each file left behind
    std::vector<std::string> messages;                // one log line per file handled
    bool done = true;
    bool announce = false;  // complete now and not announced before: once per record
    ~Result();
};

// The old installation folder, or an empty path when there is none.
std::filesystem::path legacyDir(const std::string& appName);
// Which files of the old folder go to which role; `folderOf` names (and may create) a role's folder.
Plan plan(const std::filesystem::path& from, const std::function<std::filesystem::path(LocationRole)>& folderOf,
          const std::string& currentStamp);
// True when stamp `a` is a later revision ("<base>-r<number>") of the same base as `b`.
bool isNewerModelStamp(const std::string& a, const std::string& b);
// Carries the plan out and updates the record; throws nothing for files that cannot move.
Result run(const Plan& plan, const std::filesystem::path& recordPath);
// Moves what an old installation left, when this copy keeps its files apart from the program.
Result runAtStart(const std::string& appName);
// What runAtStart does once the old folder is known: plan, run, and hand what stays to the
// folder service.
Result runFrom(const std::filesystem::path& from);
// True once when the user should hear that the previous version is still installed.
bool takeOldCopyNotice(const std::string& appName);

} // namespace Velto::Platform::Migration
