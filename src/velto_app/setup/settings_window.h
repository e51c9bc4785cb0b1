#pragma once
// The settings screen (mode 5), one frame.
#include <string>

void drawVelto_settingsWindow();
// Waits for a running model update; called once at exit, before the OCR manager stops.
void shutdownSettingsWindow();
// The interface-language combo of the Appearance section.
void drawLanguageList();
// Stores the interface language ("" follows the desktop's language) and saves the settings.
void saveLanguageChoice(const std::string& code);
// One labelled text field bound to a string setting, stored when the field is left after an edit.
void drawTextSetting(const char* labelKey, const char* settingsKey, const char* defaultValue, bool allowEmpty);

namespace VeltoSettings {
// The number fields' rule: learning days 1..364, known days 2..365, learning always below known.
// Returns the {learning, known} pair to store after the user typed `value` into one field.
struct Familiarity {
    int learning;
    int known;
};
Familiarity afterLearningEdit(int value, int known);
Familiarity afterKnownEdit(int value, int learning);
// The text of a tour chapter's saved state ("not_started", "in_progress:<step>", "done",
// "skipped") for a chapter of `stepCount` steps.
std::string chapterStateText(const std::string& saved, int stepCount);
} // namespace VeltoSettings
