#pragma once
// What the program creates is its user's alone: its folders 0700, its files (log, settings,
// databases, downloads) 0600. Programs it starts for the user get the user's own file mask back.

namespace Velto::Platform::PrivateFiles {

// Narrows the process's file mask so that nothing it creates can be read by other users. Call
// first thing in main, before any thread starts.
void keep();
// The file mask the process was started with; -1 when keep() was not called.
int userMask();

} // namespace Velto::Platform::PrivateFiles
