/*
 * Draws nothing and sets the current mode back to 0.
 */
#include "velto_app/word_info_window.h"

#include "velto_app/app_state.h"

void drawVelto_wordInfoWindow() { veltoCurrentMode = 0; }
