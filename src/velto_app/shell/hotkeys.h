#pragma once
// The global shortcuts at run time: binding at start, what a press does, and the
// screen-permission check before a capture or Watch zone.
#include "velto_app/app/hotkey_table.h"

// Binds the shortcuts of the settings; how many were bound.
int startHotkeys();
void stopHotkeyListener();
void onHotkeyPressed(int id);
bool ensureScreenPermission();
