#pragma once
// First-run setup (mode 10); the dictionary state the tray menu and word boxes read.
#include "velto_app/setup/dictionary_state.h"

bool firstRunSetupNeeded();
void drawVelto_firstRunWindow();
void reopenFirstRunSetup();
// The corpus that "Install now" staged was installed at this start: the setup screen opens to
// say so.
void announceCorpusInstalled();
