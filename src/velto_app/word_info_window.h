#pragma once
// The word card screen (mode 3), one frame.
void drawVelto_wordInfoWindow();
