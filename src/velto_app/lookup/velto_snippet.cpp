/*
 * Runs dictionary lookups on one background thread and hands finished cards to readers as shared,
 * read-only snapshots. addSnippet empties the published card and queues a request; the worker
 * takes it up in serve, which publishes a card from the pool, or a quick one without examples
 * followed by a fuller one. With no request waiting, the worker splits the shown card's example
 * sentences into words, then builds prefetched cards into the pool, and both jobs give way to a
 * new request. searchMutex guards the dictionary search, which reopening replaces; the snapshot,
 * mailbox, prefetch queue and pool each have a mutex of their own.
 */
#include "velto_app/lookup/velto_snippet.h"

#include <chrono>
#include <cstdlib>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/capture_road.h"
#include "velto_app/app/redraw.h"
#include "velto_app/text/popup_text.h"
#include "velto_app/lookup/snippet_card.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/notes/lookup_log.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/text/segmenter.h"
#include "velto_core/text/tokenizer.h"
#include "velto_core/text/unicode_convert.h"

namespace {

// Held only while the service is made; later callers find it through the atomic pointer without
// locking.
std::mutex g_serviceMutex;
std::atomic<SnippetProcessor*> g_service{nullptr};

// Stops the process-wide service when the thread that made it ends. At exit() (or the return
// from main) the exiting thread's thread_local objects are destroyed before any static object,
// so the worker is joined while everything it uses is still alive.
struct ServiceStopper {
    ~ServiceStopper() {
        if (SnippetProcessor* service = g_service.load()) service->stopAndJoin();
    }
};

void stopServiceAtExit() {
    if (SnippetProcessor* service = g_service.load()) service->stopAndJoin();
}

// Whole milliseconds, rounded down: 1,999,999 ns gives 1.
long long millisecondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count() /
           1000000;
}

// Stands for "nothing to show", so that published is never null. Its `complete` is false, unlike
// that of a lookup that ran to its end.
std::shared_ptr<const SnippetInfo> emptyCard() { return std::make_shared<const SnippetInfo>(); }

} // namespace

SnippetProcessor* SnippetProcessor::get() {
    if (SnippetProcessor* service = g_service.load(std::memory_order_acquire)) return service;
    std::lock_guard lock(g_serviceMutex);
    // Two threads can both find no service above; the one that gets the mutex second must take the
    // first one's instead of making another.
    if (SnippetProcessor* service = g_service.load()) return service;
    // Constructed only when control first passes here, so just the thread that makes the service
    // stops it as it ends.
    static thread_local ServiceStopper stopper;
    // Never deleted: a static destroyed late in the exit may still ask for the (stopped) service.
    auto* service = new SnippetProcessor();
    // Release pairs with the acquire load at the top: a thread that sees the pointer also sees the
    // finished object behind it.
    g_service.store(service, std::memory_order_release);
    // An exit from another thread skips the stopper above; this still joins the worker.
    std::atexit(stopServiceAtExit);
    return service;
}

bool SnippetProcessor::exists() { return g_service.load() != nullptr; }

// The thread starts in the body, when all members are initialised, since the worker uses them at
// once.
SnippetProcessor::SnippetProcessor() : published(emptyCard()) {
    worker = std::thread([this] { workerThread(); });
}

SnippetProcessor::~SnippetProcessor() { stopAndJoin(); }

// May be called several times, by the stopper, the exit handler and the destructor. stopMutex
// makes a second caller wait for the first one's join, after which joinable() is false. The worker
// itself must not join, as a thread cannot wait for its own end.
void SnippetProcessor::stopAndJoin() {
    stopRequested.exchange(true);
    wake();
    std::lock_guard lock(stopMutex);
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
}

