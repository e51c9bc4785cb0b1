#pragma once
// The last-resort handler: an error that nothing else handled is described in one line,
// logged, the log drained, and the program's two hooks run (dump, then tell) - once per process.
#include <exception>
#include <functional>
#include <string>

namespace Velto::Platform::Fatal {

// Stores the hooks (either may be empty), re-arms the once-only guard and becomes the process's
// terminate handler. Call at the top of main, before any other thread exists.
void install(std::function<void(const std::string&)> tell, std::function<void()> dump);
// Runs the body and returns its result; an escaping error is handled and gives 1.
int guard(const std::function<int()>& body);
// The one-line description of an error.
std::string describe(const std::exception_ptr& error);

} // namespace Velto::Platform::Fatal
