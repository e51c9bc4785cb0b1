#pragma once
// First-run setup (mode 10) and the dictionary state the tray menu and word boxes read.
// 0 every required dictionary has data, 1 some is empty, 2 nothing installed.
int dictionaryState();
bool firstRunSetupNeeded();
void drawVelto_firstRunWindow();
void reopenFirstRunSetup();
