#pragma once
// How this copy of the program was installed, and whether the user can approve elevation.
#include <filesystem>
#include <vector>

namespace Velto::Platform::Install {

enum class Mode : int {
    CurrentUser = 0,
    AllUsers = 1,   // the program folder lies under a system-wide program folder
    BuildTree = 2,  // the marker file stands beside the program
    Package = 3,
};

// Detected on the first call and kept for the life of the process.
Mode mode();
// "current user", "all users", "build tree", "package"; "?" for any other value.
const char* name(Mode mode);
// Whether the user running the program can approve an elevation request; asked anew each call.
bool canApprove();
// The decision itself: the build-tree flag wins, then the first system folder that holds the
// program folder (compared without ASCII case and trailing separators).
Mode modeFromPaths(const std::filesystem::path& programFolder,
                   const std::vector<std::filesystem::path>& systemFolders, bool buildTree);
// The same decision by the Linux file-system layout: a program under /usr (the distribution's
// packages) is a package; under /usr/local or /opt (installed by hand for every user) all
// users; anywhere else (~/.local, a folder of one's own) the current user's.
Mode modeOnLinux(const std::filesystem::path& programFolder, bool buildTree);

} // namespace Velto::Platform::Install
