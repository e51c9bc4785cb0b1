/*
 * Reports that no setup is needed; drawing only resets the mode to 0.
 */
#include "velto_app/first_run_window.h"

#include "velto_app/app_state.h"

int dictionaryState() { return 0; }
bool firstRunSetupNeeded() { return false; }
void drawVelto_firstRunWindow() { veltoCurrentMode = 0; }
void reopenFirstRunSetup() {}
