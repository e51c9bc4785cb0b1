#pragma once
// Session-lock watch: the lock and unlock of our own login session post SessionLocked and
// SessionUnlocked from pump.
#include "velto_platform/common/session.h"

namespace Velto::Platform::SessionLock {

// Starts the watch; nothing before init or when already watching. shutdown stops it.
void watch();
// Ready while watching, else Unavailable.
ServiceState state();

} // namespace Velto::Platform::SessionLock
