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

TEST(WatchPace, OnlyGnomeShellsScreenshotsFlash) {
    for (const char* desktop : {"GNOME", "ubuntu:GNOME", "GNOME-Classic:GNOME", "Pop:GNOME"})
        EXPECT_TRUE(Pace::screenshotsFlash(desktop)) << desktop;
    for (const char* desktop : {"", "KDE", "sway", "wlroots", "XFCE", "GNOMEISH", ":"})
        EXPECT_FALSE(Pace::screenshotsFlash(desktop)) << desktop;
}

} // namespace
