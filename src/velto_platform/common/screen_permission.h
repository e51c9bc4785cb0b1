#pragma once
// The desktop's remembered answer to "may this program take screenshots?". GNOME asks once and
// keeps the answer in the portal's permission store; every unsandboxed program shares the app
// id "" there, so one "Deny" refuses every later capture without asking. Any thread; each call
// waits for the store at most a moment.
#include <string>

namespace Velto::Platform::ScreenPermission {

enum class Stored {
    Unknown,   // the desktop keeps no such store (or it did not answer)
    Unset,     // nothing remembered: the desktop asks at the next screenshot
    Allowed,
    Denied,
};

Stored stored();
// Forgets the remembered answer, so that the desktop asks again at the next screenshot. False
// with the reason when the store could not do it. Blocks until the store has answered (it writes
// its file first): call it off the UI thread.
bool forget(std::string& why);

} // namespace Velto::Platform::ScreenPermission
