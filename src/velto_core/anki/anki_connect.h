#pragma once
// The flashcard bridge: plain C functions around an opaque context that talk to Anki through
// the AnkiConnect add-on (API version 6, JSON over HTTP; the address is the setting
// "anki.connect.url", by default http://127.0.0.1:8765) and keep a record database of the
// study items copied from Anki and the notes added through it ("ankiconnect.db3").
//
// Synchronous calls (connection check, lists, deck creation, counts, items) wait for their one
// request, which has a time limit (setting "anki.connect.timeout_ms", 5000 by default).
// ac_add_note and ac_import_due start a background operation: 0 means it started; the caller
// polls ac_is_busy and then reads ac_get_last_result and ac_get_last_error. One background
// operation runs at a time per context (a second one gets AC_BUSY). ac_cancel and ac_destroy
// end a running operation within a fraction of a second.
//
// Strings in and out are UTF-8. Lists and items handed out are the caller's, released with
// ac_free_strings, ac_free_item and ac_free_items. Every function accepts a null context
// (failing, or answering nothing) and may be called from any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velto_core/anki/anki_record.h"

extern "C" {

struct ac_context;

// Result codes of operations and of the calls that start them.
enum {
    AC_OK = 0,
    AC_NOT_CONNECTED = 1,  // nothing answers at the address
    AC_TIMEOUT = 2,        // the request ran out of time
    AC_BAD_REPLY = 3,      // the reply was not AnkiConnect's
    AC_DUPLICATE = 4,      // Anki holds such a note already
    AC_BAD_ARGUMENT = 5,   // a required text is missing
    AC_BUSY = 6,           // another background operation runs
    AC_DATABASE = 7,       // the record database failed
    AC_CANCELLED = 8,      // the operation was cancelled
    AC_REFUSED = 9,        // AnkiConnect answered with an error
    AC_OLD_VERSION = 10,   // AnkiConnect is older than version 6
};

// States of ac_check_connection.
enum { AC_CONNECTED = 1, AC_DISCONNECTED = 2, AC_VERSION_MISMATCH = 3 };

// Log levels of the log callback.
enum { AC_LOG_ERROR = 0, AC_LOG_WARNING = 1, AC_LOG_INFO = 2, AC_LOG_DEBUG = 3 };

// A note to add; a null text is absent. tags are space-separated.
struct ac_note {
    const char* deck;
    const char* model;
    const char* surface;
    const char* reading;
    const char* meaning;
    const char* example_ja;
    const char* example_en;
    const char* tags;
};

struct ac_result {
    std::int32_t error_code;
    std::int32_t count;   // items imported
    std::int64_t note_id; // the note added
};

// A study item of the record database; each text may be null.
struct ac_item {
    char* surface;
    char* reading;
    char* meaning;
    char* example_ja;
    char* example_en;
    char* notes; // the note's remaining fields, joined
    char* tags;
    char* jlpt;
    char* deck;
    char* model;
    // The note field each text came from; texts sharing a field name the same one. Empty when
    // not known.
    char* surface_field;
    char* reading_field;
    char* meaning_field;
    char* example_ja_field;
    char* example_en_field;
    std::int64_t anki_id;
    std::int64_t local_id;
};

struct ac_session_query {
    std::int32_t seed;
    std::int32_t limit;
    const char* deck_filter; // null: every deck
    void* reserved;
};

typedef void (*ac_log_fn)(int level, const char* text, void* user);
typedef void (*ac_progress_fn)(int percent, const char* text, const char* detail, void* user);

// Opens (creating when needed) the record database at db_path; null when it cannot be opened.
ac_context* ac_create(const char* db_path);
// Cancels a running operation, waits for it and releases the context.
void ac_destroy(ac_context* ctx);
void ac_set_log_callback(ac_context* ctx, ac_log_fn fn, void* user);
// Called from the operation's thread while an import or an add runs.
void ac_set_progress_callback(ac_context* ctx, ac_progress_fn fn, void* user);
// Asks a running background operation to end; it ends with AC_CANCELLED.
void ac_cancel(ac_context* ctx);
// For a context left running at program exit: ends every request in flight at once, the
// background operation's and any synchronous call's, and makes every later request fail as
// cancelled.
void ac_interrupt(ac_context* ctx);

// AC_CONNECTED, AC_DISCONNECTED or AC_VERSION_MISMATCH.
int ac_check_connection(ac_context* ctx);
// AnkiConnect's API version; -1 when it does not answer.
int ac_get_version(ac_context* ctx);

// String lists: the count, or -1 on failure (nothing to free then).
int ac_get_deck_names(ac_context* ctx, char*** out);
// The deck names of the last successful ac_get_deck_names, from the record database.
int ac_get_cached_deck_names(ac_context* ctx, char*** out);
int ac_get_model_names(ac_context* ctx, char*** out);
int ac_get_model_fields(ac_context* ctx, const char* model, char*** out);
void ac_free_strings(char** list, int count);

// Non-zero when the deck exists afterwards ("::" nests decks).
int ac_create_deck(ac_context* ctx, const char* name);
// The next notes fill the note type's field `field` from the note's `key` ("surface",
// "reading", "meaning", "example_ja", "example_en"). Keys sharing a field are joined with
// "<br>". Without a mapping a key goes to the field of its own name, else surface to the
// first field and everything else to the second. Returns 1, or 0 for an unknown key.
int ac_set_field_mapping(ac_context* ctx, const char* key, const char* field);

// Starts adding a note (deck and model default to "Default" and "Basic"); AC_OK when started.
int ac_add_note(ac_context* ctx, const ac_note* note);
// Starts importing up to `limit` notes (0: all) of Anki's search `query` (null: "is:due") into
// the record database; AC_OK when started.
int ac_import_due(ac_context* ctx, const char* query, int limit);
int ac_is_busy(ac_context* ctx);
ac_result ac_get_last_result(ac_context* ctx);
// The last operation's error text; empty when there was none. Valid until the next operation.
const char* ac_get_last_error(ac_context* ctx);

// Items of the record database for a deck (and its subdecks), or of all decks for null.
int ac_get_item_count(ac_context* ctx, const char* deck);
ac_item* ac_get_item(ac_context* ctx, std::int64_t local_id);
void ac_free_item(ac_item* item);
// Up to query->limit items (0: all) in an order fixed by query->seed; *out_count is set.
ac_item* ac_get_session_items(ac_context* ctx, const ac_session_query* query, int* out_count);
void ac_free_items(ac_item* items, int count);
// 1 when a note whose surface is `word` was added through the bridge or imported.
int ac_has_note_for(ac_context* ctx, const char* word);

} // extern "C"

// The lists, the item and the last error of the calls above for C++ callers, each text whole:
// a NUL inside a name, which a C string would cut short, is kept, so that a caller printing
// it can show all of it (escaped). nullopt where the C call fails.
namespace AnkiBridge {

std::optional<std::vector<std::string>> deckNames(ac_context* ctx);
std::optional<std::vector<std::string>> cachedDeckNames(ac_context* ctx);
std::optional<std::vector<std::string>> modelNames(ac_context* ctx);
// An empty list for a note type that Anki does not have.
std::optional<std::vector<std::string>> modelFields(ac_context* ctx, const std::string& model);
std::optional<StudyItem> recordItem(ac_context* ctx, std::int64_t localId);
std::string lastError(ac_context* ctx);

} // namespace AnkiBridge
