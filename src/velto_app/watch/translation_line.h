#pragma once
// The row under a strip line's words: its English translation, or why there is none, with the
// note shown while the pointer rests on it and a short description for the log.
#include <cstdint>
#include <string>

namespace VeltoUI {

struct TranslationLine {
    int kind = 0;            // 0 none, 1 from the example sentences, 2 from the machine translator
    std::string source;      // "example sentences" or the translator's name
    std::string text;        // the English translation
    std::int64_t time = 0;   // Unix seconds when it was made; 0 when there is none
    std::string problem;     // why there is no translation, ready to show; empty when nothing to say
    bool pending = false;    // asked for, not arrived yet
};

// From what the translator found: an example sentence's translation wins, then the
// translator's text, then its error; no translator at all gives the empty line.
TranslationLine buildTranslationLine(const std::string& example, const std::string& translatorName,
                                     const std::string& translated, const std::string& error, std::int64_t time);
std::string noTranslationMessage();
std::string translationRowText(const TranslationLine& line);
std::string translationNote(const TranslationLine& line);
// A line with no translation and nothing gone wrong (no translator set): its note, which says
// where to set one, stands under the row all the time, not only under the pointer.
bool translationNoteAlwaysShown(const TranslationLine& line);
std::string describeTranslation(const TranslationLine& line);

} // namespace VeltoUI
