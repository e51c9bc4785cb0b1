/*
 * Turns session lock reports into a pause state and a one-time request to look, raised on
 * unlocking.
 */
#include "velto_app/app/watch_lock.h"

#include "brisktrace/brisktrace.h"
#include "velto_app/app/app_state.h"

namespace {
bool g_paused = false;
bool g_lookNow = false;
} // namespace

void onSessionLock(bool locked) {
    if (locked == g_paused) return;
    g_paused = locked;
    // Locking again cancels a look not yet taken; repeated reports never get here.
    g_lookNow = !locked;
    const char* watch = "";
    if (veltoCurrentMode.load() == 9) watch = locked ? ", Watch paused" : ", Watch resumed";
    BT_INFO("Session: {}{}\n", locked ? "locked" : "unlocked", watch);
}

bool watchPausedForLock() { return g_paused; }

bool takeWatchLookNow() {
    const bool look = g_lookNow;
    g_lookNow = false;
    return look;
}
