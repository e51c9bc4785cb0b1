#pragma once
// Start and stop of the core library. The seven paths come from the platform's folder
// service; an empty path means "use the default next to the program" (a build tree).
#include <string>

struct VeltoCoreConfig {
    std::string settingsFile;   // config.yml
    std::string corpusDatabase; // db/corpus.db3
    std::string userDatabase;   // db/userdict.db3
    std::string dataDir;
    std::string resourcesDir;
    std::string modelsDir;
    std::string stateDir;
};

// Resolves the paths, loads the settings file and prepares the folders. True when the
// settings were read (or did not exist yet); false when a damaged file had to be set aside.
bool veltoCoreInit(const VeltoCoreConfig& config);
// Saves nothing by itself; releases what the library holds. Safe to call twice.
void veltoCoreShutdown();

// Each thread the core starts calls the hook first (the programs give their threads a crash
// handler stack there). Set before the first such thread; none by default.
void veltoCoreSetThreadStart(void (*hook)());
void veltoCoreThreadStarted();
