/*
 * Starts and stops the core library: start resolves the paths first, since the settings load and
 * the corpus recovery both ask for their file locations, and stop drops the shared search
 * instance.
 */
#include "velto_core/velto_core.h"

#include <atomic>

#include "brisktrace/brisktrace.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"

namespace {
std::atomic<void (*)()> g_threadStart{nullptr};
} // namespace

void veltoCoreSetThreadStart(void (*hook)()) { g_threadStart.store(hook); }

void veltoCoreThreadStarted() {
    // One load into a local, so the null test and the call use the same pointer even if another
    // thread swaps the hook in between.
    if (auto hook = g_threadStart.load()) hook();
}

bool veltoCoreInit(const VeltoCoreConfig& config) {
    static Velto::Metrics::Site site{"veltoCoreInit"};
    Velto::Metrics::ScopedTimer timer{site};
    Settings::configurePaths(config);
    // A false result does not end the start: the corpus steps below still run, and the caller gets
    // it at the end.
    bool ok = Settings::SettingsManager::get().load(Settings::getSettingsFilePath());
    // Before anything opens the corpus: an install cut off between its renames is undone.
    DictManagement::restorePreviousCorpus(Settings::getMainDatabasePath());
    DictManagement::removeCutOffWork(Settings::getMainDatabasePath());
    BT_DEBUG("Core: started with settings {} and database {}\n", Settings::getSettingsFilePath(),
             Settings::getMainDatabasePath());
    return ok;
}

void veltoCoreShutdown() {
    static Velto::Metrics::Site site{"veltoCoreShutdown"};
    Velto::Metrics::ScopedTimer timer{site};
    // The thread start hook stays set across a shutdown.
    Search::DictSearch::resetSharedInstance();
    BT_DEBUG("Core: shut down\n");
}
