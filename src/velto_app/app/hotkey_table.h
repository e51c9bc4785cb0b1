#pragma once
// The global shortcuts every screen may name: the table of bindable shortcuts and their settings,
// how a shortcut is shown, the dismiss hotkey's wish and the shortcuts that could not be bound.
#include <string>
#include <utility>
#include <vector>

struct HotkeyRow {
    int id;
    const char* settingsKey;
    const char* defaultCombo;
    const char* descriptionKey;
};

inline constexpr int kHotkeyCapture = 1;
inline constexpr int kHotkeyDictionary = 3;
inline constexpr int kHotkeyGrammar = 4;
inline constexpr int kHotkeyWatch = 5;
inline constexpr int kHotkeyDismiss = 6;

inline constexpr HotkeyRow kHotkeys[] = {
    {kHotkeyCapture, "hotkeys.capture", "Ctrl+Alt+X", "hotkeys.does.capture"},
    {kHotkeyDictionary, "hotkeys.dictionary", "Ctrl+Alt+S", "hotkeys.does.dictionary"},
    {kHotkeyGrammar, "hotkeys.grammar", "Ctrl+Alt+G", "hotkeys.does.grammar"},
    {kHotkeyWatch, "hotkeys.watch", "Ctrl+Alt+W", "hotkeys.does.watch"},
};

// Asks for the dismiss hotkey while word boxes are shown; binds or releases it at once when the
// listener runs, else when it starts.
void requestDismissHotkey(bool wanted);
bool dismissHotkeyWanted();
bool takeHotkeyFailures(std::vector<std::pair<std::string, std::string>>& out);
std::string shownShortcut(const std::string& combination);
std::vector<std::pair<std::string, std::string>> activeHotkeys();

// Whether the desktop holds the shortcut of `id` for the program now (start-up records it).
void recordHotkeyBound(int id, bool bound);
bool hotkeyBound(int id);

// Records a shortcut that could not be bound (start-up; tests).
void recordHotkeyFailure(const std::string& shown, const std::string& descriptionKey);
