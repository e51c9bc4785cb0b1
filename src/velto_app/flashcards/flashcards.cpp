/*
 * Adds a word to Anki as a note without blocking the caller, and answers whether a word already
 * has one. save() claims the busy flag, reads the deck and model settings and starts a worker;
 * runSave() checks the connection, fits the texts to the model's fields, queues the note and waits
 * for the bridge. The worker leaves its Result under a mutex, where takeResult(), or
 * CardSaveState::poll() through it, picks it up. Worker and isSaved() share one bridge context, so
 * shutdown() has to join the worker before closing it.
 */
#include "velto_app/flashcards/flashcards.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include "brisktrace/brisktrace.h"
#include "velto_app/flashcards/anki_deck_layout.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/anki/anki_client.h"
#include "velto_core/anki/anki_connect.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/crash_dump.h"

namespace VeltoUI::Flashcards {

namespace {

using namespace std::chrono_literals;

// The mutex guards only pending; busy and stopping are atomic. The worker member has no lock, so
// save() and shutdown() must not run at the same time.
struct SaveState {
    std::mutex mtx;
    std::atomic<bool> busy{false};
    std::optional<Result> pending;
    std::thread worker;
    std::atomic<bool> stopping{false};
};

// Never deleted, so no destructor runs at exit; destroying a std::thread that is still joinable
// would terminate the program.
SaveState& state() {
    static SaveState* s = new SaveState();
    return *s;
}

// The record lies beside the main database: "data/main.db" gives "data/ankiconnect.db3". The
// setting is read as UTF-8.
std::filesystem::path recordPath() {
    return std::filesystem::u8path(Settings::getMainDatabasePath()).parent_path() / "ankiconnect.db3";
}

// The bridge context of the whole run, made on first use. Shutdown closes it, which also
// joins the bridge's own worker thread of the last save; it is not made again after that.
struct Bridge {
    std::mutex mutex;
    ac_context* ctx = nullptr;
    bool made = false;
};

Bridge& bridge() {
    static Bridge* b = new Bridge();
    return *b;
}

// The made flag is set before the attempt, so a failed ac_create is not retried and later calls
// get null as well. The lock covers creation only; the returned pointer is used outside it.
ac_context* handle() {
    Bridge& b = bridge();
    std::lock_guard lock(b.mutex);
    if (!b.made) {
        b.made = true;
        b.ctx = ac_create(recordPath().string().c_str());
    }
    return b.ctx;
}

void closeHandle() {
    Bridge& b = bridge();
    std::lock_guard lock(b.mutex);
    // Set even when no context was ever opened, so that a later handle() returns null instead of
    // creating one.
    b.made = true;
    ac_destroy(b.ctx);
    b.ctx = nullptr;
}

// The longest a save may wait for the bridge: its two requests, each with its own limit, and
// a margin. A bridge still busy then is cancelled.
std::chrono::milliseconds waitLimit() { return std::chrono::milliseconds(2 * AnkiBridge::configuredTimeoutMs()) + 2s; }

// Runs on the worker thread with its own copies of the note and names. Each path, including a
// std::exception, ends in a stored Result and a cleared busy flag.
void runSave(Note note, std::string deck, std::string model) {
    Velto::Platform::CrashDump::armThread();
    SaveState& s = state();
    Result r{note.word, SaveOutcome::failed, deck, model, {}};
    try {
        ac_context* ctx = handle();
        // Becomes the failed outcome with an empty error text in the handler below.
        if (!ctx) throw std::runtime_error("");
        const int connection = ac_check_connection(ctx);
        if (connection != AC_CONNECTED) {
            r.outcome = connection == AC_VERSION_MISMATCH ? SaveOutcome::oldAnkiConnect : SaveOutcome::unreachable;
        } else {
            char** names = nullptr;
            const int count = ac_get_model_fields(ctx, model.c_str(), &names);
            std::vector<std::string> fields;
            if (count > 0) {
                for (int i = 0; i < count; ++i) fields.push_back(names[i] ? names[i] : "");
                ac_free_strings(names, count);
            }
            const NoteFieldPlan plan = planNoteFields(fields);
            // Empty when the model gave no fields, or when the first field chosen by position has
            // no name.
            if (plan.front.empty()) {
                r.outcome = SaveOutcome::noNoteType;
            } else {
                ac_create_deck(ctx, deck.c_str());
                ac_set_field_mapping(ctx, "surface", plan.front.c_str());
                // Without a reading field the reading is mapped to the back field, and its text is
                // merged into the meaning below.
                ac_set_field_mapping(ctx, "reading", (plan.reading.empty() ? plan.back : plan.reading).c_str());
                ac_set_field_mapping(ctx, "meaning", plan.back.c_str());
                ac_set_field_mapping(ctx, "example_ja", plan.back.c_str());
                ac_set_field_mapping(ctx, "example_en", plan.back.c_str());
                // The fields are HTML: the texts are escaped before they meet the "<br>" below.
                const std::string word = escapeHtml(note.word);
                std::string reading = escapeHtml(note.reading);
                std::string meaning = escapeHtml(note.meaning);
                // Reading "neko" and meaning "cat" become "neko<br>cat" in the back field; with no
                // meaning the reading stands there alone.
                if (!reading.empty() && plan.reading.empty()) {
                    meaning = meaning.empty() ? reading : reading + "<br>" + meaning;
                    reading.clear();
                }
                const ac_note n{deck.c_str(), model.c_str(), word.c_str(), reading.c_str(), meaning.c_str(),
                                nullptr,      nullptr,       nullptr};
                const int rc = ac_add_note(ctx, &n);
                // A non-zero code means the note was not queued, so there is nothing to wait for.
                if (rc != 0) {
                    r.outcome = outcomeFromAnki(rc);
                } else {
                    const auto deadline = std::chrono::steady_clock::now() + waitLimit();
                    while (ac_is_busy(ctx)) {
                        // Cancelling does not leave the loop: the context counts as in use until
                        // the bridge reports idle, and the cancel is repeated every 50 ms until
                        // then.
                        if (s.stopping.load() || std::chrono::steady_clock::now() > deadline) ac_cancel(ctx);
                        std::this_thread::sleep_for(50ms);
                    }
                    r.outcome = outcomeFromAnki(ac_get_last_result(ctx).error_code);
                    // From 2 upwards the note is not in Anki, so the bridge's error text is kept
                    // for the message.
                    if (static_cast<int>(r.outcome) >= 2) {
                        const char* e = ac_get_last_error(ctx);
                        r.error = e ? e : "";
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        r = Result{note.word, SaveOutcome::failed, deck, model, e.what()};
    }
    BT_DEBUG("Flashcards: save of '{}' ended with outcome {} {}\n", r.word, static_cast<int>(r.outcome), r.error);
    {
        // Stored before busy is cleared, so a caller that sees saving() turn false finds the
        // result waiting. A result nobody took is overwritten.
        std::lock_guard lock(s.mtx);
        s.pending = std::move(r);
    }
    s.busy.store(false);
}

} // namespace

bool save(const Note& note) {
    if (note.word.empty()) return false;
    SaveState& s = state();
    bool expected = false;
    // Test and claim in one step, so two calls cannot both start a worker.
    if (!s.busy.compare_exchange_strong(expected, true)) return false;
    auto& settings = Settings::SettingsManager::get();
    std::string deck = settings.getString("anki.save.deck", "Veltoscope");
    std::string model = settings.getString("anki.save.model", "Basic");
    // The previous worker clears busy as its last step, so this join is brief. It is required,
    // since assigning to a joinable std::thread terminates the program.
    if (s.worker.joinable()) s.worker.join();
    s.worker = std::thread(runSave, note, std::move(deck), std::move(model));
    return true;
}

bool saving() { return state().busy.load(); }

std::optional<Result> takeResult() {
    SaveState& s = state();
    std::lock_guard lock(s.mtx);
    std::optional<Result> out = std::move(s.pending);
    // A moved-from optional still holds a value; without the reset the next call would return an
    // emptied Result.
    s.pending.reset();
    return out;
}

bool isSaved(const std::string& word) {
    std::error_code ec;
    if (!std::filesystem::exists(recordPath(), ec)) return false;
    ac_context* ctx = handle();
    // Notes are sent with the word escaped, so the lookup must escape it likewise: "a&b" is looked
    // up as "a&amp;b".
    return ctx && ac_has_note_for(ctx, escapeHtml(word).c_str()) == 1;
}

const char* outcomeKey(SaveOutcome outcome) {
    switch (outcome) {
    case SaveOutcome::saved: return "card.save.saved";
    case SaveOutcome::already: return "card.save.already";
    case SaveOutcome::unreachable: return "card.save.unreachable";
    case SaveOutcome::oldAnkiConnect: return "card.save.old_ankiconnect";
    case SaveOutcome::noNoteType: return "card.save.no_note_type";
    case SaveOutcome::refused: return "card.save.refused";
    default: return "card.save.failed";
    }
}

// The unsigned cast turns a negative value into a huge one, so only saved (0) and already (1)
// pass.
bool isInFlashcards(SaveOutcome outcome) { return static_cast<std::uint32_t>(outcome) <= 1; }

// The table is indexed by the bridge's code: 4 gives already, 9 gives refused. Codes outside 0 to
// 10 count as failed.
SaveOutcome outcomeFromAnki(int code) {
    static constexpr SaveOutcome kTable[] = {
        SaveOutcome::saved,  SaveOutcome::unreachable, SaveOutcome::unreachable, SaveOutcome::failed,
        SaveOutcome::already, SaveOutcome::failed,     SaveOutcome::failed,      SaveOutcome::failed,
        SaveOutcome::failed, SaveOutcome::refused,     SaveOutcome::oldAnkiConnect};
    return code >= 0 && code <= 10 ? kTable[code] : SaveOutcome::failed;
}

// Fields named "expression" and "meaning", in any ASCII case, are used only when both exist.
// Otherwise position decides: {"Front", "Back"} gives front "Front", back "Back" and no reading,
// and a single field serves as both front and back.
NoteFieldPlan planNoteFields(const std::vector<std::string>& fields) {
    NoteFieldPlan plan;
    if (fields.empty()) return plan;
    auto lower = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    auto first = [&](const char* name) -> std::string {
        for (const auto& f : fields)
            if (!f.empty() && lower(f) == name) return f;
        return {};
    };
    plan.front = first("expression");
    plan.back = first("meaning");
    if (!plan.front.empty() && !plan.back.empty()) {
        plan.reading = first("reading");
        return plan;
    }
    plan.front = fields[0];
    plan.back = fields.size() > 1 ? fields[1] : fields[0];
    plan.reading.clear();
    return plan;
}

std::string outcomeText(const Result& r) {
    return VeltoUI::Text::fill(outcomeKey(r.outcome),
                               {{"word", r.word}, {"deck", r.deck}, {"model", r.model}, {"error", r.error}});
}

// Works byte by byte, which leaves UTF-8 intact, as bytes of multi-byte characters never equal
// these ASCII signs. Text already escaped is escaped again.
std::string escapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

void shutdown() {
    AnkiDeckWindow::endBackgroundWork();
    SaveState& s = state();
    // Set before the join, so a worker in its wait loop cancels on its next pass instead of
    // sitting out the time limit.
    s.stopping.store(true);
    if (s.worker.joinable()) {
        // A save still talking to Anki is ended where it stands; the context is not used again.
        if (s.busy.load())
            if (ac_context* ctx = handle()) ac_interrupt(ctx);
        s.worker.join();
    }
    // Only after the join, because the worker uses the context without holding the bridge's lock.
    closeHandle();
    s.stopping.store(false);
}

void CardSaveState::show(const std::string& word) {
    if (word == m_word) return;
    m_word = word;
    // Words saved in this run are checked first, which spares the record lookup.
    m_saved = !word.empty() && (m_savedWords.count(word) > 0 || isSaved(word));
}

bool CardSaveState::press(const Note& note) {
    // A press that starts nothing leaves the previous message standing.
    if (!save(note)) return false;
    m_message.clear();
    m_error = false;
    return true;
}

void CardSaveState::poll() {
    std::optional<Result> r = takeResult();
    if (!r) return;
    // The message names its word, so it is told even when the card shows another word now.
    m_message = outcomeText(*r);
    m_error = !isInFlashcards(r->outcome);
    if (isInFlashcards(r->outcome)) {
        m_savedWords.insert(r->word);
        // show() returns early for an unchanged word, so the flag has to be raised here.
        if (r->word == m_word) m_saved = true;
    }
}

} // namespace VeltoUI::Flashcards
