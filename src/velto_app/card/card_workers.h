#pragma once
// The word card's work off the UI thread: the word analyser (costly to build, so the start-up
// warm-up builds it and the card never waits for it) and the look-alike kanji index, loaded
// once per run in the background. Both threads are joined by shutdown(), before the core
// library goes away; a failed build or load is logged and tried again later.
#include <memory>
#include <optional>
#include <string>

#include "velto_core/notes/lookup_log.h"

namespace Grammar { class WordAnalyzer; }

namespace VeltoUI::CardWorkers {

// The analyser, or null while it is not built yet (or its last build failed).
std::shared_ptr<const Grammar::WordAnalyzer> analyzer();
// Builds the analyser on the calling thread unless it exists; false when the build threw.
bool buildAnalyzer();
// Starts a build on a background thread when none exists, none runs, and the last failure
// is at least a few seconds old.
void requestAnalyzer();

enum class LookAlikeState { Idle, Loading, Loaded, Failed };
LookAlikeState lookAlikeState();
// Starts the look-alike loader when it is idle, or when its last load failed a while ago.
// True when a loader was started.
bool startLookAlikeLoad(const std::string& databasePath);

// The learner's lookup statistics of a word, read from the user database on a thread of its
// own (a lookup being recorded there at the same moment would hold up the UI thread). The
// newest request replaces one not yet started.
void requestLookupStats(const std::string& word);
// The statistics of that word once read (each answer is handed out once).
std::optional<Notes::LookupStats> takeLookupStats(const std::string& word);

// Stops and joins the background threads; the shell calls it before the core shuts down.
void shutdown();

// For tests: how many analyser builds and look-alike loads were started.
int analyzerBuildsStarted();
int lookAlikeLoadsStarted();

} // namespace VeltoUI::CardWorkers
