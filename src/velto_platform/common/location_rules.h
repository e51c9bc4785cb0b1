#pragma once
// The seven folder roles and the pure rules that turn a role and the facts about the running
// program into a folder. No disk access, no lock, no logging: the folder service gathers the
// facts and creates the folders.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace Velto::Platform {

enum class LocationRole : int {
    Resources = 0,  // what ships with the program and is only read
    Config = 1,     // config.yml
    Data = 2,       // the user's data, its "models" folder, the migration record
    State = 3,      // log files
    Cache = 4,      // downloaded application updates
    CrashDumps = 5,
    Runtime = 6,    // files that live only while the program runs
};

// Facts about the running program from which every folder is derived.
struct LocationInputs {
    using Lookup = std::function<std::optional<std::string>(const char* name)>;

    std::string appName;
    std::filesystem::path programFolder;
    Lookup getenv;                          // absent: every variable counts as unset
    bool windows = false;
    std::filesystem::path roamingAppData;
    std::filesystem::path localAppData;
    bool buildTree = false;                 // ".velto-build-tree" stands in programFolder
    std::string userTag;                    // keeps users' run-time folders apart in /tmp
    bool mac = false;
    std::filesystem::path userTemp;
};

inline constexpr const char* kBuildTreeMarker = ".velto-build-tree";

std::filesystem::path resolveLocation(LocationRole role, const LocationInputs& inputs);
// True when the user's files live apart from the program folder (not a plain build tree).
bool keepsFilesApart(const LocationInputs& inputs);
// The folder that plays every role in a build tree (the folder holding an application bundle).
std::filesystem::path buildTreeFolder(const std::filesystem::path& programFolder);

} // namespace Velto::Platform
