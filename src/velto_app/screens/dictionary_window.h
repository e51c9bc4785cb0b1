#pragma once
// The dictionary search screen (mode 4), one frame.
void drawVelto_dictionaryWindow();
