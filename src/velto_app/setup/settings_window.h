#pragma once
// The settings screen (mode 5), one frame.
void drawVelto_settingsWindow();
