#pragma once
// What session lock and unlock leave for Watch: no grabs while locked, one look at once after
// unlock. The shell sets it, the Watch screen reads it. UI thread only.
void onSessionLock(bool locked);
bool watchPausedForLock();
bool takeWatchLookNow();