// Gives an empty string when any part of the text cannot be converted, never a partial one. A
// character beyond U+FFFF has to come as two units, as U+20B9F does in D842 DF9F.
std::string SnippetProcessor::wstring_to_utf8(const std::wstring& text) {
    if (text.empty()) return {};
    // Our wide strings carry UTF-16 units (wchar_t is 32 bits here, so take the low 16 bits).
    std::u16string units;
    units.reserve(text.size());
    for (wchar_t c : text) {
        // The unsigned cast also turns a negative wchar_t into a large value, which is refused
        // here.
        if (static_cast<std::uint32_t>(c) > 0xFFFF) return {};
        units.push_back(static_cast<char16_t>(c));
    }
    bool invalid = false;
    std::u32string code = UnicodeConvert::detail::utf16ToUtf32(units, &invalid);
    if (invalid) return {};
    std::string out = UnicodeConvert::detail::utf32ToUtf8(code, &invalid);
    return invalid ? std::string() : out;
}

bool SnippetProcessor::addSnippet(const std::wstring& text, const std::string& context) {
    return addSnippet(wstring_to_utf8(text), context);
}

// Returns false with the shown card untouched when the text has no Japanese, and with the earlier
// card put back when the queue takes no more. True means only that the request is queued; the card
// comes later through publish.
bool SnippetProcessor::addSnippet(const std::string& text, const std::string& context, const WordChoice& choice) {
    VELTO_TIMED_SCOPE();
    if (!PopupText::hasJapanese(text)) {
        BT_DEBUG("Snippet: not looked up, no Japanese in it: '{}'\n", text);
        return false;
    }
    {
        // A text left over from an earlier card would otherwise be handed out by
        // getNextWordSnippet and replace the new currentText.
        std::lock_guard lock(mailboxMutex);
        mailboxFull = false;
        mailbox.clear();
    }
    std::shared_ptr<const SnippetInfo> setAside;
    std::string setAsideText;
    std::string setAsideWanted;
    {
        // Card and texts change together under one lock; the old ones are kept until the queue has
        // accepted the request.
        std::lock_guard lock(snapshotMutex);
        setAside = published;
        setAsideText = std::move(publishedText);
        setAsideWanted = std::move(wantedText);
        published = emptyCard();
        publishedText.clear();
        wantedText = text;
    }
    // Set before the request is queued: the worker may serve it and clear the flag at once, and
    // setting it afterwards would leave it true with nothing running.
    busy.store(true);
    if (requests.try_enqueue(SnippetRequest{text, context, choice})) {
        currentText = text;
        wake();
        return true;
    }
    {
        std::lock_guard lock(snapshotMutex);
        published = setAside;
        publishedText = std::move(setAsideText);
        wantedText = std::move(setAsideWanted);
    }
    busy.store(false);
    return false;
}

// Hands out a published text once and leaves `into` alone when there is none. The box holds one
// text, so a second publish before it is taken replaces the first.
bool SnippetProcessor::takeMailbox(std::string& into) {
    std::lock_guard lock(mailboxMutex);
    if (!mailboxFull) return false;
    into = std::move(mailbox);
    mailbox.clear();
    mailboxFull = false;
    return true;
}

std::string SnippetProcessor::getNextWordSnippet() {
    std::string key;
    if (takeMailbox(key)) {
        BT_DEBUG("Dequeued snippet: {}\n", key);
        currentText = key;
    }
    return currentText;
}

// The pointer is copied under the lock; the card it leads to stays alive and unchanged for the
// holder even when another is published meanwhile.
std::shared_ptr<const SnippetInfo> SnippetProcessor::snapshot() {
    std::lock_guard lock(snapshotMutex);
    return published;
}

// Both are read under one lock, so the text belongs to the card; reading them in two calls could
// pair a new text with an old card.
SnippetProcessor::PublishedCard SnippetProcessor::publishedCard() {
    std::lock_guard lock(snapshotMutex);
    return {published, publishedText};
}

std::string SnippetProcessor::requestedText() {
    std::lock_guard lock(snapshotMutex);
    return wantedText;
}

void SnippetProcessor::clearSnippet() {
    BT_DEBUG("Clearing snippet\n");
    currentText.clear();
    {
        std::lock_guard lock(snapshotMutex);
        published = emptyCard();
        publishedText.clear();
        wantedText.clear();
    }
    busy.store(false);
}

