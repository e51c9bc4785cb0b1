// The dictionary update, the MeCab dictionary fetch and the accent data refetch, each on a task
// thread of its own. Each job has its own mutex, held only for short copies and field updates,
// never while the core library works and never together with another job's.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "brisktrace/brisktrace.h"
#include "velto_app/setup/dictionary_state.h"
#include "velto_app/setup/update_window.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_core/maintenance/dict_management.h"

namespace {

// running rises in startDictionaryUpdate and falls in markUpdateFinished, or in the starter when
// no thread began. skipped, failed and clean are not reset at a start: they hold the run before
// until the new one ends, so read them only while finished is set.
struct DictionaryUpdateState {
    std::mutex mutex;
    std::future<bool> future;
    bool running = false;
    bool cancelRequested = false;
    bool finished = false;
    bool ok = false;
    bool clean = false;
    std::vector<std::string> skipped;
    std::vector<std::string> failed;
    int percent = 0;
    std::string statusKey = "update.dict.ready";
    bool cancelled = false;
};

// fetchable and engine are kept answers of the core library, good only while cacheValid is set;
// runGuarded clears it when a fetch ends.
struct MeCabFetchState {
    std::mutex mutex;
    bool running = false;
    std::string statusKey;
    std::future<bool> future;
    bool fetchable = false;
    std::string engine;
    bool cacheValid = false;
};

struct AccentDataState {
    std::mutex mutex;
    bool running = false;
    std::string statusKey;
    std::future<bool> future;
    bool missing = false;
    bool cacheValid = false;
};

// A function-local static is built at its first use, and the language guards that against two
// threads arriving at once.
DictionaryUpdateState& state() {
    static DictionaryUpdateState s;
    return s;
}

MeCabFetchState& mecabState() {
    static MeCabFetchState s;
    return s;
}

AccentDataState& accentState() {
    static AccentDataState s;
    return s;
}

// Set once at exit: the MeCab fetch stops at its next transfer step.
std::atomic<bool> g_jobsShuttingDown{false};

// Handed to updateDatabasesDetailed as its callback. A null stage moves the percentage and leaves
// the status line alone; a stage "x" shows the text "update.progress.x".
void reportProgress(int percent, const char* stage) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.percent = std::clamp(percent, 0, 100);
    if (stage != nullptr) {
        s.statusKey = std::string("update.progress.") + stage;
        BT_DEBUG("Dictionary update: stage {} at {}%\n", stage, s.percent);
    }
}

// The word-lookup service still reads the database file that was replaced.
void lookupsUseTheNewDatabase() {
    if (SnippetProcessor::exists()) SnippetProcessor::get()->reopenSearch();
}

void markUpdateFinished(const DictManagement::UpdateSummary& summary) {
    // The caches are emptied and the lookups reopened before running falls, so a screen that sees
    // the job finished does not get answers kept from before it.
    invalidateCorpusStateCache();
    if (!summary.updated.empty()) lookupsUseTheNewDatabase();
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.running = false;
    s.finished = true;
    s.ok = summary.ok && !summary.cancelled;
    s.cancelled = summary.cancelled;
    // Stricter than ok: a run with ok true and one name in skipped gives clean false and the
    // status "update.dict.skipped".
    s.clean = s.ok && summary.skipped.empty() && summary.failed.empty() && summary.missing.empty() && summary.kept.empty();
    s.skipped = summary.skipped;
    s.failed = summary.failed;
    if (s.ok) {
        s.percent = 100;
        s.statusKey = s.clean ? "update.dict.success" : "update.dict.skipped";
    } else if (s.cancelled) {
        s.statusKey = "update.progress.cancelled";
    } else {
        s.statusKey = "update.dict.failed";
    }
}

bool updateTask() {
    try {
        const DictManagement::UpdateSummary summary = DictManagement::updateDatabasesDetailed(&reportProgress);
        markUpdateFinished(summary);
        return summary.ok && !summary.cancelled;
    } catch (const std::exception& e) {
        BT_INFO("Dictionary update aborted by an exception: {}\n", e.what());
    } catch (...) {
        BT_INFO("Dictionary update aborted by an unknown exception\n");
    }
    // Reached only after an exception. The job must still go through markUpdateFinished, or
    // running would stay set and later starts would be refused.
    DictManagement::UpdateSummary failed;
    failed.failed.push_back("update");
    markUpdateFinished(failed);
    return false;
}

