// The "anki" subcommands over the flashcard bridge.
#include <atomic>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "velto_cli/commands.h"
#include "velto_cli/shown_text.h"
#include "velto_core/anki/anki_client.h"
#include "velto_core/anki/anki_connect.h"

namespace VeltoCli {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The last time the running operation reported progress; the wait below is measured from it.
std::atomic<Clock::rep> g_lastProgress{0};

// The time is kept as a plain tick count in an atomic, so a callback may run on another thread
// than the wait; waitForBridge turns it back into a time point.
void noteProgress() { g_lastProgress.store(Clock::now().time_since_epoch().count()); }

const char* levelTag(int level) {
    switch (level) {
    case 0: return "ERR";
    case 1: return "WRN";
    case 2: return "INF";
    case 3: return "DBG";
    default: return "???";
    }
}

// Log lines go to stderr, which keeps them out of the results on stdout. A null text prints as an
// empty one.
void logCallback(int level, const char* text, void*) {
    std::cerr << "[anki:" << levelTag(level) << "] " << shown(text ? text : "") << "\n" << std::flush;
}

void importProgress(int percent, const char*, const char* detail, void*) {
    noteProgress();
    // The carriage return rewrites one line in place and no newline follows, so importDue ends the
    // line once the wait is over.
    std::cout << "\r[" << percent << "%] " << shown(detail ? detail : "") << std::flush;
}

// Unlike importProgress, this gives each report a line of its own. Both must call noteProgress, or
// waitForBridge would take a working operation for a silent one.
void addProgress(int, const char*, const char* detail, void*) {
    noteProgress();
    std::cout << shown(detail ? detail : "") << "\n" << std::flush;
}

// Polls the started operation every 100 ms. Each request of the bridge has its own time limit;
// this is the command's own guard on top: an operation silent for three of those limits is
// cancelled. False when it had to be cancelled.
bool waitForBridge(ac_context* ctx) {
    // With a request limit of 5000 ms the allowed silence is 15 seconds, counted from the last
    // report and not from the start, so a long import that keeps reporting is not cut off.
    const auto silence = std::chrono::milliseconds(AnkiBridge::configuredTimeoutMs() * 3);
    // Starts the count afresh; otherwise the initial 0 or the time of an earlier operation could
    // already count as too long a silence.
    noteProgress();
    while (ac_is_busy(ctx)) {
        const Clock::time_point last{Clock::duration(g_lastProgress.load())};
        if (Clock::now() - last > silence) {
            // Cancelling does not end the wait at once: it goes on until the bridge is idle,
            // because the caller then returns to anki, which destroys the context.
            ac_cancel(ctx);
            while (ac_is_busy(ctx)) std::this_thread::sleep_for(20ms);
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

void printList(const std::vector<std::string>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) std::cout << "  " << (i + 1) << ". " << shown(list[i]) << std::endl;
}

std::string quoted(const std::string& s) { return "\"" + shown(s) + "\""; }

// Hands an empty option on as null. The pointer borrows from s, so s must be a string that
// outlives its use, not a temporary.
const char* orNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

int check(ac_context* ctx) {
    std::cout << "Checking AnkiConnect connection..." << std::endl;
    const int state = ac_check_connection(ctx);
    const int version = ac_get_version(ctx);
    switch (state) {
    case AC_CONNECTED: std::cout << "Connected (AnkiConnect v" << version << ")" << std::endl; return 0;
    case AC_DISCONNECTED: std::cout << "Disconnected — is Anki running with AnkiConnect installed?" << std::endl; return 1;
    case AC_VERSION_MISMATCH:
        std::cout << "Version mismatch (v" << version << "). Need AnkiConnect v6+." << std::endl;
        return 1;
    default: std::cout << "Unknown status." << std::endl; return 1;
    }
}

int decks(ac_context* ctx) {
    // No value means that the names could not be fetched, an empty list that there are no decks;
    // only the first is a failure.
    if (const auto list = AnkiBridge::deckNames(ctx)) {
        if (list->empty()) {
            std::cout << "No decks found." << std::endl;
            return 0;
        }
        std::cout << "Decks (" << list->size() << "):" << std::endl;
        printList(*list);
        return 0;
    }
    // Anki did not give its list: a failure, whatever the local cache still holds.
    std::cerr << "Error: Could not fetch deck names. Is Anki running?" << std::endl;
    // The cached names are printed as a help, but the result stays 1 so that a script does not
    // take them for Anki's present list.
    const auto cached = AnkiBridge::cachedDeckNames(ctx);
    if (cached && !cached->empty()) {
        std::cout << "Decks (" << cached->size() << "), from the local cache — Anki not reachable:" << std::endl;
        printList(*cached);
    }
    return 1;
}

int models(ac_context* ctx) {
    const auto list = AnkiBridge::modelNames(ctx);
    if (!list) {
        std::cerr << "Error: Could not fetch model names. Is Anki running?" << std::endl;
        return 1;
    }
    if (list->empty()) {
        std::cout << "No models found." << std::endl;
        return 0;
    }
    std::cout << "Models (" << list->size() << "):" << std::endl;
    printList(*list);
    return 0;
}

int fields(ac_context* ctx, const std::string& model) {
    const auto list = AnkiBridge::modelFields(ctx, model);
    if (!list) {
        std::cerr << "Error: Could not fetch fields for " << quoted(model) << ". Is Anki running?" << std::endl;
        return 1;
    }
    if (list->empty()) {
        std::cout << "No fields found for " << quoted(model) << "." << std::endl;
        return 0;
    }
    std::cout << "Fields for " << quoted(model) << " (" << list->size() << "):" << std::endl;
    printList(*list);
    return 0;
}

// For operations that run on after the call: rc tells only that the start failed, while the errors
// of a started one come from ac_get_last_result. The fixed 1 lets callers return this call
// directly.
int startFailure(int rc, const char* what) {
    if (rc == AC_BUSY)
        std::cerr << "Error: Another operation is already in progress." << std::endl;
    else
        std::cerr << "Error: Failed to " << what << " (code " << rc << ")." << std::endl;
    return 1;
}

int importDue(ac_context* ctx, const AnkiOptions& a) {
    // The callback is set before the start, so that the first reports already reach noteProgress.
    ac_set_progress_callback(ctx, importProgress, nullptr);
    const int rc = ac_import_due(ctx, orNull(a.query), a.limit);
    if (rc != 0) return startFailure(rc, "start import");
    const bool ended = waitForBridge(ctx);
    std::cout << std::endl;
    if (!ended) {
        std::cerr << "Error: AnkiConnect stopped answering; the import was cancelled." << std::endl;
        return 1;
    }
    const ac_result r = ac_get_last_result(ctx);
    if (r.error_code == 0) {
        std::cout << "Imported " << r.count << " items." << std::endl;
        return 0;
    }
    std::cerr << "Import failed (code " << r.error_code << "): " << shown(AnkiBridge::lastError(ctx)) << std::endl;
    return 1;
}

int add(ac_context* ctx, const AnkiOptions& a) {
    ac_set_progress_callback(ctx, addProgress, nullptr);
    // The fields are filled by position, so the order must follow ac_note; the two bare nulls
    // leave two fields unset. The pointers borrow from a, which outlives the wait. surface is
    // passed as a string even when empty, unlike the other options.
    const ac_note note{orNull(a.deck), orNull(a.noteType), a.surface.c_str(), orNull(a.reading), orNull(a.meaning),
                       nullptr,        nullptr,            orNull(a.tags)};
    const int rc = ac_add_note(ctx, &note);
    if (rc != 0) return startFailure(rc, "enqueue add-note");
    if (!waitForBridge(ctx)) {
        std::cerr << "Error: AnkiConnect stopped answering; the note was not added." << std::endl;
        return 1;
    }
    const ac_result r = ac_get_last_result(ctx);
    if (r.error_code == 0) {
        std::cout << "Added note (ID: " << r.note_id << ")." << std::endl;
        return 0;
    }
    // A duplicate counts as success, since the note is in Anki either way; adding the same word
    // again therefore returns 0.
    if (r.error_code == AC_DUPLICATE) {
        std::cout << "Already in Anki (duplicate)." << std::endl;
        if (r.note_id != 0) std::cout << "The local record holds it (Anki ID: " << r.note_id << ")." << std::endl;
        return 0;
    }
    std::cerr << "Add failed (code " << r.error_code << "): " << shown(AnkiBridge::lastError(ctx)) << std::endl;
    return 1;
}

// Reports the state without judging it: the result is 0 even when disconnected, where check gives
// 1.
int status(ac_context* ctx, const AnkiOptions& a) {
    const int count = ac_get_item_count(ctx, nullptr);
    std::cout << "Local DB: " << shown(a.database) << std::endl;
    std::cout << "Total study items: " << count << std::endl;
    const int state = ac_check_connection(ctx);
    const int version = ac_get_version(ctx);
    std::cout << "Connection: ";
    switch (state) {
    case AC_CONNECTED: std::cout << "Connected (v" << version << ")"; break;
    case AC_DISCONNECTED: std::cout << "Disconnected"; break;
    case AC_VERSION_MISMATCH: std::cout << "Version mismatch (v" << version << ")"; break;
    default: std::cout << "Unknown"; break;
    }
    std::cout << std::endl;
    return 0;
}

int card(ac_context* ctx, std::int64_t id) {
    const std::optional<AnkiBridge::StudyItem> item = AnkiBridge::recordItem(ctx, id);
    if (!item) {
        std::cerr << "No item found with ID " << id << std::endl;
        return 1;
    }
    std::cout << "ID:       " << item->localId << std::endl;
    std::cout << "Surface:  " << shown(item->surface) << std::endl;
    std::cout << "Reading:  " << shown(item->reading) << std::endl;
    std::cout << "Meaning:  " << shown(item->meaning) << std::endl;
    // Each row pairs a label with a pointer into item, so no text is copied. These rows are left
    // out when empty, while the three above are printed even then.
    const std::pair<const char*, const std::string*> rest[] = {
        {"例文(JP): ", &item->exampleJa}, {"例文(EN): ", &item->exampleEn}, {"Tags:     ", &item->tags},
        {"Deck:     ", &item->deck},      {"Model:    ", &item->model},     {"JLPT:     ", &item->jlpt}};
    for (const auto& [label, text] : rest)
        if (!text->empty()) std::cout << label << shown(*text) << std::endl;
    if (item->ankiId != 0) std::cout << "Anki ID:  " << item->ankiId << std::endl;
    return 0;
}

int createDeck(ac_context* ctx, const std::string& name) {
    // Here a nonzero result means success, the reverse of ac_import_due and ac_add_note, where 0
    // does.
    if (ac_create_deck(ctx, name.c_str()) != 0) {
        std::cout << "Deck " << quoted(name) << " created (or already exists)." << std::endl;
        return 0;
    }
    std::cerr << "Failed to create deck " << quoted(name) << ". Is Anki running?" << std::endl;
    return 1;
}

// Names match exactly, case included. The handler's code goes back unchanged through anki, so a
// new handler should keep to 0 for success and 1 for failure.
int run(ac_context* ctx, const Options& o) {
    const AnkiOptions& a = o.anki;
    const std::string& c = a.command;
    if (c == "check") return check(ctx);
    if (c == "decks") return decks(ctx);
    if (c == "models") return models(ctx);
    if (c == "fields") return fields(ctx, a.model);
    if (c == "import") return importDue(ctx, a);
    if (c == "add") return add(ctx, a);
    if (c == "status") return status(ctx, a);
    if (c == "card") return card(ctx, a.rowId);
    if (c == "create-deck") return createDeck(ctx, a.deckName);
    return 0;
}

} // namespace

int anki(const Options& o) {
    ac_context* ctx = ac_create(o.anki.database.c_str());
    if (!ctx) {
        std::cerr << "Error: Failed to create AnkiConnect context (db: " << shown(o.anki.database) << ")" << std::endl;
        return 1;
    }
    ac_set_log_callback(ctx, logCallback, nullptr);
    // The context belongs to this function. Handlers return their code instead of exiting, so that
    // ac_destroy below runs whichever command was chosen.
    const int code = run(ctx, o);
    ac_destroy(ctx);
    return code;
}

} // namespace VeltoCli
