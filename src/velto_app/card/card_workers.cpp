/*
 * Keeps slow work for the word card on background threads and publishes the results under one
 * mutex, g_mutex. The analyser and the look-alike index each use a thread per attempt, while
 * lookup statistics share one long-lived thread that sleeps until a word is wanted. Workers do the
 * slow part without the lock and take it only to store a result. Once shutdown() has set g_stop,
 * the request functions start nothing more.
 */
#include "velto_app/card/card_workers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "brisktrace/brisktrace.h"
#include "velto_core/grammar/word_analyzer.h"
#include "velto_core/nihongo/look_alikes.h"
#include "velto_core/search/dict_search.h"

namespace VeltoUI::CardWorkers {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRetryAfter = std::chrono::seconds(5);

std::mutex g_mutex;
std::shared_ptr<const Grammar::WordAnalyzer> g_analyzer;
bool g_analyzerBuilding = false;
Clock::time_point g_analyzerFailedAt{};
// Kept beside the time because a default time point cannot say whether a build has failed yet.
bool g_analyzerFailed = false;
std::thread g_analyzerThread;
std::atomic<int> g_analyzerBuilds{0};

LookAlikeState g_lookAlikes = LookAlikeState::Idle;
Clock::time_point g_lookAlikesFailedAt{};
std::thread g_lookAlikeThread;
// Atomic because the look-alike loader is handed its address and can watch it without holding
// g_mutex.
std::atomic<bool> g_stop{false};
std::atomic<int> g_lookAlikeLoads{0};

// The lookup-statistics reader: one thread, one waiting word, one answer.
std::condition_variable g_statsWake;
std::thread g_statsThread;
std::optional<std::string> g_statsWanted;
std::optional<std::pair<std::string, Notes::LookupStats>> g_statsAnswer;

void statsLoop() {
    Notes::LookupLog log;
    std::unique_lock lock(g_mutex);
    for (;;) {
        g_statsWake.wait(lock, [] { return g_stop.load() || g_statsWanted.has_value(); });
        if (g_stop.load()) return;
        const std::string word = std::move(*g_statsWanted);
        g_statsWanted.reset();
        // The read runs unlocked so that callers on the UI thread do not wait for the database. A
        // request arriving meanwhile stays in g_statsWanted and is served on the next round.
        lock.unlock();
        Notes::LookupStats stats;
        try {
            stats = log.stats(word);
        } catch (const std::exception& e) {
            BT_DEBUG("Word card: no lookup statistics for {}: {}\n", word, e.what());
        }
        lock.lock();
        // A failed read still stores an answer, with default statistics, so the asker is not left
        // waiting for one.
        g_statsAnswer = std::make_pair(word, stats);
    }
}

void joinFinished(std::thread& t) {
    if (t.joinable()) t.join();
}

} // namespace

std::shared_ptr<const Grammar::WordAnalyzer> analyzer() {
    std::lock_guard lock(g_mutex);
    return g_analyzer;
}

namespace {

// The build itself; the caller has set g_analyzerBuilding.
bool buildClaimed() {
    g_analyzerBuilds.fetch_add(1);
    std::shared_ptr<const Grammar::WordAnalyzer> made;
    std::string failure;
    try {
        // Without a word dictionary an analyser cannot confirm anything; try again once one is
        // installed rather than keep a useless one for the whole run.
        auto search = std::make_shared<Search::DictSearch>();
        // This throw lands in the handler just below, so a missing dictionary is logged and
        // retried like any other failure.
        if (!search->JMDICT) throw std::runtime_error("no word dictionary in " + search->databasePath());
        made = std::make_shared<const Grammar::WordAnalyzer>(std::move(search));
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown error";
    }
    // Both handlers lead here, so the building flag is cleared after success and failure alike;
    // left set, it would block every later build.
    std::lock_guard lock(g_mutex);
    g_analyzerBuilding = false;
    if (made) {
        g_analyzer = std::move(made);
        g_analyzerFailed = false;
        return true;
    }
    g_analyzerFailed = true;
    g_analyzerFailedAt = Clock::now();
    BT_WARN("Word card: the word analyser could not be built: {}\n", failure);
    return false;
}

} // namespace

