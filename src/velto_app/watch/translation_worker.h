#pragma once
// The line translator: an English translation for each new strip line, on a worker thread of
// its own. A stored example sentence with exactly the line's text comes first; otherwise a
// machine translator that speaks the LibreTranslate request over HTTP, at the address the
// user set. Only the newest line is served: lines that waited while a newer one came are
// dropped. The UI thread hands lines in with request() and polls takeResult().
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "velto_app/watch/translation_line.h"

namespace VeltoUI::Translation {

struct Translator {
    std::string name;
    std::string endpoint;
};

// Both empty: the transfer failed.
struct Reply {
    std::string text;
    std::string error;
};

struct Result {
    std::string text; // the line as handed to request()
    TranslationLine translation;
};

// Replies larger than this end the transfer; a translated subtitle line is far smaller.
constexpr std::size_t kMaxReplyBytes = 1 << 20;
constexpr int kTimeoutMs = 8000;

void request(const std::string& line);
std::optional<Result> takeResult();
// Stops the worker: a transfer in progress is aborted, and a worker that does not end within
// `wait` (a transfer stuck where it cannot be aborted) is left behind, never waited for.
void shutdown();
bool shutdownWithin(int waitMs);

// Where the worker finds a stored sentence's English translation (empty: none). The
// dictionary's example sentences unless replaced; tests put failures in here.
using ExampleLookup = std::function<std::string(const std::string& sentence)>;
void setExampleLookup(ExampleLookup lookup);
std::string dictionaryExampleTranslation(const std::string& sentence);

Translator configuredTranslator();
// The line without tabs, line breaks, spaces and ideographic spaces.
std::string asSentence(const std::string& text);
// One blocking HTTP POST; only http and https addresses are tried.
Reply translate(const Translator& translator, const std::string& text, int timeoutMs, const std::atomic<bool>* cancel);
std::string requestBody(const std::string& text);
Reply parseReply(long status, const std::string& body);

} // namespace VeltoUI::Translation
