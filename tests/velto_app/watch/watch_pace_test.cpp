// How often Watch looks at its zone: as the settings say on X11; on Wayland no faster than the
// desktop's screenshot portal bears, and rarely where each screenshot flashes the screen.
#include <gtest/gtest.h>

#include "velto_app/watch/watch_pace.h"

namespace {
namespace Pace = VeltoUI::WatchPace;

TEST(WatchPace, TheFloorFollowsTheSessionAndTheDesktop) {
    const struct {
        double configured;
        bool wayland;
        const char* desktop;
        double expected;
    } cases[] = {
        {0.4, false, "GNOME", 0.4},          // X11: read from the X server, no portal
        {0.4, true, "sway", Pace::kPortalSeconds},
        {0.4, true, "KDE", Pace::kPortalSeconds},
        {0.4, true, "GNOME", Pace::kFlashingPortalSeconds},
        {0.4, true, "ubuntu:GNOME", Pace::kFlashingPortalSeconds},
        {0.4, true, "gnome", Pace::kFlashingPortalSeconds},
        {0.4, true, "", Pace::kPortalSeconds},
        {30.0, true, "GNOME", 30.0},         // a slower setting stands
        {5.0, true, "sway", 5.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Pace::intervalSeconds(c.configured, c.wayland, c.desktop), c.expected) << c.desktop;
}

// A look wanted at once (a new zone, the session unlocked) still waits for the pace since the
// last screenshot: the desktop never gets them faster.
TEST(WatchPace, AScreenshotWantedEarlyWaitsForThePace) {
    const struct {
        double wantedAt, lastAskedAt, pace, expected;
    } cases[] = {
        {0.0, -1.0, 1.5, 0.0},     // the first one is asked for at once
        {10.0, 9.8, 1.5, 11.3},    // wanted at once, 0.2 s after the last one
        {12.0, 9.8, 1.5, 12.0},    // the pace has passed
        {10.0, 9.8, 10.0, 19.8},   // a flashing desktop's pace
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Pace::nextScreenshotAt(c.wantedAt, c.lastAskedAt, c.pace), c.expected)
            << c.wantedAt << " " << c.lastAskedAt;
}

TEST(WatchPace, OnlyGnomeShellsScreenshotsFlash) {
    for (const char* desktop : {"GNOME", "ubuntu:GNOME", "GNOME-Classic:GNOME", "Pop:GNOME"})
        EXPECT_TRUE(Pace::screenshotsFlash(desktop)) << desktop;
    for (const char* desktop : {"", "KDE", "sway", "wlroots", "XFCE", "GNOMEISH", ":"})
        EXPECT_FALSE(Pace::screenshotsFlash(desktop)) << desktop;
}

} // namespace
