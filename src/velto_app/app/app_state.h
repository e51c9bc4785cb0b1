#pragma once
// The program-wide screen state that every screen, the hotkeys, the tray and the OCR worker
// read and write. Atomics, because the OCR worker switches the mode from its own thread.
#include <atomic>

// 0 idle, 1 capture selection, 2 word boxes, 3 word card, 4 dictionary, 5 settings, 6 grammar,
// 7 flashcard decks, 8 Watch-zone selection, 9 Watch, 10 first-run setup, 11 welcome,
// 12 in-window menu, 13 tour.
extern std::atomic<int> veltoCurrentMode;
// Where the word card returns on Escape: 2 (word boxes) or 9 (Watch).
extern std::atomic<int> veltoLookupReturnMode;
// Whether the desktop shows the tray icon (set at start); without it the tray menu's entries
// are in the menu window, and notes that name an entry say so.
extern std::atomic<bool> veltoTrayShown;
// Cleared to leave the main loop.
extern std::atomic<bool> isAppRunning;
