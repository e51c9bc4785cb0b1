/*
 * Setup is never needed here, and drawing it just returns to mode 0.
 */
#include "velto_app/setup/first_run_window.h"

#include "velto_app/app/app_state.h"

bool firstRunSetupNeeded() { return false; }
void drawVelto_firstRunWindow() { veltoCurrentMode = 0; }
void reopenFirstRunSetup() {}
