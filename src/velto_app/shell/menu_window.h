#pragma once
// The tray menu drawn as buttons in the main window (mode 12), for desktops without a tray and
// for "--menu".
#include <string>
#include <vector>

namespace VeltoMenu {

void open(bool noTray);
// A line that shows above the entries until one is chosen or the window closes (a start-up
// problem the learner must know of); empty takes it away.
void setNotice(const std::string& text);
const std::string& notice();
void draw();
// Whether the no-tray notice shows (tests).
bool explaining();
// The window height for `entries` entries (the separator counts) at a row height.
int windowHeight(bool explain, int entries, float rowHeight);
// The window width that shows the widest entry whole: its label width on a button (padding
// on both sides) inside the window's padding; never narrower than the usual 420.
int windowWidth(const std::vector<float>& labelWidths, float buttonPadding, float windowPadding);

} // namespace VeltoMenu
