#pragma once
// The what's-new screen (mode 11): armed once at start-up after an update, or on demand.
namespace VeltoUI::Welcome {

void armAtStartup();
bool active();
void draw();
void showWhatsNew();
void showTour();
// Number of releases the screen holds and whether it offers the new tour (tests).
int noteCount();
bool offersTour();

} // namespace VeltoUI::Welcome
