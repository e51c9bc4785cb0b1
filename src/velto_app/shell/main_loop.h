#pragma once
// The main loop over the screen mode, between start-up and shutdown. UI thread.
#include <cstdint>

struct LoopState {
    bool capturePending = false;
    bool watchPending = false;
    bool migrationAnnounced = false;
    bool migrationPending = false;
    int migrationFilesLeft = 0;
    bool oldCopy = false;
    std::int64_t frameBudgetNs = 15000000;
};

// 90 % of the refresh period in whole microseconds, as nanoseconds; 60 Hz for a rate of 0 or less.
std::int64_t frameBudgetNs(int refreshHz);
// The primary monitor's refresh rate, or 0 when none is reported.
int primaryRefreshRate();
void runMainLoop(LoopState& state);
