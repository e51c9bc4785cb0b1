#pragma once
// The tray menu: its entries, their command ids, the tooltip, and what each command does.
// The in-window menu shows the same entries and hands clicks to the same handler.
#include <string>

#include "velto_platform/common/tray.h"

namespace VeltoTray {

// Command ids (carried by TrayCommand).
inline constexpr int kSettings = 2;
inline constexpr int kExit = 4;
inline constexpr int kAnkiDecks = 5;
inline constexpr int kCheckUpdates = 7;
inline constexpr int kRemoveDesktopEntry = 9;
inline constexpr int kInstallDictionaries = 10;
inline constexpr int kShowTour = 11;

Velto::Platform::TrayMenu buildMenu();
std::string tooltip(const std::string& status);
void onCommand(int id);
// Mouse pass-through off, restored, shown and focused.
void raiseOverlayWindow();

} // namespace VeltoTray
