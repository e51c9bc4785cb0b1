#pragma once
// The global shortcuts at run time: binding at start, what a press does, and the
// screen-permission check before a capture or Watch zone.
#include "velto_app/app/hotkey_table.h"

void startHotkeys();
void stopHotkeyListener();
void onHotkeyPressed(int id);
bool ensureScreenPermission();
