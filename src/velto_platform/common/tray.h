#pragma once
// The notification-area icon: a tooltip, balloon notifications, and a menu that the shell
// builds afresh on every right click; the chosen entry comes back as a TrayCommand event.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "velto_platform/common/session.h"

namespace Velto::Platform {

struct TrayItem {
    std::int32_t id = 0;          // posted when chosen; 0 is never posted
    std::string label;
    bool enabled = true;          // false: greyed and not selectable
    bool checkable = false;
    bool checked = false;         // shows only when checkable
    bool separator = false;       // a line; the other fields are ignored
    std::vector<TrayItem> submenu;   // not empty: opens this menu, `id` unused
};

struct TrayMenu {
    std::vector<TrayItem> items;
};

namespace Tray {

// Limits of the texts, in UTF-16 code units.
inline constexpr std::size_t kTooltipUnits = 127;
inline constexpr std::size_t kTitleUnits = 63;
inline constexpr std::size_t kTextUnits = 255;

// Adds the icon (after Velto::Platform::init); false when the desktop shows no tray icons.
bool show(const std::string& tooltip, std::function<TrayMenu()> builder);
void setTooltip(const std::string& text);
// A desktop notification, also without a tray host; false when no notification server took it.
bool notify(const std::string& title, const std::string& text);
// Ready while the icon is shown, else Unavailable.
ServiceState state();
void remove();

// The text cut to its first `units` UTF-16 code units, never inside a character.
std::string cutToUtf16Units(std::string_view text, std::size_t units);

} // namespace Tray
} // namespace Velto::Platform
