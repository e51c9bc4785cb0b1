// The translator's worker thread and its mailbox: one pending line, one finished result.
#include "velto_app/watch/translation_worker.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <mutex>
#include <thread>

#include "brisktrace/brisktrace.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/crash_dump.h"

namespace VeltoUI::Translation {

namespace {

constexpr int kStopWaitMs = 2000;

// The mutex guards everything here except `cancel`, which is atomic so that a running transfer can
// read it without the lock.
struct State {
    std::mutex mutex;
    std::condition_variable wake;
    // A single slot, not a queue: a newer request overwrites a line still waiting.
    std::optional<std::string> pending;
    std::optional<Result> ready;
    bool started = false;
    bool stop = false;
    bool running = false; // the worker thread has not ended yet
    std::thread worker;
    std::atomic<bool> cancel{false};
    std::condition_variable ended;
    ExampleLookup exampleLookup; // guarded by mutex
};

// Never destroyed: a worker left behind by a shutdown that could not wait may still touch it.
State& state() {
    static State* s = new State;
    return *s;
}

TranslationLine failedLine(const std::string& detail) {
    TranslationLine line;
    line.problem = Text::fill("watch.translation.failed", {{"detail", detail}});
    return line;
}

// Runs without holding the mutex, so request() and takeResult() do not wait for a transfer.
// Exceptions become a problem line, because one that escaped the thread would end the program.
Result serve(const std::string& line, std::atomic<bool>& cancel) {
    try {
        ExampleLookup lookup;
        {
            std::lock_guard lock(state().mutex);
            // Copied under the lock and called outside it, so a slow lookup does not block the
            // other threads and may be replaced meanwhile.
            lookup = state().exampleLookup;
        }
        // Only the example search gets the text without blanks; the translator receives the line
        // as it came.
        const std::string sentence = asSentence(line);
        const std::string example =
            sentence.empty() ? std::string() : (lookup ? lookup(sentence) : dictionaryExampleTranslation(sentence));
        const Translator translator = configuredTranslator();
        Reply reply;
        // With an example found or no endpoint set, the reply stays empty and
        // buildTranslationLine() decides from the example and the name alone.
        if (example.empty() && !translator.endpoint.empty()) reply = translate(translator, line, kTimeoutMs, &cancel);
        return {line, buildTranslationLine(example, translator.name, reply.text, reply.error,
                                           static_cast<std::int64_t>(std::time(nullptr)))};
    } catch (const std::exception& e) {
        // The line is what the screen showed: only its size goes to the log.
        BT_ERROR("Strip translation of a line of {} bytes failed: {}\n", line.size(), e.what());
        return {line, failedLine(e.what())};
    } catch (...) {
        BT_ERROR("Strip translation of a line of {} bytes failed: unknown error\n", line.size());
        return {line, failedLine("unknown error")};
    }
}

void work() {
    Velto::Platform::CrashDump::armThread();
    State& s = state();
    for (;;) {
        std::string line;
        {
            std::unique_lock lock(s.mutex);
            // The condition covers spurious wake-ups and a line handed in before the wait began.
            s.wake.wait(lock, [&] { return s.pending.has_value() || s.stop; });
            // Checked before the pending line, so a stop drops a line that has not been started.
            if (s.stop) break;
            // Emptying the slot before serving leaves it free for a newer line during the
            // transfer.
            line = std::move(*s.pending);
            s.pending.reset();
        }
        Result result = serve(line, s.cancel);
        std::lock_guard lock(s.mutex);
        // Replaces a result nobody has taken yet; only the latest one can be polled.
        s.ready = std::move(result);
    }
    std::lock_guard lock(s.mutex);
    s.running = false;
    // Ended after a shutdown that could not wait for it: the next request starts afresh.
    s.started = false;
    s.stop = false;
    s.cancel = false;
    s.ended.notify_all();
}

} // namespace

// Holds the search lease until it returns, as the sentence store is read throughout. Matches whose
// first English text is empty are passed over; no match gives an empty string.
std::string dictionaryExampleTranslation(const std::string& sentence) {
    SnippetProcessor::SearchLease lease = SnippetProcessor::get()->lockSearch();
    if (lease.search == nullptr || !lease.search->TATOEBA) return {};
    for (const std::uint32_t id : lease.search->TATOEBA->translated_examples_exactly(sentence)) {
        const auto english = lease.search->TATOEBA->tatoeba_translation_eng(id);
        if (!english.empty() && !english.front().empty()) return english.front();
    }
    return {};
}

void setExampleLookup(ExampleLookup lookup) {
    std::lock_guard lock(state().mutex);
    state().exampleLookup = std::move(lookup);
}

Translator configuredTranslator() {
    auto& settings = Settings::SettingsManager::get();
    Translator t;
    t.endpoint = settings.getString("strip.translator.endpoint", "");
    if (!t.endpoint.empty()) {
        t.name = settings.getString("strip.translator.name", "");
        // buildTranslationLine() reads an empty name as no translator, so a nameless one goes by
        // its address.
        if (t.name.empty()) t.name = t.endpoint;
    }
    return t;
}

std::string asSentence(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
        // The ideographic space is three bytes in UTF-8. Its first byte also begins kana, so all
        // three must match; the skip of 2 and the loop's own step pass over them.
        if (c == '\xE3' && i + 2 < text.size() && text[i + 1] == '\x80' && text[i + 2] == '\x80') {
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

// The first request starts the thread. The flags are set under the lock, which the new thread also
// needs before it can look at the slot.
void request(const std::string& line) {
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.pending = line;
        if (!s.started) {
            s.started = true;
            s.running = true;
            s.worker = std::thread(work);
        }
    }
    s.wake.notify_one();
}

std::optional<Result> takeResult() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    std::optional<Result> out = std::move(s.ready);
    // A moved-from optional still counts as filled, so without the reset the next poll would
    // return an empty result.
    s.ready.reset();
    return out;
}

// Waits on a condition variable because a thread's join() has no time limit. True means that the
// worker has ended or was never started.
bool shutdownWithin(int waitMs) {
    State& s = state();
    std::thread worker;
    {
        std::lock_guard lock(s.mutex);
        if (!s.started) return true;
        s.stop = true;
        // Taking the handle out leaves s.worker empty, so a later request() can assign a new
        // thread; assigning over a joinable one would end the program.
        worker = std::move(s.worker);
    }
    // The transfer's progress callback polls this flag; `stop` alone would be noticed only after
    // the transfer.
    s.cancel = true;
    s.wake.notify_all();
    bool ended = false;
    {
        std::unique_lock lock(s.mutex);
        ended = s.ended.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return !s.running; });
    }
    if (ended) {
        if (worker.joinable()) worker.join();
    } else {
        BT_WARN("Strip: the translator did not stop within {} ms; left behind\n", waitMs);
        // Destroying a thread that is neither joined nor detached would end the program. The
        // worker resets the flags itself when it does finish.
        worker.detach();
    }
    std::lock_guard lock(s.mutex);
    s.pending.reset();
    return ended;
}

void shutdown() { shutdownWithin(kStopWaitMs); }

} // namespace VeltoUI::Translation
