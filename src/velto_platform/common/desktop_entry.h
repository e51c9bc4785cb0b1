#pragma once
// The desktop entry: the program's registration as a desktop application, on desktops that
// have such entries (a .desktop file under the XDG data folder on Linux).
#include <filesystem>
#include <string>
#include <vector>

namespace Velto::Platform::Desktop {

struct AppInfo {
    std::string id;            // reverse-domain application id, the entry's file name
    std::string name;
    std::string genericName;
    std::string comment;
    std::vector<std::string> categories;
    std::string icon;          // the icon theme name (Icon=); ensure installs the icon under it
    std::string wmClass;       // the windows' WM_CLASS (StartupWMClass=)
};

// Outcomes of ensure.
inline constexpr int kNothingToDo = 0;   // this desktop has no entries
inline constexpr int kUnchanged = 1;     // the entry already says this
inline constexpr int kWritten = 2;
inline constexpr int kUpdated = 3;
inline constexpr int kFailed = 4;        // lastError says why

bool applies();
int ensure(const AppInfo& info);
// True when the entry was removed or there was none.
bool remove(const std::string& id);
// The system's words for the last failure.
std::string lastError();

// The sizes the desktops ask an application icon for, in pixels.
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The icon at every size of kIconSizes as PNG files in the hicolor theme under `dataFolder`
// (dataFolder/icons/hicolor/NxN/apps/NAME.png), written only where missing or different; false
// (lastError says why) when one cannot be written.
bool writeIcons(const std::filesystem::path& dataFolder, const std::string& name);
// The entry's text for a program at `executable`.
std::string entryText(const AppInfo& info, const std::string& executable);
// Letters, digits, "_", "-" and dots between non-empty parts: nothing that could leave the folder.
bool validApplicationId(const std::string& id);

} // namespace Velto::Platform::Desktop
