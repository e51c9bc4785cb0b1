/*
 * Drawing the dictionary screen here just sets the mode to 0.
 */
#include "velto_app/screens/dictionary_window.h"

#include "velto_app/app/app_state.h"

void drawVelto_dictionaryWindow() { veltoCurrentMode = 0; }
