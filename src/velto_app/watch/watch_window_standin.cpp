/*
 * Drawing the watch screen here only sets the mode to 0; the other calls do nothing.
 */
#include "velto_app/watch/watch_window.h"

#include "velto_app/app/app_state.h"

void drawVelto_watchWindow() { veltoCurrentMode = 0; }
void setWatchRegion(double, double, double, double) {}
void releaseWatchStrip() {}
namespace VeltoUI::Translation {
void shutdown() {}
} // namespace VeltoUI::Translation
