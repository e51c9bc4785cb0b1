/*
 * Decides how long Watch waits between looks: on Wayland the desktop's name picks a floor for the
 * configured interval, and the time of the last request holds back the next one.
 */
#include "velto_app/watch/watch_pace.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace VeltoUI::WatchPace {

bool screenshotsFlash(std::string_view currentDesktop) {
    std::size_t start = 0;
    while (start <= currentDesktop.size()) {
        // Without a further colon end is the size, so "KDE" gives end 3, then start 4, which ends
        // the loop.
        const std::size_t end = std::min(currentDesktop.find(':', start), currentDesktop.size());
        std::string name(currentDesktop.substr(start, end - start));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        // GNOME Shell, and the desktops built on it that keep its screenshot service.
        if (name == "gnome" || name == "gnome-classic" || name == "ubuntu" || name == "pop") return true;
        start = end + 1;
    }
    return false;
}

double intervalSeconds(double configuredSeconds, bool wayland, std::string_view currentDesktop) {
    if (!wayland) return configuredSeconds;
    const double floor = screenshotsFlash(currentDesktop) ? kFlashingPortalSeconds : kPortalSeconds;
    return std::max(configuredSeconds, floor);
}

double nextScreenshotAt(double wantedAt, double lastAskedAt, double paceSeconds) {
    if (lastAskedAt < 0) return wantedAt;
    // Wanted at 5.0, last asked at 4.0, pace 1.5: the answer is 5.5.
    return std::max(wantedAt, lastAskedAt + paceSeconds);
}

} // namespace VeltoUI::WatchPace