// Starts fn on a thread of its own; an empty future when no thread could start.
template <typename Fn>
std::future<bool> launch(Fn fn, const char* what) {
    // std::async with launch::async throws std::system_error when it gets no thread. The starters
    // test the returned future with valid() and take back their running flag.
    try {
        return std::async(std::launch::async, fn);
    } catch (const std::system_error& e) {
        BT_ERROR("{}: no thread could start: {}\n", what, e.what());
        return {};
    }
}

// Keeps the new task's future; the previous one (long ended) is released outside the lock.
template <typename State>
void keepFuture(State& s, std::future<bool>&& next) {
    // Declared before the lock and so destroyed after it. The destructor of a std::async future
    // waits for its task, and a task needs this same mutex to end, so the order prevents a
    // deadlock.
    std::future<bool> previous;
    std::lock_guard lock(s.mutex);
    previous = std::exchange(s.future, std::move(next));
}

// A task that ends by an exception still leaves a status and clears running.
template <typename State>
bool runGuarded(State& s, const char* what, const char* okKey, const char* failKey, bool (*work)()) {
    // Stays false when work throws, so an exception ends with failKey just as a false return does.
    bool done = false;
    try {
        done = work();
    } catch (const std::exception& e) {
        BT_ERROR("{} aborted by an exception: {}\n", what, e.what());
    } catch (...) {
        BT_ERROR("{} aborted by an unknown exception\n", what);
    }
    std::lock_guard lock(s.mutex);
    s.running = false;
    // The job may have changed what the library would answer, so the next view has to ask it
    // again.
    s.cacheValid = false;
    s.statusKey = done ? okKey : failKey;
    return done;
}

bool fetchMeCab() {
    return DictManagement::fetchMeCabDictionary([] { return g_jobsShuttingDown.load(); });
}

// Runs under runGuarded, which turns an exception into the failed status. The lookups are reopened
// only after a successful install.
bool refetchAccents() {
    const bool installed = DictManagement::updateUniDic(true);
    if (installed) lookupsUseTheNewDatabase();
    return installed;
}

// Waits for a job's task, asking it to stop again while it runs (a stop asked before the
// task began its work would otherwise be forgotten).
void stopAndWait(std::future<bool>& future, const char* what) {
    // A future is invalid when its job was not started since the last shutdown, so there is
    // nothing to wait for.
    if (!future.valid()) return;
    const auto start = std::chrono::steady_clock::now();
    while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) DictManagement::cancelUpdate();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // A task that had ended already, or ended within the first 100 ms wait, leaves no line in the
    // log.
    if (ms >= 100) BT_INFO("Shutdown: {} stopped after {} ms\n", what, ms);
}

} // namespace

// Returns true only when this call started a task. running is tested and raised under one lock, so
// of two callers at once a single one goes on, and it is raised before the launch so that a quick
// task cannot clear it too early.
bool startDictionaryUpdate() {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (s.running) return false;
        s.running = true;
        s.cancelRequested = false;
        s.finished = false;
        s.ok = false;
        s.cancelled = false;
        s.percent = 0;
        s.statusKey = "update.dict.preparing";
    }
    std::future<bool> task = launch(&updateTask, "Dictionary update");
    if (!task.valid()) {
        // No task exists that would clear running, so it is taken back here; otherwise each later
        // start would return false.
        std::lock_guard lock(s.mutex);
        s.running = false;
        s.statusKey = "update.dict.failed";
        return false;
    }
    keepFuture(s, std::move(task));
    return true;
}

// Only asks: running stays set until the task ends through markUpdateFinished, which writes the
// outcome. A progress report may overwrite the cancelling text in the meantime, so screens should
// test cancelRequested and not the status key.
void requestDictionaryUpdateCancel() {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (!s.running) return;
        s.cancelRequested = true;
        s.statusKey = "update.progress.cancelling";
    }
    BT_INFO("Dictionary update: cancel asked for\n");
    // Outside the lock: the task's progress reports take the same lock.
    DictManagement::cancelUpdate();
}

