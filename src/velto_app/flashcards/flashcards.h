#pragma once
// Saving the word card's word as an Anki note through the flashcard bridge, on one worker
// thread at a time. The word card hands a Note to save(), polls takeResult() every frame and
// asks isSaved() when the shown word changes; CardSaveState below does that bookkeeping for it.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace VeltoUI::Flashcards {

struct Note {
    std::string word;    // required
    std::string reading; // may be empty
    std::string meaning; // may be empty
};

enum class SaveOutcome : std::int32_t {
    saved = 0,
    already = 1,
    unreachable = 2,
    oldAnkiConnect = 3,
    noNoteType = 4,
    refused = 5,
    failed = 6,
};

struct Result {
    std::string word;
    SaveOutcome outcome = SaveOutcome::failed;
    std::string deck;
    std::string model;
    std::string error;
};

struct NoteFieldPlan {
    std::string front;
    std::string reading;
    std::string back;
};

// False (and nothing happens) for an empty word or while a save runs.
bool save(const Note& note);
bool saving();
std::optional<Result> takeResult();
// A note for the word was saved or imported through the bridge (no bridge is started when the
// record file does not exist yet).
bool isSaved(const std::string& word);
const char* outcomeKey(SaveOutcome outcome);
bool isInFlashcards(SaveOutcome outcome);
SaveOutcome outcomeFromAnki(int code);
NoteFieldPlan planNoteFields(const std::vector<std::string>& fields);
// The outcome's text with the result's word, deck, note type and error filled in.
std::string outcomeText(const Result& result);
// Text for an HTML field: &, <, > and " escaped.
std::string escapeHtml(const std::string& text);
// Ends a running save (it is cancelled when the bridge is stuck), joins its worker and closes
// the bridge: saves fail from then on.
void shutdown();

// What the word card shows about saving: whether the shown word is in Anki, and the last
// save's message, which names its own word and so stays true when the card has moved on.
class CardSaveState {
public:
    // The card shows this word now (called every frame; work is done only on a change).
    void show(const std::string& word);
    // The Save action: starts a save of the shown word's note; false when none started.
    bool press(const Note& note);
    // Takes a finished save's result (called every frame).
    void poll();

    bool saved() const { return m_saved; }
    bool running() const { return saving(); }
    const std::string& message() const { return m_message; }
    bool messageIsError() const { return m_error; }
    const std::string& word() const { return m_word; }

private:
    std::string m_word;
    bool m_saved = false;
    std::string m_message;
    bool m_error = false;
    std::set<std::string> m_savedWords; // saved in this run
};

} // namespace VeltoUI::Flashcards
