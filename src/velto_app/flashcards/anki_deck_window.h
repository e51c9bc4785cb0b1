#pragma once
#include <string>

// The flashcard deck browser (mode 7), and the flashcard-save worker's stop.
void drawVelto_ankiDeckWindow();
namespace VeltoUI::Flashcards {
void shutdown();
// Whether a note for the word is already in the flashcard program.
bool isSaved(const std::string& word);
} // namespace VeltoUI::Flashcards
