#pragma once
// The tray menu drawn as buttons in the main window (mode 12), for desktops without a tray and
// for "--menu".
namespace VeltoMenu {

void open(bool noTray);
void draw();
// Whether the no-tray notice shows (tests).
bool explaining();
// The window height for `entries` entries (the separator counts) at a row height.
int windowHeight(bool explain, int entries, float rowHeight);

} // namespace VeltoMenu
