#pragma once
// The tray menu drawn as buttons in the main window (mode 12), for desktops without a tray and
// for "--menu".
#include <string>
#include <vector>

namespace VeltoMenu {

void open(bool noTray);
// A notice (a taken shortcut, a refusal) that no tray or notification server could show: the
// menu window shows it above its entries until an entry is chosen or the window is left. The
// window opens for it when the program is idle.
void addNotice(const std::string& title, const std::string& body);
void draw();
// Whether the no-tray notice shows (tests).
bool explaining();
// The window height for `entries` entries (the separator counts) at a row height.
int windowHeight(bool explain, int entries, float rowHeight);
// The window width that shows the widest entry whole: its label width on a button (padding
// on both sides) inside the window's padding; never narrower than the usual 420.
int windowWidth(const std::vector<float>& labelWidths, float buttonPadding, float windowPadding);

} // namespace VeltoMenu
