#pragma once
// What the word card needs of saving a word as an Anki note: start a save, tell whether one
// runs, hand over its result once, and whether a word is saved already. The flashcard module
// answers these (flashcards/card_save.cpp).
#include <optional>
#include <string>

namespace VeltoUI::CardSave {

struct Note {
    std::string word;
    std::string reading; // empty when it equals the word
    std::string meaning;
};

struct Result {
    std::string word;
    std::string messageKey; // interface-text key of the outcome
    std::string deck;
    std::string model;
    std::string error;
    bool inFlashcards = false;
};

// True when a save started (false for an empty word or while one runs).
bool save(const Note& note);
bool saving();
std::optional<Result> takeResult();
bool isSaved(const std::string& word);

} // namespace VeltoUI::CardSave
