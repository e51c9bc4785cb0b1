#pragma once
// The tray menu drawn as buttons in the main window (mode 12), for desktops without a tray and
// for "--menu".
#include <string>
#include <vector>

namespace VeltoMenu {

void open(bool noTray);
// The menu is to open once the program is idle (after the setup screen and a newcomer's tour):
// at start on a desktop without a tray, or for "--menu".
void openWhenIdle(bool noTray);
// Opens the menu when it was asked for by openWhenIdle or a notice; the idle loop's call.
bool openIfWanted();
// Notices wait to be shown: the menu comes before a newcomer's tour then.
bool noticesWaiting();
// A notice (a taken shortcut, a refusal) that no notification server could show: the menu
// window shows it above its entries until an entry is chosen or the window is left. The
// window opens for it when the program is idle.
void addNotice(const std::string& title, const std::string& body);
void draw();
// Whether the no-tray notice shows (tests).
bool explaining();
// The window height for `entries` entries (the separator counts) at a row height.
int windowHeight(bool explain, int entries, float rowHeight);
// The height to give a menu that wants `wanted` pixels on a monitor whose work area is
// `workArea` high (0: not known): never taller than the work area less a window frame; the
// menu scrolls then.
int fittedHeight(int wanted, int workArea);
// The window width that shows the widest entry whole: its label width on a button (padding
// on both sides) inside the window's padding; never narrower than the usual 420.
int windowWidth(const std::vector<float>& labelWidths, float buttonPadding, float windowPadding);

} // namespace VeltoMenu
