#pragma once
// The single-instance lock, and the channel through which a later copy hands its command
// ("quit", "capture", "menu", "activate") to the running one, which answers "ok".
#include <string>

namespace Velto::Platform::Instance {

// Takes the lock "<name>Running", retrying every 100 ms until at least waitMs have been
// waited; false when another copy still holds it or the lock cannot be had at all.
bool acquire(const std::string& name, int waitMs);
// Milliseconds the last acquire waited.
int waitedMs();
// Why the last acquire could not take the lock at all (no safe runtime folder, a lock file that
// cannot be opened); empty when it was taken or another copy holds it.
std::string lockProblem();
// Offers the running copy one command; its reply, or empty when none came within timeoutMs.
std::string send(const std::string& name, const std::string& command, int timeoutMs);
// Starts taking later copies' commands as InstanceCommand events (after a successful acquire).
void listen();
// Stops taking commands (the channel goes, so later copies get no answer); the lock stays
// held until release() or the end of the process. The listener posts events, so it ends
// before the exit.
void stopListening();
// Stops listening and lets go of the lock.
void release();

} // namespace Velto::Platform::Instance
