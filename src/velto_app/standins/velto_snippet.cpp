// The word-lookup service until it lands: one worker that takes requests and builds nothing.
// It never logs the texts it is given, which may come from the clipboard.
#include "velto_app/velto_snippet.h"

#include "brisktrace/brisktrace.h"
#include "velto_app/popup_text.h"

SnippetProcessor& SnippetProcessor::get() {
    static SnippetProcessor instance;
    return instance;
}

SnippetProcessor::SnippetProcessor() : m_worker([this] { workerThread(); }) {}

SnippetProcessor::~SnippetProcessor() { shutdown(); }

bool SnippetProcessor::addSnippet(const std::string& text, const std::string& /*context*/) {
    if (!PopupText::hasJapanese(text)) {
        BT_DEBUG("Snippet: not looked up, no Japanese in it ({} bytes)\n", text.size());
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (m_requests.size() >= 3) return false;
    m_requests.push_back(text);
    m_wake.notify_one();
    return true;
}

void SnippetProcessor::clearSnippet() { BT_DEBUG("Clearing snippet\n"); }

void SnippetProcessor::shutdown() {
    {
        std::lock_guard lock(m_mutex);
        stopRequested.exchange(true);
    }
    m_wake.notify_all();
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id()) m_worker.join();
}

void SnippetProcessor::workerThread() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return stopRequested.load() || !m_requests.empty(); });
        if (stopRequested.load()) {
            BT_DEBUG("Snippet processor thread stopped\n");
            return;
        }
        m_requests.pop_front();
    }
}
