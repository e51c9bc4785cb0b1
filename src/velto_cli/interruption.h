#pragma once
// Ctrl-C and SIGTERM: the running command is asked to stop (a dictionary update is cancelled,
// a download ends, a script is interrupted), cleans up after itself and the tool ends with
// 128 + the signal's number (130 for Ctrl-C) and a message. A command that does not stop in
// time is ended anyway, once its half-made files are removed.
#include <string>

namespace VeltoCli::Interruption {

// Blocks both signals in the calling thread and every thread it starts: call first in main.
void block();
// Starts the thread that takes the signals; false when it cannot be started.
bool start();
// The signal that asked the tool to stop; 0 while none did.
int signal();
bool requested();
// A half-made file or folder that goes when the command is ended without stopping by itself.
void removeIfStuck(const std::string& path);
// "velto_cli: interrupted ..." on the error stream; the exit code for the signal.
int finish();

} // namespace VeltoCli::Interruption
