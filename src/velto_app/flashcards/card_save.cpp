// The word card's save action, answered by the flashcard module.
#include "velto_app/card/card_save.h"

#include "velto_app/flashcards/flashcards.h"

namespace VeltoUI::CardSave {

// Passes on the refusal too: false for an empty word or while another save runs.
bool save(const Note& note) { return Flashcards::save({note.word, note.reading, note.meaning}); }

bool saving() { return Flashcards::saving(); }

// Hands a result out once. The outcome leaves as a text key plus a success flag, so callers need
// not know the SaveOutcome enum.
std::optional<Result> takeResult() {
    std::optional<Flashcards::Result> r = Flashcards::takeResult();
    if (!r) return std::nullopt;
    return Result{r->word,  Flashcards::outcomeKey(r->outcome), r->deck, r->model, r->error,
                  Flashcards::isInFlashcards(r->outcome)};
}

bool isSaved(const std::string& word) { return Flashcards::isSaved(word); }

} // namespace VeltoUI::CardSave
