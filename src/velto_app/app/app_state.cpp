/*
 * Defines the shared screen state, constant-initialised, so other files' static constructors can
 * already read it.
 */
#include "velto_app/app/app_state.h"

std::atomic<int> veltoCurrentMode{0};
std::atomic<int> veltoLookupReturnMode{2};
std::atomic<bool> isAppRunning{true};
std::atomic<bool> veltoTrayShown{true};
