#pragma once
// How often Watch may look at its zone. On X11 the zone is read from the X server, as often as
// the settings say. On Wayland every look is a screenshot of the whole desktop through the
// portal, written to a file and read back; GNOME's portal also flashes the screen and plays the
// shutter sound for each one, so there Watch looks rarely. Where the desktop streams the screen
// (its screen cast), looks are cut from the stream as often as the settings say.
#include <string_view>

namespace VeltoUI::WatchPace {

// The shortest interval between two screenshots on a Wayland desktop.
inline constexpr double kPortalSeconds = 1.5;
// ... and on a desktop whose screenshots flash (GNOME).
inline constexpr double kFlashingPortalSeconds = 10.0;

// True when the desktop named by XDG_CURRENT_DESKTOP (a colon-separated list, any case) makes
// every portal screenshot seen and heard.
bool screenshotsFlash(std::string_view currentDesktop);
// The interval Watch keeps: `configuredSeconds` (the setting), raised to the floor above on a
// Wayland desktop.
double intervalSeconds(double configuredSeconds, bool wayland, std::string_view currentDesktop);
// When the next screenshot may be asked for: at `wantedAt`, but never sooner than `paceSeconds`
// after the last one was asked for at `lastAskedAt` (a look wanted early, for a new zone or after
// the session was unlocked, waits for the pace too). Seconds on one clock; a negative
// `lastAskedAt` means none was asked for yet.
double nextScreenshotAt(double wantedAt, double lastAskedAt, double paceSeconds);

} // namespace VeltoUI::WatchPace
