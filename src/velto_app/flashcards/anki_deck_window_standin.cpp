#include "velto_app/flashcards/anki_deck_window.h"

#include "velto_app/app/app_state.h"

void drawVelto_ankiDeckWindow() { veltoCurrentMode = 0; }
namespace VeltoUI::Flashcards {
void shutdown() {}
// No flashcard bridge yet, so no word has a note.
bool isSaved(const std::string&) { return false; }
} // namespace VeltoUI::Flashcards
