#pragma once
// The tray's popup menu, drawn by us: one override-redirect window per open level, with the
// pointer and keyboard grabbed while it is open, as a desktop's own menus behave.
#include <cstdint>
#include <vector>

#include <X11/Xlib.h>

#include "velto_platform/common/tray.h"

namespace Velto::Platform::TrayMenuLinux {

// The name of an open level; the first level gets it once the pointer and keyboard are grabbed.
inline constexpr const char* kWindowName = "Veltoscope tray menu";
inline constexpr int kBorder = 1;
inline constexpr int kPadding = 4;          // between the border and the items
inline constexpr int kSeparatorHeight = 9;
inline constexpr int kCheckColumn = 22;
inline constexpr int kArrowColumn = 20;
inline constexpr int kMinimumWidth = 120;

// Top of item `index` (window coordinates) for items of `itemHeight` pixels.
int itemTop(const std::vector<TrayItem>& items, int index, int itemHeight);
// The item at window height y; -1 when none.
int itemAt(const std::vector<TrayItem>& items, int y, int itemHeight);
int menuHeight(const std::vector<TrayItem>& items, int itemHeight);

// Shows the menu with its corner at the pointer (x, y on the root window) and returns the
// chosen id, 0 when it was dismissed. Blocks until the menu closes; events of other windows
// that arrive meanwhile are handed back to the connection's queue afterwards.
std::int32_t run(::Display* display, const TrayMenu& menu, int x, int y);

} // namespace Velto::Platform::TrayMenuLinux
