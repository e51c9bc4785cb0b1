#pragma once
// Wakes the main loop from any thread when something it must draw at once is ready (a
// recognition result), instead of leaving it to the end of its frame's wait. The loop waits
// with waitUntil(); the waiting thread handles window events meanwhile, as a poll would.
#include <chrono>

namespace LoopWake {

// The loop is running and the window system is up: wakes can be posted (UI thread).
void open();
// Before the window system goes down: later wakes are dropped (UI thread).
void close();
// Any thread: the loop's current or next wait ends at once.
void post();

// While one lives, wakes posted from its own thread are dropped: what they tell of is read later
// in the same pass (a picture that the X server gives within the asking, while a desktop's portal
// answers on a thread of its own, whose wake still comes). A wake for it would bring the loop's
// quick passes after every such look. Wakes from other threads are kept meanwhile.
class SamePass {
public:
    SamePass();
    ~SamePass();
    SamePass(const SamePass&) = delete;
    SamePass& operator=(const SamePass&) = delete;
};
// UI thread: handles window events until `deadline` or until a wake is posted, whichever comes
// first. Returns true when a wake ended it (the wake is taken).
bool waitUntil(std::chrono::steady_clock::time_point deadline);

enum class Woken { kTimeout, kPosted, kEvent };
// UI thread, while nothing is being drawn: waits until `deadline` or until anything happens (a
// window event, which is handled here, or a posted wake, which is taken), and tells which.
Woken waitForAny(std::chrono::steady_clock::time_point deadline);

} // namespace LoopWake