// Copies everything under one lock, so the fields belong to the same moment and the caller can
// draw from them without holding up the task.
DictionaryUpdateView getDictionaryUpdateView() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    DictionaryUpdateView v;
    v.running = s.running;
    v.cancelRequested = s.cancelRequested;
    v.finished = s.finished;
    v.ok = s.ok;
    v.clean = s.clean;
    v.skipped = s.skipped;
    v.failed = s.failed;
    v.percent = s.percent;
    v.statusKey = s.statusKey;
    v.cancelled = s.cancelled;
    return v;
}

// Follows the same steps as startDictionaryUpdate, with runGuarded as the one that clears running
// and sets the final status.
bool startMeCabDictionaryFetch() {
    auto& s = mecabState();
    {
        std::lock_guard lock(s.mutex);
        if (s.running) return false;
        s.running = true;
        s.statusKey = "update.engine.downloading";
    }
    std::future<bool> task = launch(
        [] { return runGuarded(mecabState(), "MeCab dictionary fetch", "update.engine.installed", "update.engine.failed", &fetchMeCab); },
        "MeCab dictionary fetch");
    if (!task.valid()) {
        std::lock_guard lock(s.mutex);
        s.running = false;
        s.statusKey = "update.engine.failed";
        return false;
    }
    keepFuture(s, std::move(task));
    return true;
}

TokenizerEngineView getTokenizerEngineView() {
    auto& s = mecabState();
    std::lock_guard lock(s.mutex);
    if (!s.cacheValid) {
        s.fetchable = DictManagement::meCabDictionaryFetchable();
        // The engine follows from the dictionary folder alone: an empty path means "maxmatch", a
        // found one "mecab".
        s.engine = DictManagement::meCabDictionaryDir().empty() ? "maxmatch" : "mecab";
        s.cacheValid = true;
    }
    // The kept fetchable may still be true during a fetch, so it is masked with running and no
    // second fetch is offered.
    return {s.engine, s.fetchable && !s.running, s.running, s.statusKey};
}

// False means that a refetch already runs or that no thread could start; only the second case
// changes the status to failed.
bool startAccentDataRefetch() {
    auto& s = accentState();
    {
        std::lock_guard lock(s.mutex);
        if (s.running) return false;
        s.running = true;
        s.statusKey = "update.accent.adding";
    }
    std::future<bool> task = launch(
        [] { return runGuarded(accentState(), "Accent data refetch", "update.accent.installed", "update.accent.failed", &refetchAccents); },
        "Accent data refetch");
    if (!task.valid()) {
        std::lock_guard lock(s.mutex);
        s.running = false;
        s.statusKey = "update.accent.failed";
        return false;
    }
    keepFuture(s, std::move(task));
    return true;
}

AccentDataView getAccentDataView() {
    auto& s = accentState();
    std::lock_guard lock(s.mutex);
    if (!s.cacheValid) {
        s.missing = DictManagement::accentDataMissing();
        s.cacheValid = true;
    }
    return {s.missing && !s.running, s.running, s.statusKey};
}

void shutdownDictionaryJobs() {
    // Raised before the waits, since the MeCab fetch polls this flag through the function it was
    // given.
    g_jobsShuttingDown = true;
    // The futures are moved out under their locks and waited for without them: a job takes its own
    // mutex to finish, so waiting with it held would never end.
    std::future<bool> update, mecab, accent;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        update = std::move(s.future);
    }
    {
        auto& s = mecabState();
        std::lock_guard lock(s.mutex);
        mecab = std::move(s.future);
    }
    {
        auto& s = accentState();
        std::lock_guard lock(s.mutex);
        accent = std::move(s.future);
    }
    stopAndWait(update, "the dictionary update");
    stopAndWait(mecab, "the MeCab dictionary fetch");
    stopAndWait(accent, "the accent data refetch");
    // Lowered only after the tasks have ended, so that a fetch started later in the same process
    // is not stopped at once.
    g_jobsShuttingDown = false;
}
