#pragma once
// Where the core library keeps and finds its files. Every getter answers with a default
// next to the running program when the start-up configuration left that path empty.
#include <string>

struct VeltoCoreConfig;

namespace Settings {

void configurePaths(const VeltoCoreConfig& config);

std::string getAppDir();          // folder of the running program
std::string getSettingsFilePath();
std::string getDataDir();
std::string getResourcesDir();
std::string getModelsDir();
std::string getStateDir();
// A file in the state folder, such as "log.txt".
std::string getStatePath(const std::string& fileName);
std::string getMainDatabasePath();
std::string getUserDatabasePath();
// Points the main (and, when not empty, the user) database elsewhere for this run.
void setDatabasePathOverrides(const std::string& mainDatabase, const std::string& userDatabase);
// The full path of a file shipped with the program, for a path relative to the resources
// folder. An absolute path is returned as it is; a relative one is looked up in the models
// folder's parent (an updated model set) first when it exists there.
std::string resolveShippedFile(const std::string& relativePath);

} // namespace Settings
