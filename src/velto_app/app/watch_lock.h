#pragma once
// What session lock and unlock leave for Watch (the shell sets it, the Watch screen reads it): no grabs while locked, one look at once after
// unlock. UI thread only.
void onSessionLock(bool locked);
bool watchPausedForLock();
bool takeWatchLookNow();
