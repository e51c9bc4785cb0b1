// The published corpus fetch on a worker thread of its own: the core library downloads, checks,
// unpacks and stages the corpus; here its phase, percentage and outcome are kept for the
// screens, and a cancel reaches it through the cancel callback.
#include <atomic>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "brisktrace/brisktrace.h"
#include "velto_app/setup/update_window.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/maintenance/transfer.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/crash_dump.h"

namespace {

// Shared by the worker and its callers: the atomics are read without the lock, the plain fields
// below them only under the mutex.
struct PublishedCorpusState {
    std::mutex mutex;
    std::thread worker;
    std::atomic<bool> running{false};
    std::atomic<bool> cancel{false};
    // -1 means no percentage is known yet, and the settings screen then draws no bar.
    std::atomic<int> percent{-1};
    // Set only by requestPublishedCorpusCancel(); shutdown sets the atomic flag alone.
    bool cancelRequested = false;
    bool finished = false;
    bool ok = false;
    bool staged = false;
    std::string phase;
    std::string detail;
};

PublishedCorpusState& corpusState() {
    static PublishedCorpusState s;
    return s;
}

void reportCorpusProgress(const std::string& phase, int percent) {
    auto& s = corpusState();
    s.percent = percent;
    std::lock_guard lock(s.mutex);
    s.phase = phase;
}

bool corpusFetchCancelled() { return corpusState().cancel.load(); }

void fetchWorker() {
    Velto::Platform::CrashDump::armThread();
    auto& s = corpusState();
    DictManagement::CorpusFetch outcome;
    // An exception leaving a thread's function would end the program, so both handlers turn it
    // into a failed outcome with a message.
    try {
        const std::string database = Settings::getMainDatabasePath();
        const std::string manifest =
            Settings::SettingsManager::get().getString("corpus.manifest_url", Update::defaultCorpusManifestUrl());
        outcome = DictManagement::fetchPublishedCorpus(manifest, database, &reportCorpusProgress, &corpusFetchCancelled,
                                                       DictManagement::CorpusInstall::Stage);
    } catch (const std::exception& e) {
        outcome = {};
        outcome.message = e.what();
    } catch (...) {
        outcome = {};
        outcome.message = "the corpus fetch failed with an error of an unknown kind";
    }
    {
        // The outcome is stored before running is cleared, so a reader who sees the fetch stopped
        // also finds its result.
        std::lock_guard lock(s.mutex);
        s.finished = true;
        s.ok = outcome.ok;
        s.staged = outcome.ok && outcome.staged;
        s.phase = outcome.ok ? "ready" : "failed";
        s.detail = outcome.message;
    }
    BT_INFO("Corpus fetch: {} ({})\n", outcome.ok ? "done" : "failed", outcome.message);
    s.running.exchange(false);
}

} // namespace

bool startPublishedCorpusFetch() {
    auto& s = corpusState();
    // The exchange lets one caller through; a start during a running fetch changes nothing and
    // returns false.
    if (s.running.exchange(true)) return false;
    s.cancel = false;
    s.percent = -1;
    {
        std::lock_guard lock(s.mutex);
        s.cancelRequested = false;
        s.finished = false;
        s.ok = false;
        s.staged = false;
        s.phase = "checking";
        s.detail.clear();
    }
    // The last worker has already cleared running, so this wait is short. Assigning over a
    // joinable std::thread would call std::terminate.
    if (s.worker.joinable()) s.worker.join();
    try {
        s.worker = std::thread(&fetchWorker);
    } catch (const std::system_error& e) {
        BT_ERROR("Corpus fetch: no thread could start: {}\n", e.what());
        {
            // finished stays false here, so the view shows neither a running fetch nor a failed
            // one; the caller learns of it from the return value.
            std::lock_guard lock(s.mutex);
            s.phase.clear();
        }
        s.running = false;
        return false;
    }
    return true;
}

void requestPublishedCorpusCancel() {
    auto& s = corpusState();
    if (!s.running.load()) return;
    s.cancel = true;
    std::lock_guard lock(s.mutex);
    s.cancelRequested = true;
}

// Waits until the worker has seen the cancel and ended, since destroying a joinable thread at exit
// would call std::terminate.
void shutdownPublishedCorpusFetch() {
    auto& s = corpusState();
    s.cancel = true;
    if (s.worker.joinable()) s.worker.join();
}

PublishedCorpusView getPublishedCorpusView() {
    auto& s = corpusState();
    PublishedCorpusView v;
    // running is read before the lock, so a view may hold both running and finished as true when
    // the worker ends in between; test running first.
    v.running = s.running.load();
    v.percent = s.percent.load();
    std::lock_guard lock(s.mutex);
    v.cancelRequested = s.cancelRequested;
    v.finished = s.finished;
    v.ok = s.ok;
    v.staged = s.staged;
    v.phase = s.phase;
    v.detail = s.detail;
    return v;
}

bool corpusBuildFromSourceEnabled() { return Settings::SettingsManager::get().getBool("corpus.build_from_source", false); }
