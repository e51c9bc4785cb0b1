#pragma once
// The grammar analysis screen (mode 6), one frame.
void drawVelto_grammarWindow();
