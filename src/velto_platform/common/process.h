#pragma once
// Starting other programs and the running program again, opening a folder in the file
// browser, and the text of the last failure. Nothing waits for a child or keeps a handle to it.
#include <string>
#include <vector>

namespace Velto::Platform::Process {

// Starts the program in the caller's working directory. Each argument reaches the child
// unchanged as one argument of its own: nothing is split, quoted or read by a shell.
bool launch(const std::string& program, const std::vector<std::string>& arguments);
// Starts a new copy of the running program, in the program's own folder.
bool relaunchSelf(const std::vector<std::string>& arguments);
bool openFolder(const std::string& folder);
// The decimal error number of the last failed start or open; empty after a success.
std::string lastError();
// The full path of the running program's file; empty when it cannot be read.
std::string selfPath();
// Ends the process at once with the code: no exit-time clean-up, the log is not drained.
[[noreturn]] void exitNow(int code);

} // namespace Velto::Platform::Process
