#pragma once
// What the desktop entry says about the program, in the current interface language: the one
// the program writes for its user and the one `cmake --install` lays out.
#include "velto_platform/common/desktop_entry.h"

namespace DesktopAppInfo {

Velto::Platform::Desktop::AppInfo make();

} // namespace DesktopAppInfo
