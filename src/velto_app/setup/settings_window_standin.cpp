/*
 * Shows no settings screen: asking for one only puts the program back into idle mode 0.
 */
#include "velto_app/setup/settings_window.h"

#include "velto_app/app/app_state.h"

void drawVelto_settingsWindow() { veltoCurrentMode = 0; }
