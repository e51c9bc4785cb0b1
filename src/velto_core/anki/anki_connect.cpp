// The flashcard bridge's C functions: the context, its background operation and the calls
// that wait for one AnkiConnect request.
#include "velto_core/anki/anki_connect.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "velto_core/anki/anki_client.h"
#include "velto_core/anki/anki_note_fields.h"
#include "velto_core/anki/anki_record.h"
#include "velto_core/velto_core.h"

using nlohmann::json;

// Shared by the caller's threads and one worker thread. An operation takes busy in startOperation,
// runs its work on worker and ends in finish, which stores the result and gives busy back. Calls
// that wait for a reply run on the caller's thread beside it and leave busy alone.
struct ac_context {
    std::string path;
    std::unique_ptr<AnkiBridge::Record> record;
    // The address and time limit are read for every request, so a changed setting counts at once.
    AnkiBridge::Client client() const { return {AnkiBridge::configuredUrl(), AnkiBridge::configuredTimeoutMs()}; }

    std::mutex mtx; // guards everything below but the atomics
    ac_log_fn logFn = nullptr;
    void* logUser = nullptr;
    ac_progress_fn progressFn = nullptr;
    void* progressUser = nullptr;
    std::map<std::string, std::string> mapping;
    ac_result last{};
    std::string lastError;
    std::string lastErrorOut; // what ac_get_last_error hands out

    std::atomic<bool> busy{false};
    std::atomic<bool> cancel{false};      // the background operation's requests
    std::atomic<bool> interrupted{false}; // every request, for good
    // Joined before a new thread is put here and before the context is deleted, since a
    // std::thread destroyed or overwritten while joinable ends the program.
    std::thread worker;

    // The function and its user pointer are copied together under the lock and called without it.
    // The mutex is not recursive, so a callback that called ac_get_last_error, say, would
    // otherwise deadlock.
    void log(int level, const std::string& text) {
        ac_log_fn fn;
        void* user;
        {
            std::lock_guard lock(mtx);
            fn = logFn;
            user = logUser;
        }
        if (fn) fn(level, text.c_str(), user);
    }
    void progress(int percent, const char* text, const std::string& detail) {
        ac_progress_fn fn;
        void* user;
        {
            std::lock_guard lock(mtx);
            fn = progressFn;
            user = progressUser;
        }
        if (fn) fn(percent, text, detail.c_str(), user);
    }
    // The end of an operation, to be called once on each of its paths. The result is stored before
    // busy falls, so a caller that sees ac_is_busy return 0 finds the final result. A failure can
    // still carry a count: an import cancelled after 40 notes reports AC_CANCELLED with 40.
    void finish(int code, std::int32_t count, std::int64_t noteId, const std::string& error) {
        {
            std::lock_guard lock(mtx);
            last = {code, count, noteId};
            lastError = error;
        }
        if (code != AC_OK) log(AC_LOG_WARNING, "operation failed (code " + std::to_string(code) + "): " + error);
        busy.store(false);
    }
};

