#include "velto_app/flashcards/anki_deck_window.h"

#include "velto_app/app/app_state.h"

void drawVelto_ankiDeckWindow() { veltoCurrentMode = 0; }
namespace VeltoUI::Flashcards {
void shutdown() {}
} // namespace VeltoUI::Flashcards
