/*
 * Drawing the grammar screen here only puts the program back in mode 0.
 */
#include "velto_app/screens/grammar_window.h"

#include "velto_app/app/app_state.h"

void drawVelto_grammarWindow() { veltoCurrentMode = 0; }