bool buildAnalyzer() {
    {
        std::lock_guard lock(g_mutex);
        // True also covers a build still running on another thread, so analyzer() may return null
        // for a while after this.
        if (g_analyzer || g_analyzerBuilding) return true;
        g_analyzerBuilding = true;
    }
    return buildClaimed();
}

void requestAnalyzer() {
    std::lock_guard lock(g_mutex);
    if (g_analyzer || g_analyzerBuilding || g_stop.load()) return;
    // After a failure at 100 s, a request at 103 s is ignored and one at 105 s starts a new build.
    if (g_analyzerFailed && Clock::now() - g_analyzerFailedAt < kRetryAfter) return;
    joinFinished(g_analyzerThread); // a finished build: it no longer needs the lock
    g_analyzerBuilding = true;
    g_analyzerThread = std::thread([] { buildClaimed(); });
}

LookAlikeState lookAlikeState() {
    std::lock_guard lock(g_mutex);
    return g_lookAlikes;
}

bool startLookAlikeLoad(const std::string& databasePath) {
    std::lock_guard lock(g_mutex);
    if (g_stop.load()) return false;
    if (g_lookAlikes == LookAlikeState::Loading || g_lookAlikes == LookAlikeState::Loaded) return false;
    if (g_lookAlikes == LookAlikeState::Failed && Clock::now() - g_lookAlikesFailedAt < kRetryAfter) return false;
    // The state left Loading under this same lock, so the old thread has nothing left to lock and
    // the join is short. Assigning over a joinable std::thread would end the program.
    joinFinished(g_lookAlikeThread);
    g_lookAlikes = LookAlikeState::Loading;
    g_lookAlikeLoads.fetch_add(1);
    // The path is copied because the caller's string may be gone before the thread reads it.
    g_lookAlikeThread = std::thread([path = databasePath] {
        const bool found = Nihongo::LookAlikes::shared().load(path, &g_stop);
        std::lock_guard done(g_mutex);
        if (found) {
            g_lookAlikes = LookAlikeState::Loaded;
            BT_DEBUG("Word card: look-alike kanji loaded\n");
        } else {
            g_lookAlikes = LookAlikeState::Failed;
            g_lookAlikesFailedAt = Clock::now();
            if (!g_stop.load()) BT_WARN("Word card: no look-alike kanji could be read from {}\n", path);
        }
    });
    return true;
}

void requestLookupStats(const std::string& word) {
    std::lock_guard lock(g_mutex);
    if (g_stop.load()) return;
    g_statsWanted = word;
    // The thread starts with the first request. A wake-up sent before it waits is not lost, since
    // the wait checks g_statsWanted first.
    if (!g_statsThread.joinable()) g_statsThread = std::thread(statsLoop);
    g_statsWake.notify_one();
}

std::optional<Notes::LookupStats> takeLookupStats(const std::string& word) {
    std::lock_guard lock(g_mutex);
    // An answer for another word stays in place until it is asked for or a newer one replaces it.
    if (!g_statsAnswer || g_statsAnswer->first != word) return std::nullopt;
    Notes::LookupStats stats = g_statsAnswer->second;
    g_statsAnswer.reset();
    return stats;
}

void shutdown() {
    std::thread analyzerThread, lookAlikeThread, statsThread;
    {
        std::lock_guard lock(g_mutex);
        // Setting the flag and taking the threads under one lock means a request either started
        // its thread before this, and it is joined below, or sees the flag and starts none.
        g_stop.store(true);
        analyzerThread = std::move(g_analyzerThread);
        lookAlikeThread = std::move(g_lookAlikeThread);
        statsThread = std::move(g_statsThread);
    }
    g_statsWake.notify_all();
    // Joined without the lock, because the workers need g_mutex to finish.
    joinFinished(analyzerThread);
    joinFinished(lookAlikeThread);
    joinFinished(statsThread);
    std::lock_guard lock(g_mutex);
    // Drops only this module's reference; a caller still holding the analyser keeps it alive.
    g_analyzer.reset();
}

int analyzerBuildsStarted() { return g_analyzerBuilds.load(); }
int lookAlikeLoadsStarted() { return g_lookAlikeLoads.load(); }

} // namespace VeltoUI::CardWorkers
