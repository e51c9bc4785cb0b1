#pragma once
// The process-wide folder service: gathers the facts about the running program once and
// answers the folder of each role, creating it on the way (except Resources).
#include <filesystem>
#include <string>
#include <vector>

#include "velto_platform/common/location_rules.h"

namespace Velto::Platform::Locations {

// The seven paths the core library starts with (UTF-8). All empty before init and in a
// build tree; the two databases are named only while they still wait in an old folder.
struct CoreFolders {
    std::string settingsFile;
    std::string dataFolder;
    std::string resourcesFolder;
    std::string modelsFolder;
    std::string stateFolder;
    std::string corpusDatabase;
    std::string userDatabase;
};

// The facts of the running process; takes no lock and keeps nothing.
LocationInputs processLocationInputs(const std::string& appName);
void init(const std::string& appName);
// Keeps the given facts in place of the gathered ones (init is this over processLocationInputs).
void initFrom(const LocationInputs& inputs);
std::filesystem::path get(LocationRole role);
bool keepsFilesApart();
// Where to read a file that may wait in the old folder, may be in the data folder, or ships.
std::filesystem::path readable(const std::filesystem::path& relative);
// The files the migration left in the old folder; replaces the earlier list.
void setPending(const std::filesystem::path& from, const std::vector<std::filesystem::path>& files);
CoreFolders coreFolders();
// The folder service's lines of the session report.
std::vector<std::string> describe();

} // namespace Velto::Platform::Locations
