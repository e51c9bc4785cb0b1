#pragma once
// Routes one platform event to the shell's handlers. UI thread, from the main loop.
#include "velto_platform/common/events.h"

void handlePlatformEvent(const Velto::Platform::Event& event);
