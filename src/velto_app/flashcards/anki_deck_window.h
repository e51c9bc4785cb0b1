#pragma once
// The flashcard deck browser (mode 7), and the flashcard-save worker's stop.
void drawVelto_ankiDeckWindow();
namespace VeltoUI::Flashcards {
void shutdown();
} // namespace VeltoUI::Flashcards
