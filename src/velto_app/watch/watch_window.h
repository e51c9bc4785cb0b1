#pragma once
// Watch mode: the screen (mode 9), arming a zone, and giving the main window back.
void drawVelto_watchWindow();
void setWatchRegion(double x, double y, double width, double height);
void releaseWatchStrip();
// Gives up the zone's picture still on its way and ends the screen's stream (Watch ended).
void endWatchGrab();
namespace VeltoUI::Translation {
// Stops the line-translation worker and joins it.
void shutdown();
} // namespace VeltoUI::Translation