// Without a choice the pool key is the text itself, so these cards serve plain requests for the
// same text.
void SnippetProcessor::prefetch(std::vector<std::string> texts) {
    std::vector<Prefetch> items;
    items.reserve(texts.size());
    for (std::string& text : texts) items.push_back({std::move(text), {}});
    prefetchChosen(std::move(items));
}

// Replaces what is still queued instead of adding to it. prefetchBatch keeps the size of the new
// list for the report made when the queue runs empty.
void SnippetProcessor::prefetchChosen(std::vector<Prefetch> items) {
    std::size_t count = items.size();
    {
        std::lock_guard lock(prefetchMutex);
        prefetchQueue.assign(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        prefetchBatch = count;
    }
    wake();
    BT_DEBUG("Prefetch: {} lookup(s) queued\n", count);
}

// A flag and not a queue: several calls before the worker looks count as one.
void SnippetProcessor::wantExampleWords() {
    exampleWordsWanted.store(true);
    wake();
}

// woken is set under the mutex so that a signal cannot fall between the worker's check and its
// sleep and be lost. It also remembers a wake that comes while the worker is busy.
void SnippetProcessor::wake() {
    {
        std::lock_guard lock(wakeMutex);
        woken = true;
    }
    wakeSignal.notify_one();
}

// The prefetch queue is left out of the condition on purpose of order: it counts through woken
// alone. An item put back for a lockSearch caller would otherwise keep the worker spinning until
// that caller has the lock.
void SnippetProcessor::waitForWork() {
    std::unique_lock lock(wakeMutex);
    wakeSignal.wait(lock, [this] {
        return woken || requestWaiting() || stopRequested.load() || reopenRequested.load() || exampleWordsWanted.load();
    });
    woken = false;
}

// Both go together, because each pool entry holds an iterator into poolOrder.
void SnippetProcessor::clearPool() {
    std::lock_guard lock(poolMutex);
    pool.clear();
    poolOrder.clear();
}

// The count goes up before the lock is asked for, so a running prefetch sees the waiter and lets
// go early. The pointer stays valid while the lease is held, since the search is replaced and
// closed under the same mutex; it is null once the worker has closed it.
SnippetProcessor::SearchLease SnippetProcessor::lockSearch() {
    searchWaiters.fetch_add(1);
    std::unique_lock lock(searchMutex);
    // A prefetch that gave way to this caller goes on once the lock is free again.
    if (searchWaiters.fetch_sub(1) == 1) wake();
    return SearchLease{std::move(lock), search.load(std::memory_order_acquire)};
}

// The same text with another entry, reading or sense is another card: entry 42 read はし gives the
// text, 42, はし and the sense, parted by the 0x1F control character. Without an entry id, reading
// and sense do not count.
std::string SnippetProcessor::poolKey(const std::string& text, const WordChoice& choice) {
    if (!choice.entryId) return text;
    return text + '\x1f' + std::to_string(choice.entryId) + '\x1f' + choice.reading + '\x1f' + choice.sense;
}

// A card stored without examples counts as missing when they are needed. A hit moves its key to
// the front as the most recently used; splice keeps the stored iterator valid.
std::shared_ptr<const SnippetInfo> SnippetProcessor::poolFind(const std::string& key, bool needExamples) {
    std::lock_guard lock(poolMutex);
    auto it = pool.find(key);
    if (it == pool.end() || (needExamples && !it->second.withExamples)) return nullptr;
    poolOrder.splice(poolOrder.begin(), poolOrder, it->second.place);
    return it->second.card;
}

void SnippetProcessor::poolStore(const std::string& key, std::shared_ptr<const SnippetInfo> card, bool withExamples_) {
    std::lock_guard lock(poolMutex);
    auto it = pool.find(key);
    if (it != pool.end()) {
        it->second.card = std::move(card);
        it->second.withExamples = withExamples_;
        poolOrder.splice(poolOrder.begin(), poolOrder, it->second.place);
        return;
    }
    // The key goes into the list first, as the new entry stores its place there.
    poolOrder.push_front(key);
    pool.emplace(key, PoolEntry{std::move(card), withExamples_, poolOrder.begin()});
    while (pool.size() > kPoolLimit) {
        // The back of the list is the key unused for longest. It must be erased from the map
        // before pop_back destroys the string.
        pool.erase(poolOrder.back());
        poolOrder.pop_back();
    }
}

SnippetInfo SnippetProcessor::buildInfoCore(const std::string& text, bool withExamples_,
                                            const std::function<bool()>& cancel, const WordChoice& choice,
                                            ExampleSearch exampleSearch) {
    // Valid only as long as searchMutex keeps openSearch from replacing the search. Without one
    // the result is an empty card.
    Search::DictSearch* s = search.load(std::memory_order_acquire);
    if (!s) {
        BT_DEBUG("DictSearch not available for snippet '{}'\n", text);
        return SnippetInfo{};
    }
    return buildSnippetCard(*s, text, withExamples_, cancel, choice, exampleSearch);
}

SnippetInfo SnippetProcessor::buildInfoForSnippet(const std::string& text) { return buildInfoCore(text, withExamples, {}); }

// Called on the worker only. lastCard and lastText remember what it showed, for runExampleWords to
// compare and to find the pool key. busy falls after the card is stored, so whoever sees it false
// finds the card there.
void SnippetProcessor::publish(const std::shared_ptr<const SnippetInfo>& card, const std::string& text) {
    lastCard = card;
    lastText = text;
    {
        std::lock_guard lock(mailboxMutex);
        mailbox = text;
        mailboxFull = true;
    }
    {
        std::lock_guard lock(snapshotMutex);
        published = card;
        publishedText = text;
    }
    busy.store(false);
    // The card on screen is drawn with it now, not at the loop's next look.
    Redraw::soon();
}

// Called after publish, so the log does not delay the card. A text already overtaken by a newer
// request is not recorded.
void SnippetProcessor::recordLookup(const std::string& text, const std::string& context) {
    if (lookupLog && !requestWaiting() && !stopRequested.load()) lookupLog->record(text, context);
}

// True means work was tried and the loop should look again; false lets it go on to a prefetch.
bool SnippetProcessor::runExampleWords() {
    // The wish is taken before the work, so one made during it is kept for another run.
    if (!exampleWordsWanted.exchange(false)) return false;
    auto card = snapshot();
    // A new request or clearSnippet puts another card in place; the worker's last card is then no
    // longer the one shown and needs no words.
    if (!card || card != lastCard || card->exampleWordsDone) return false;
    bool anySentence = false;
    for (const auto& w : card->words) anySentence = anySentence || !w.examples.empty();
    if (!anySentence) return false;

    auto t0 = std::chrono::steady_clock::now();
    // Readers may hold the published card, so the tokens go into a copy.
    auto copy = std::make_shared<SnippetInfo>(*card);
    bool ok = false;
    {
        std::lock_guard lock(searchMutex);
        Search::DictSearch* s = search.load(std::memory_order_acquire);
        if (s) ok = describeExampleWords(*s, *copy, [this] { return stopRequested.load() || requestWaiting(); });
    }
    if (ok) {
        bool stillShown = false;
        {
            std::lock_guard lock(snapshotMutex);
            // The card may have been replaced while the words were made; the copy is then dropped,
            // so it cannot cover the newer state.
            if (published == card) {
                published = copy;
                lastCard = copy;
                stillShown = true;
            }
        }
        if (stillShown) {
            poolStore(poolKey(lastText, lastChoice), copy, true);
            BT_INFO("Card: example words, {} ms\n", millisecondsSince(t0));
            BT_DEBUG("Card '{}': example words\n", lastText);
            // The card on screen takes the coloured words at once, not at the loop's next look.
            Redraw::soon();
        }
    } else if (!stopRequested.load()) {
        // Given way to a lookup: the words are still wanted once it is served, even if the
        // card on screen asks no more (a card at rest draws no pass to ask again).
        exampleWordsWanted.store(true);
    }
    return true;
}

// Builds at most one card, so the loop looks at requests between two of them. An item that gives
// way returns to the front of the queue and is started afresh later.
bool SnippetProcessor::runOnePrefetch() {
    Prefetch item;
    {
        std::lock_guard lock(prefetchMutex);
        if (prefetchQueue.empty()) return false;
        item = std::move(prefetchQueue.front());
        prefetchQueue.pop_front();
    }
    const std::string& text = item.text;
    const std::string key = poolKey(text, item.choice);
    if (!search.load(std::memory_order_acquire)) return false;
    if (poolFind(key, withExamples)) {
        notePrefetchDone();
        return true;
    }

    // Also heeds callers of lockSearch, who would otherwise wait for a whole card.
    auto giveWay = [this] { return stopRequested.load() || requestWaiting() || searchWaiters.load() > 0; };
    auto putBack = [&] {
        std::lock_guard lock(prefetchMutex);
        prefetchQueue.push_front(item);
    };
    if (giveWay()) {
        putBack();
        return false;
    }
    auto t0 = std::chrono::steady_clock::now();
    bool gaveWay = false;
    SnippetInfo card;
    {
        std::lock_guard lock(searchMutex);
        card = buildInfoCore(
            text, withExamples,
            [&] {
                // Remembered, because a search waiter can be gone by the time the build returns.
                // Asking giveWay() again would then say no, and a card cut short would go into the
                // pool.
                if (giveWay()) gaveWay = true;
                return gaveWay;
            },
            item.choice, ExampleSearch::IndexOnly);
    }
    if (gaveWay || giveWay()) {
        putBack();
        return false;
    }
    poolStore(key, std::make_shared<const SnippetInfo>(std::move(card)), withExamples);
    BT_DEBUG("Prefetch: '{}' ready in {} ms\n", text, millisecondsSince(t0));
    notePrefetchDone();
    return true;
}

// Reports a batch once, when its last item is done: of three texts the first two find the queue
// not empty, and the third reports 3. Zeroing the size prevents a second report.
void SnippetProcessor::notePrefetchDone() {
    std::size_t batch = 0;
    {
        std::lock_guard lock(prefetchMutex);
        if (!prefetchQueue.empty() || prefetchBatch == 0) return;
        batch = prefetchBatch;
        prefetchBatch = 0;
    }
    CaptureRoad::lookupsDone(batch);
}

// The caller has taken the request off the queue. Work after the first publish stops for a newer
// request, since the user already has a card for this one.
void SnippetProcessor::serve(SnippetRequest& request) {
    const std::string& text = request.text;
    const std::string key = poolKey(text, request.choice);
    BT_DEBUG("Processing user snippet '{}' (entry {})\n", text, request.choice.entryId);
    auto t0 = std::chrono::steady_clock::now();
    if (auto pooled = poolFind(key, withExamples)) {
        lastChoice = request.choice;
        publish(pooled, text);
        BT_INFO("Card of {} bytes: from the pool, {} ms\n", text.size(), millisecondsSince(t0));
        BT_DEBUG("Card '{}': from the pool\n", text);
        recordLookup(text, request.context);
        // A card built ahead looked for its sentences in the index alone; the card opened
        // looks further, and is shown again with what that adds.
        if (!examplesPending(*pooled)) return;
        auto full = std::make_shared<SnippetInfo>(*pooled);
        bool completed = false;
        {
            std::lock_guard lock(searchMutex);
            if (Search::DictSearch* s = search.load(std::memory_order_acquire))
                completed = completeExamples(*s, *full, [this] { return stopRequested.load() || requestWaiting(); });
        }
        if (!completed || stopRequested.load() || requestWaiting()) return;
        publish(full, text);
        poolStore(key, full, true);
        BT_DEBUG("Card '{}': its example sentences looked for further\n", text);
        return;
    }
    std::shared_ptr<const SnippetInfo> firstView;
    {
        // Built without a cancel, so a request that was taken up gets its first view even if
        // another already waits.
        std::lock_guard lock(searchMutex);
        firstView = std::make_shared<const SnippetInfo>(buildInfoCore(text, false, {}, request.choice));
    }
    lastChoice = request.choice;
    publish(firstView, text);
    BT_INFO("Card of {} bytes: built, {} ms to first view\n", text.size(), millisecondsSince(t0));
    BT_DEBUG("Card '{}': built\n", text);
    recordLookup(text, request.context);

    if (!withExamples || stopRequested.load() || requestWaiting()) return;
    std::shared_ptr<const SnippetInfo> full;
    {
        std::lock_guard lock(searchMutex);
        full = std::make_shared<const SnippetInfo>(
            buildInfoCore(text, true, [this] { return stopRequested.load() || requestWaiting(); }, request.choice));
    }
    // The build may have been cut short, and such a card must be neither shown nor pooled. Asking
    // again is enough here: a waiting request stays in the queue until this thread takes it.
    if (stopRequested.load() || requestWaiting()) return;
    publish(full, text);
    poolStore(key, full, true);
}

// Leaves the opening to the worker, which does it between two jobs.
void SnippetProcessor::reopenSearch() {
    reopenRequested = true;
    wake();
}

void SnippetProcessor::openSearch() {
    // Opened before the lock is taken, so the old search stays usable meanwhile.
    auto opened = std::make_unique<Search::DictSearch>();
    std::lock_guard lock(searchMutex);
    // The new pointer is stored before the assignment below destroys the old search, so the atomic
    // never leads to a deleted one.
    search.store(opened.get(), std::memory_order_release);
    searchOwner = std::move(opened);
    if (searchOwner->JMDICT) {
        Tokenizer::JMDictTokenizerDict dict(searchOwner->JMDICT.get());
        dict.contains(std::u32string_view(U"\u306E", 1));
        // Our segmenter keeps its word index in memory: build it now, not on the first capture.
        // A sentence of kanji, kana and an inflected verb also brings in the morpheme
        // dictionary and the tables a capture's splitting reads.
        Segmenter::words(kWarmUpSentence, *searchOwner);
    }
}

void SnippetProcessor::workerThread() {
    BT_DEBUG("Snippet processor thread started\n");
    openSearch();
    BT_DEBUG("DictSearch initialised on worker thread\n");
    lookupLog = std::make_unique<Notes::LookupLog>();

    // Lives outside the try block so that the handler can still name the text.
    std::string lastTaken;
    while (true) {
        if (stopRequested.load()) {
            BT_DEBUG("Snippet processor thread stopped\n");
            break;
        }
        // Cleared before the opening, so a call that comes during it causes another. The pool is
        // emptied because its cards came from the earlier dictionaries.
        if (reopenRequested.exchange(false)) {
            openSearch();
            clearPool();
            BT_INFO("Word lookup: the dictionaries were opened again\n");
        }
        bool serving = false;
        SnippetRequest request;
        try {
            // Requests come first, then example words, then one prefetch. After each job the loop
            // starts over, so a stop or reopen is noticed between jobs.
            if (requests.try_dequeue(request)) {
                serving = true;
            } else if (runExampleWords() || runOnePrefetch()) {
                continue;
            } else {
                waitForWork();
                continue;
            }
            lastTaken = request.text;
            serve(request);
        } catch (const std::exception& e) {
            BT_ERROR("Card of {} bytes: {} failed: {}\n", lastTaken.size(), serving ? "the lookup" : "a prefetch", e.what());
            BT_DEBUG("Card '{}': failed\n", lastTaken);
            // Clears busy and shows an empty card, so nobody waits for a lookup that failed; the
            // loop goes on with the next job.
            if (serving) publish(emptyCard(), lastTaken);
        }
    }
    // The search and the log are closed on this thread, before the core library shuts down.
    search.store(nullptr, std::memory_order_release);
    {
        // Waits for whoever still holds a lease. Later callers of lockSearch find the null stored
        // above.
        std::lock_guard lock(searchMutex);
        searchOwner.reset();
    }
    lookupLog.reset();
}