namespace {

using AnkiBridge::Reply;
using AnkiBridge::StudyItem;

std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// Allocated with malloc, because ac_free_strings and releaseItem give the text back with free.
// Without memory the result is null. The extra byte holds the closing zero.
char* copyText(const std::string& s) {
    char* out = static_cast<char*>(std::malloc(s.size() + 1));
    if (out) std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

// Returns the number of names, which the caller needs again for ac_free_strings. A null out asks
// for the count alone; an empty list gives 0 and a null pointer; -1 means there was no memory for
// the list.
int handOut(const std::vector<std::string>& names, char*** out) {
    if (!out) return static_cast<int>(names.size());
    *out = nullptr;
    if (names.empty()) return 0;
    auto** list = static_cast<char**>(std::calloc(names.size(), sizeof(char*)));
    if (!list) return -1;
    for (size_t i = 0; i < names.size(); ++i) list[i] = copyText(names[i]);
    *out = list;
    return static_cast<int>(names.size());
}

// Waits for one request. No value means failure, which an empty list is not. The request listens
// to interrupted only, so ac_cancel, which acts on the background operation, does not end it.
std::optional<std::vector<std::string>> stringList(ac_context* ctx, const char* action, const json& params) {
    Reply r = ctx->client().call(action, params, &ctx->interrupted);
    if (r.code != AC_OK || !r.result.is_array()) {
        ctx->log(AC_LOG_ERROR, std::string(action) + ": " + (r.code == AC_OK ? "the reply holds no list" : r.error));
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const auto& v : r.result) {
        if (!v.is_string()) {
            ctx->log(AC_LOG_ERROR, std::string(action) + ": the reply's list holds " + v.type_name() + ", not names");
            return std::nullopt;
        }
        names.push_back(v.get<std::string>());
    }
    return names;
}

// Writes over out's pointers without freeing them, so out must be fresh memory. A new text member
// of ac_item needs a line here and a place in releaseItem's list, or it stays unfilled or leaks.
void fillItem(ac_item& out, const StudyItem& it) {
    out.surface = copyText(it.surface);
    out.reading = copyText(it.reading);
    out.meaning = copyText(it.meaning);
    out.example_ja = copyText(it.exampleJa);
    out.example_en = copyText(it.exampleEn);
    out.notes = copyText(it.notes);
    out.tags = copyText(it.tags);
    out.jlpt = copyText(it.jlpt);
    out.deck = copyText(it.deck);
    out.model = copyText(it.model);
    out.surface_field = copyText(it.surfaceField);
    out.reading_field = copyText(it.readingField);
    out.meaning_field = copyText(it.meaningField);
    out.example_ja_field = copyText(it.exampleJaField);
    out.example_en_field = copyText(it.exampleEnField);
    out.anki_id = it.ankiId;
    out.local_id = it.localId;
}

void releaseItem(ac_item& it) {
    for (char* p : {it.surface, it.reading, it.meaning, it.example_ja, it.example_en, it.notes, it.tags, it.jlpt,
                    it.deck, it.model, it.surface_field, it.reading_field, it.meaning_field, it.example_ja_field,
                    it.example_en_field})
        std::free(p);
}

// Starts a background operation unless one runs.
template <class Work> int startOperation(ac_context* ctx, Work work) {
    bool expected = false;
    // Checks and sets busy in one step: of two callers at the same moment one gets through and the
    // other gets AC_BUSY.
    if (!ctx->busy.compare_exchange_strong(expected, true)) return AC_BUSY;
    if (ctx->worker.joinable()) ctx->worker.join(); // the previous one has finished
    // After ac_interrupt nothing new starts. busy is given back by hand, since no worker will run
    // finish; otherwise every later start would answer AC_BUSY.
    if (ctx->interrupted.load()) {
        ctx->busy.store(false);
        return AC_CANCELLED;
    }
    ctx->cancel.store(false);
    {
        std::lock_guard lock(ctx->mtx);
        ctx->last = {};
        ctx->lastError.clear();
    }
    try {
        ctx->worker = std::thread([ctx, work = std::move(work)]() mutable {
            veltoCoreThreadStarted();
            try {
                work();
            } catch (const std::exception& e) {
                // An exception that left the thread's function would end the program. It becomes a
                // result instead, and finish gives busy back.
                ctx->finish(AC_DATABASE, 0, 0, e.what());
            }
        });
    } catch (const std::exception&) {
        ctx->busy.store(false);
        return AC_DATABASE;
    }
    return AC_OK;
}

// A text inside a quoted term of Anki's search, matched as it stands: quotes and backslashes
// escaped, and the wildcards * and _ taken literally.
std::string searchLiteral(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\' || c == '*' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

// The id of the note of this type whose first field holds exactly this value; 0 when Anki
// has none (or does not say).
std::int64_t existingNote(ac_context* ctx, const std::string& model, const std::string& field, const std::string& value) {
    // Two quoted terms, both of which must match: for the type Basic, the field Front and the
    // value 犬 the query is "note:Basic" "Front:犬".
    const std::string query =
        "\"note:" + searchLiteral(model) + "\" \"" + searchLiteral(field) + ":" + searchLiteral(value) + "\"";
    Reply found = ctx->client().call("findNotes", {{"query", query}}, &ctx->cancel);
    if (found.code != AC_OK || !found.result.is_array()) return 0;
    json ids = json::array();
    for (const auto& id : found.result)
        if (id.is_number_integer() && ids.size() < 16) ids.push_back(id);
    if (ids.empty()) return 0;
    Reply info = ctx->client().call("notesInfo", {{"notes", ids}}, &ctx->cancel);
    if (info.code != AC_OK || !info.result.is_array()) return 0;
    for (const auto& n : info.result) {
        if (!n.is_object()) continue;
        const auto id = n.find("noteId");
        const auto fields = n.find("fields");
        if (id == n.end() || !id->is_number_integer() || fields == n.end() || !fields->is_object()) continue;
        const auto f = fields->find(field);
        if (f == fields->end() || !f->is_object()) continue;
        const auto v = f->find("value");
        // The search is looser than an exact match, for one in letter case, so the value is
        // compared here in full before the id is taken.
        if (v != f->end() && v->is_string() && v->get_ref<const std::string&>() == value) return id->get<std::int64_t>();
    }
    return 0;
}

// Runs on the worker: asks for the type's field names, adds the note, then writes it to the local
// record. The record comes last since it needs the note's id from Anki. note and mapping are this
// thread's own copies, so nothing the caller changes later reaches them.
void addNoteWork(ac_context* ctx, AnkiBridge::NoteTexts note, std::map<std::string, std::string> mapping) {
    ctx->progress(0, "add", "Adding \"" + note.surface + "\" to deck \"" + note.deck + "\"...");
    Reply fields = ctx->client().call("modelFieldNames", {{"modelName", note.model}}, &ctx->cancel);
    if (fields.code != AC_OK) return ctx->finish(fields.code, 0, 0, fields.error);
    std::vector<std::string> names;
    if (fields.result.is_array())
        for (const auto& v : fields.result)
            if (v.is_string()) names.push_back(v.get<std::string>());
    if (names.empty()) return ctx->finish(AC_REFUSED, 0, 0, "The note type \"" + note.model + "\" has no fields.");
    // With allowDuplicate false AnkiConnect refuses a second note with an error that speaks of a
    // duplicate; Client::call turns it into AC_DUPLICATE, which the branch below relies on.
    json params = {{"note",
                    {{"deckName", note.deck},
                     {"modelName", note.model},
                     {"fields", AnkiBridge::noteFields(note, names, mapping)},
                     {"tags", AnkiBridge::splitTags(note.tags)},
                     {"options", {{"allowDuplicate", false}}}}}};
    Reply added = ctx->client().call("addNote", params, &ctx->cancel);
    std::int64_t noteId = 0;
    if (added.code == AC_DUPLICATE) {
        // An add ended before its note reached the local record (the program was killed) left
        // the note in Anki: found again, it is recorded now, so that a retry heals the record.
        const std::string& first = names.front();
        // Anki tells duplicates by the first field, so that is the one searched. The value is
        // taken from params, as it was sent, not from note.
        noteId = existingNote(ctx, note.model, first, params["note"]["fields"].value(first, std::string()));
        if (noteId == 0) return ctx->finish(AC_DUPLICATE, 0, 0, added.error);
    } else if (added.code != AC_OK) {
        return ctx->finish(added.code, 0, 0, added.error);
    } else if (!added.result.is_number_integer()) {
        return ctx->finish(AC_BAD_REPLY, 0, 0, "AnkiConnect gave no note id for the new note.");
    } else {
        noteId = added.result.get<std::int64_t>();
    }
    StudyItem item;
    item.ankiId = noteId;
    item.surface = note.surface;
    item.reading = note.reading;
    item.meaning = note.meaning;
    item.exampleJa = note.exampleJa;
    item.exampleEn = note.exampleEn;
    item.tags = note.tags;
    item.jlpt = AnkiBridge::jlptOfTags(note.tags);
    item.deck = note.deck;
    item.model = note.model;
    AnkiBridge::nameFields(item, AnkiBridge::fieldsOfKeys(note, names, mapping));
    // If store throws, startOperation reports AC_DATABASE while the note is already in Anki; a
    // retry then goes through the duplicate branch, which can record it.
    ctx->record->store(item);
    // The code stays AC_DUPLICATE even when the note was found and recorded, with a count of 0.
    // The nonzero note id tells this case from a duplicate that was not found.
    if (added.code == AC_DUPLICATE) return ctx->finish(AC_DUPLICATE, 0, item.ankiId, added.error);
    ctx->progress(100, "add", "Added \"" + note.surface + "\".");
    ctx->finish(AC_OK, 1, item.ankiId, {});
}

// Goes from cards to notes: finds the cards, reads them in batches, keeps one item per note,
// fetches the notes' tags and stores the items. limit counts notes, and 0 or less means no limit.
// What was stored before a failed request or a cancel stays stored, and the result reported here
// gives that number.
void importWork(ac_context* ctx, std::string query, int limit) {
    ctx->progress(0, "import", "Searching: " + query);
    Reply found = ctx->client().call("findCards", {{"query", query}}, &ctx->cancel);
    if (found.code != AC_OK) return ctx->finish(found.code, 0, 0, found.error);
    std::vector<std::int64_t> cards;
    if (!found.result.is_array()) return ctx->finish(AC_BAD_REPLY, 0, 0, "findCards gave no list of cards.");
    for (const auto& v : found.result) {
        if (!v.is_number_integer()) return ctx->finish(AC_BAD_REPLY, 0, 0, "findCards gave a card that is not a number.");
        cards.push_back(v.get<std::int64_t>());
    }
    // A note can have several cards, and these may fall into different batches, so the set lives
    // outside the loop. Cards 11 and 12 of note 7 give one item.
    std::set<std::int64_t> notesSeen;
    std::int32_t imported = 0;
    constexpr size_t kBatch = 100;
    // 250 cards make the batches 0 to 99, 100 to 199 and 200 to 249; std::min cuts the last one to
    // the list's end.
    for (size_t start = 0; start < cards.size(); start += kBatch) {
        if (limit > 0 && imported >= limit) break;
        if (ctx->cancel.load()) return ctx->finish(AC_CANCELLED, imported, 0, "The import was cancelled.");
        std::vector<std::int64_t> batch(cards.begin() + static_cast<long>(start),
                                        cards.begin() + static_cast<long>(std::min(cards.size(), start + kBatch)));
        Reply info = ctx->client().call("cardsInfo", {{"cards", batch}}, &ctx->cancel);
        if (info.code != AC_OK) return ctx->finish(info.code, imported, 0, info.error);
        if (!info.result.is_array()) return ctx->finish(AC_BAD_REPLY, imported, 0, "cardsInfo gave no list.");
        std::vector<StudyItem> items;
        for (const auto& card : info.result) {
            // Counts the stored items and those waiting in this batch: with a limit of 5 and 3
            // stored, the batch may add 2.
            if (limit > 0 && imported + static_cast<std::int32_t>(items.size()) >= limit) break;
            if (!card.is_object()) return ctx->finish(AC_BAD_REPLY, imported, 0, "cardsInfo gave a card that is not an object.");
            std::optional<StudyItem> item = AnkiBridge::itemOfCard(card);
            if (item && notesSeen.insert(item->ankiId).second) items.push_back(std::move(*item));
        }
        // Cards do not carry their note's tags; the notes do.
        std::vector<std::int64_t> noteIds;
        for (const auto& it : items) noteIds.push_back(it.ankiId);
        Reply notes = noteIds.empty() ? Reply{} : ctx->client().call("notesInfo", {{"notes", noteIds}}, &ctx->cancel);
        // A cancel ends the import before this batch is stored. Another failure of notesInfo costs
        // only the tags: the items are stored with empty ones and a warning is logged.
        if (notes.code == AC_CANCELLED) return ctx->finish(AC_CANCELLED, imported, 0, notes.error);
        std::map<std::int64_t, std::string> tagsOf;
        if (notes.code == AC_OK && notes.result.is_array()) {
            for (const auto& n : notes.result) {
                if (!n.is_object() || !n.contains("noteId") || !n["noteId"].is_number_integer()) continue;
                std::string tags;
                if (n.contains("tags") && n["tags"].is_array())
                    for (const auto& t : n["tags"])
                        if (t.is_string()) tags += (tags.empty() ? "" : " ") + t.get<std::string>();
                tagsOf[n["noteId"].get<std::int64_t>()] = tags;
            }
        } else if (!noteIds.empty()) {
            ctx->log(AC_LOG_WARNING, "notesInfo: " + notes.error);
        }
        // An upper bound, as several cards can share a note: 10 cards of 8 notes end at "8/10" and
        // 80 percent.
        const size_t total = limit > 0 ? std::min<size_t>(static_cast<size_t>(limit), cards.size()) : cards.size();
        for (auto& item : items) {
            item.tags = tagsOf[item.ankiId];
            item.jlpt = AnkiBridge::jlptOfTags(item.tags);
            ctx->record->store(item);
            ++imported;
            ctx->progress(static_cast<int>(imported * 100 / std::max<size_t>(total, 1)), "import",
                          std::to_string(imported) + "/" + std::to_string(total) + " " + item.surface);
        }
    }
    ctx->finish(AC_OK, imported, 0, {});
}

} // namespace

namespace AnkiBridge {

std::optional<std::vector<std::string>> deckNames(ac_context* ctx) {
    if (!ctx) return std::nullopt;
    auto names = stringList(ctx, "deckNames", json::object());
    if (!names) return std::nullopt;
    try {
        ctx->record->setDeckNames(*names);
    } catch (const std::exception& e) {
        ctx->log(AC_LOG_WARNING, std::string("the deck list was not kept: ") + e.what());
    }
    return names;
}

std::optional<std::vector<std::string>> cachedDeckNames(ac_context* ctx) {
    if (!ctx) return std::nullopt;
    try {
        return ctx->record->deckNames();
    } catch (const std::exception& e) {
        ctx->log(AC_LOG_ERROR, std::string("cached deck names: ") + e.what());
        return std::nullopt;
    }
}

std::optional<std::vector<std::string>> modelNames(ac_context* ctx) {
    if (!ctx) return std::nullopt;
    return stringList(ctx, "modelNames", json::object());
}

std::optional<std::vector<std::string>> modelFields(ac_context* ctx, const std::string& model) {
    if (!ctx) return std::nullopt;
    // Sends the request itself instead of using stringList, which would log the refusal and lose
    // the code that tells an unknown note type from a failure.
    Reply r = ctx->client().call("modelFieldNames", {{"modelName", model}}, &ctx->interrupted);
    // A note type that Anki does not have is an empty list; any other refusal ("collection is
    // not available") is a failure like a missing reply.
    if (r.code == AC_REFUSED && r.error.find("model was not found") != std::string::npos) return std::vector<std::string>{};
    if (r.code != AC_OK || !r.result.is_array()) {
        ctx->log(AC_LOG_ERROR, "modelFieldNames: " + (r.code == AC_OK ? std::string("the reply holds no list") : r.error));
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const auto& v : r.result) {
        if (!v.is_string()) {
            ctx->log(AC_LOG_ERROR, "modelFieldNames: the reply's list holds " + std::string(v.type_name()) + ", not names");
            return std::nullopt;
        }
        names.push_back(v.get<std::string>());
    }
    return names;
}

std::optional<StudyItem> recordItem(ac_context* ctx, std::int64_t localId) {
    if (!ctx) return std::nullopt;
    try {
        return ctx->record->item(localId);
    } catch (const std::exception& e) {
        ctx->log(AC_LOG_ERROR, std::string("item: ") + e.what());
        return std::nullopt;
    }
}

std::string lastError(ac_context* ctx) {
    if (!ctx) return {};
    std::lock_guard lock(ctx->mtx);
    return ctx->lastError;
}

} // namespace AnkiBridge

extern "C" {

// Null for a null or empty path and when the record throws while being opened, so that no
// std::exception crosses the C interface. The unique_ptr frees the context on that path; otherwise
// the caller owns it and ends it with ac_destroy.
ac_context* ac_create(const char* db_path) {
    if (!db_path || !*db_path) return nullptr;
    try {
        auto ctx = std::make_unique<ac_context>();
        ctx->path = db_path;
        // The record lives beside the main database, whose folder may not exist yet.
        std::error_code ec;
        const std::filesystem::path parent = std::filesystem::u8path(db_path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        ctx->record = std::make_unique<AnkiBridge::Record>(db_path);
        return ctx.release();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Cancels and then waits, because the worker uses ctx until its end. It must not be called from a
// progress callback, which runs on the very thread joined here, nor while another call on ctx is
// under way.
void ac_destroy(ac_context* ctx) {
    if (!ctx) return;
    ctx->cancel.store(true);
    if (ctx->worker.joinable()) ctx->worker.join();
    delete ctx;
}

// Both values change under one lock, so log cannot pair a new function with an old user pointer. A
// log call already past its copy may still use the old pair after this returns, so the old user
// data must outlive it.
void ac_set_log_callback(ac_context* ctx, ac_log_fn fn, void* user) {
    if (!ctx) return;
    std::lock_guard lock(ctx->mtx);
    ctx->logFn = fn;
    ctx->logUser = user;
}

void ac_set_progress_callback(ac_context* ctx, ac_progress_fn fn, void* user) {
    if (!ctx) return;
    std::lock_guard lock(ctx->mtx);
    ctx->progressFn = fn;
    ctx->progressUser = user;
}

// Only raises the flag: the worker notices it at its next check, and ac_is_busy stays 1 until
// finish has run. Without a running operation nothing is set.
void ac_cancel(ac_context* ctx) {
    if (ctx && ctx->busy.load()) ctx->cancel.store(true);
}

// Reaches the waiting calls through interrupted and the background operation through cancel.
// Nothing clears interrupted again, so later requests on this context see it too.
void ac_interrupt(ac_context* ctx) {
    if (!ctx) return;
    ctx->interrupted.store(true);
    ctx->cancel.store(true);
}

int ac_check_connection(ac_context* ctx) {
    if (!ctx) return AC_DISCONNECTED;
    std::string error;
    const int v = ctx->client().version(&error, &ctx->interrupted);
    if (v < 0) {
        ctx->log(AC_LOG_INFO, "no AnkiConnect at " + ctx->client().url() + ": " + error);
        return AC_DISCONNECTED;
    }
    return v >= 6 ? AC_CONNECTED : AC_VERSION_MISMATCH;
}

int ac_get_version(ac_context* ctx) { return ctx ? ctx->client().version(nullptr, &ctx->interrupted) : -1; }

// *out is cleared first, so after a failure (-1) the caller holds a null list, which
// ac_free_strings ignores. The other list functions do the same.
int ac_get_deck_names(ac_context* ctx, char*** out) {
    if (out) *out = nullptr;
    auto names = AnkiBridge::deckNames(ctx);
    return names ? handOut(*names, out) : -1;
}

int ac_get_cached_deck_names(ac_context* ctx, char*** out) {
    if (out) *out = nullptr;
    auto names = AnkiBridge::cachedDeckNames(ctx);
    return names ? handOut(*names, out) : -1;
}

int ac_get_model_names(ac_context* ctx, char*** out) {
    if (out) *out = nullptr;
    auto names = AnkiBridge::modelNames(ctx);
    return names ? handOut(*names, out) : -1;
}

int ac_get_model_fields(ac_context* ctx, const char* model, char*** out) {
    if (out) *out = nullptr;
    if (!model) return -1;
    auto names = AnkiBridge::modelFields(ctx, model);
    return names ? handOut(*names, out) : -1;
}

void ac_free_strings(char** list, int count) {
    if (!list) return;
    for (int i = 0; i < count; ++i) std::free(list[i]);
    std::free(list);
}

int ac_create_deck(ac_context* ctx, const char* name) {
    if (!ctx || !name || !*name) return 0;
    Reply r = ctx->client().call("createDeck", {{"deck", name}}, &ctx->interrupted);
    // Anki answers with the deck's id; anything else did not come from a deck being made.
    if (r.code == AC_OK && !r.result.is_number_integer()) {
        ctx->log(AC_LOG_ERROR, std::string("createDeck: the reply is ") + r.result.type_name() + ", not a deck id");
        return 0;
    }
    if (r.code != AC_OK) ctx->log(AC_LOG_ERROR, "createDeck: " + r.error);
    return r.code == AC_OK ? 1 : 0;
}

// Returns 0 for a key that isNoteKey does not accept. A null or empty field removes the mapping.
// The change counts for adds started later, as ac_add_note copies the map.
int ac_set_field_mapping(ac_context* ctx, const char* key, const char* field) {
    if (!ctx || !key || !AnkiBridge::isNoteKey(key)) return 0;
    std::lock_guard lock(ctx->mtx);
    if (!field || !*field)
        ctx->mapping.erase(key);
    else
        ctx->mapping[key] = field;
    return 1;
}

// AC_OK only means that the add has started; its outcome comes from ac_get_last_result once
// ac_is_busy returns 0. The texts are copied before the thread starts, so the caller may free note
// right after the return.
int ac_add_note(ac_context* ctx, const ac_note* note) {
    if (!ctx) return AC_NOT_CONNECTED;
    if (!note || !note->surface || !*note->surface) return AC_BAD_ARGUMENT;
    AnkiBridge::NoteTexts texts;
    texts.deck = note->deck && *note->deck ? note->deck : "Default";
    texts.model = note->model && *note->model ? note->model : "Basic";
    texts.surface = note->surface;
    texts.reading = text(note->reading);
    texts.meaning = text(note->meaning);
    texts.exampleJa = text(note->example_ja);
    texts.exampleEn = text(note->example_en);
    texts.tags = text(note->tags);
    std::map<std::string, std::string> mapping;
    {
        std::lock_guard lock(ctx->mtx);
        mapping = ctx->mapping;
    }
    return startOperation(ctx, [ctx, texts = std::move(texts), mapping = std::move(mapping)]() mutable {
        addNoteWork(ctx, std::move(texts), std::move(mapping));
    });
}

int ac_import_due(ac_context* ctx, const char* query, int limit) {
    if (!ctx) return AC_NOT_CONNECTED;
    std::string q = query && *query ? query : "is:due";
    return startOperation(ctx, [ctx, q = std::move(q), limit]() mutable { importWork(ctx, std::move(q), limit); });
}

int ac_is_busy(ac_context* ctx) { return ctx && ctx->busy.load() ? 1 : 0; }

ac_result ac_get_last_result(ac_context* ctx) {
    if (!ctx) return {AC_NOT_CONNECTED, 0, 0};
    std::lock_guard lock(ctx->mtx);
    return ctx->last;
}

// The worker may replace lastError at any moment, so the pointer goes to a separate copy. It holds
// until the next ac_get_last_error on this context or until ac_destroy.
const char* ac_get_last_error(ac_context* ctx) {
    if (!ctx) return "";
    std::lock_guard lock(ctx->mtx);
    ctx->lastErrorOut = ctx->lastError;
    return ctx->lastErrorOut.c_str();
}

int ac_get_item_count(ac_context* ctx, const char* deck) {
    if (!ctx) return -1;
    try {
        return ctx->record->count(deck ? std::optional<std::string>(deck) : std::nullopt);
    } catch (const std::exception& e) {
        ctx->log(AC_LOG_ERROR, std::string("item count: ") + e.what());
        return -1;
    }
}

ac_item* ac_get_item(ac_context* ctx, std::int64_t local_id) {
    std::optional<StudyItem> it = AnkiBridge::recordItem(ctx, local_id);
    if (!it) return nullptr;
    auto* out = static_cast<ac_item*>(std::calloc(1, sizeof(ac_item)));
    if (out) fillItem(*out, *it);
    return out;
}

void ac_free_item(ac_item* item) {
    if (!item) return;
    releaseItem(*item);
    std::free(item);
}

// Null with a count of 0 stands for no items as well as for a failure. The items lie in one block,
// to be given back whole with ac_free_items and this count; ac_free_item would release the texts
// of the first one only.
ac_item* ac_get_session_items(ac_context* ctx, const ac_session_query* query, int* out_count) {
    if (out_count) *out_count = 0;
    if (!ctx || !query) return nullptr;
    try {
        std::vector<StudyItem> items = ctx->record->session(
            query->seed, query->limit, query->deck_filter ? std::optional<std::string>(query->deck_filter) : std::nullopt);
        if (items.empty()) return nullptr;
        auto* out = static_cast<ac_item*>(std::calloc(items.size(), sizeof(ac_item)));
        if (!out) return nullptr;
        for (size_t i = 0; i < items.size(); ++i) fillItem(out[i], items[i]);
        if (out_count) *out_count = static_cast<int>(items.size());
        return out;
    } catch (const std::exception& e) {
        ctx->log(AC_LOG_ERROR, std::string("session items: ") + e.what());
        return nullptr;
    }
}

void ac_free_items(ac_item* items, int count) {
    if (!items) return;
    for (int i = 0; i < count; ++i) releaseItem(items[i]);
    std::free(items);
}

// Asks the local record, not Anki, and a record that cannot be read counts as no note.
int ac_has_note_for(ac_context* ctx, const char* word) {
    if (!ctx || !word || !*word) return 0;
    try {
        return ctx->record->hasSurface(word) ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

} // extern "C"
