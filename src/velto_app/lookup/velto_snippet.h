#pragma once
// The word-lookup service: turns a picked text into a word card on a worker thread of its
// own, so the UI thread never waits for a dictionary. It owns the GUI program's one
// dictionary search and lends it to others under its search lock; it keeps a pool of built
// cards and builds queued texts ahead while idle.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <readerwriterqueue/readerwriterqueue.h>

#include "velto_app/lookup/snippet_info.h"

namespace Search { class DictSearch; }
namespace Notes { class LookupLog; }

class SnippetProcessor {
public:
    // Split once when the dictionary opens, so that the first capture's words do not wait for
    // the word index and the morpheme dictionary: kanji, kana and an inflected verb.
    static constexpr const char* kWarmUpSentence = "猫が窓の外を見ていた";

    struct SnippetRequest {
        std::string text;
        std::string context; // the line the text came from; only for the lookup log
        WordChoice choice;   // the entry and reading the line's splitting gave the text
    };

    // A text to build ahead, with the choice its word box made.
    using Prefetch = ChosenText;

    struct PoolEntry {
        std::shared_ptr<const SnippetInfo> card;
        bool withExamples = false;
        std::list<std::string>::iterator place;
    };

    struct SearchLease {
        std::unique_lock<std::mutex> lock;
        Search::DictSearch* search = nullptr; // null until the worker has opened it
    };

    static constexpr std::size_t kPoolLimit = 256;
    static constexpr std::size_t kWaitingRequests = 3;

    // The one service of the process; the first call starts its worker. The service belongs
    // to the thread that made that call (the UI thread): its worker is stopped and joined when
    // that thread ends or the process exits, before any static object is destroyed, so the
    // worker never uses data that is already gone. The object itself stays (stopped) for code
    // that still asks for it late in the exit.
    static SnippetProcessor* get();
    static bool exists();

    // For tests and tools: a service of its own (the process-wide one is get()).
    SnippetProcessor();
    ~SnippetProcessor();
    SnippetProcessor(const SnippetProcessor&) = delete;
    SnippetProcessor& operator=(const SnippetProcessor&) = delete;

    bool addSnippet(const std::string& text, const std::string& context, const WordChoice& choice = {});
    bool addSnippet(const std::wstring& text, const std::string& context);
    static std::string wstring_to_utf8(const std::wstring& text);

    std::string getNextWordSnippet();
    std::shared_ptr<const SnippetInfo> snapshot();
    // The published card together with the text it was built for, read at one moment, so a
    // screen can tell an answer to an earlier request from the answer to the last one.
    struct PublishedCard {
        std::shared_ptr<const SnippetInfo> card;
        std::string text; // empty for the empty card
    };
    PublishedCard publishedCard();
    // The text of the last accepted request (empty after clearSnippet).
    std::string requestedText();
    void clearSnippet();
    void prefetch(std::vector<std::string> texts);
    void prefetchChosen(std::vector<Prefetch> items);
    void clearPool();
    // The main database was replaced (a dictionary job ended): the worker opens it again
    // before its next lookup and forgets the cards built from the old one. Any thread.
    void reopenSearch();
    SearchLease lockSearch();

    // Pool keys tell a text's cards apart by the choice they were built with.
    static std::string poolKey(const std::string& text, const WordChoice& choice);
    std::shared_ptr<const SnippetInfo> poolFind(const std::string& key, bool needExamples);
    void poolStore(const std::string& key, std::shared_ptr<const SnippetInfo> card, bool withExamples);
    SnippetInfo buildInfoCore(const std::string& text, bool withExamples, const std::function<bool()>& cancel,
                              const WordChoice& choice = {}, ExampleSearch exampleSearch = ExampleSearch::Thorough);
    SnippetInfo buildInfoForSnippet(const std::string& text);
    bool runExampleWords();
    bool runOnePrefetch();
    void workerThread();

    // For code that already holds the search lock (WordInfo built by the dictionary screen).
    Search::DictSearch* searchUnlocked() const { return search.load(std::memory_order_acquire); }
    // Ends the worker and waits for it; the shell calls it before the core library shuts down.
    // Safe to call more than once and from several threads.
    void stopAndJoin();
    // The card on show wants its example words described (on the worker, when it is free).
    void wantExampleWords();

    std::atomic<bool> stopRequested{false};
    std::atomic<bool> reopenRequested{false};

private:
    bool requestWaiting() const { return requests.peek() != nullptr; }
    // Work was queued for the worker (a request, prefetches, a stop): it wakes at once.
    void wake();
    // The worker, with nothing to do: sleeps until wake().
    void waitForWork();
    void publish(const std::shared_ptr<const SnippetInfo>& card, const std::string& text);
    void recordLookup(const std::string& text, const std::string& context);
    void serve(SnippetRequest& request);
    // Moves the mailbox's key into `into`; false when it holds none.
    bool takeMailbox(std::string& into);
    // Opens the main database and prepares the word index the segmenter keeps.
    void openSearch();

    moodycamel::BlockingReaderWriterQueue<SnippetRequest, 512> requests{kWaitingRequests};

    std::mutex mailboxMutex;
    bool mailboxFull = false;
    std::string mailbox; // the text of the newest card the worker published

    std::thread worker;
    std::mutex stopMutex; // one joiner at a time
    std::mutex wakeMutex;
    std::condition_variable wakeSignal;
    bool woken = false;

    std::unique_ptr<Search::DictSearch> searchOwner;
    std::atomic<Search::DictSearch*> search{nullptr};
    std::mutex searchMutex;

public:
    std::atomic<int> searchWaiters{0};

private:
    std::mutex poolMutex;
    std::list<std::string> poolOrder;
    std::unordered_map<std::string, PoolEntry> pool;

    std::mutex prefetchMutex;
    std::deque<Prefetch> prefetchQueue;
    // Lookups of the newest batch; reported once the queue has run dry.
    std::size_t prefetchBatch = 0;
    void notePrefetchDone();

public:
    std::atomic<bool> exampleWordsWanted{false};

private:
    std::shared_ptr<const SnippetInfo> lastCard;
    std::string lastText;
    WordChoice lastChoice;
    std::string currentText;
    std::unique_ptr<Notes::LookupLog> lookupLog;

    std::shared_ptr<const SnippetInfo> published;
    std::string publishedText; // what `published` was built for
    std::string wantedText;    // the last accepted request
    std::mutex snapshotMutex;

public:
    std::atomic<bool> busy{false};
    const bool withExamples = true;
};
