#include "velto_platform/common/session_report.h"

#include <cstdio>

#include <GLFW/glfw3.h>
#include <fmt/format.h>

#include "velto_platform/common/locations.h"

namespace Velto::Platform {

int countJapaneseVoices(const std::vector<Speech::VoiceInfo>& voices) {
    int count = 0;
    for (const auto& voice : voices)
        if (voice.language.size() >= 2 && voice.language.compare(0, 2, "ja") == 0) ++count;
    return count;
}

std::vector<std::string> describe(const SessionProfile& profile) {
    std::vector<std::string> lines;
    lines.push_back(fmt::format("session={} desktop={} xwayland={}{}", sessionTypeName(profile.session),
                                profile.desktop.empty() ? "-" : profile.desktop, profile.xwayland ? "yes" : "no",
                                profile.note.empty() ? std::string() : " (" + profile.note + ")"));
    std::string portals;
    for (const auto& [name, version] : profile.portals)   // a std::map: ascending byte-wise order
        portals += fmt::format("{}{}=v{}", portals.empty() ? "" : " ", name, version);
    lines.push_back("portals: " + (portals.empty() ? std::string("none") : portals));
    lines.push_back(fmt::format("app registered={} tray host={}", profile.appRegistered ? "yes" : "no",
                                profile.trayHost ? "yes" : "no"));
    for (const auto& monitor : profile.monitors)
        lines.push_back(fmt::format("monitor {} {}x{} at {},{} scale {:.2f}", monitor.name, monitor.width,
                                    monitor.height, monitor.x, monitor.y, monitor.scale));
    lines.push_back(fmt::format("speech={} japanese voices={}", speechBackendName(profile.speech),
                                profile.japaneseVoices));
    return lines;
}

std::string describe(const ServiceChoice& row) {
    return fmt::format("{}: {} {}{}", row.service, row.backend, serviceStateName(row.state),
                       row.note.empty() ? std::string() : " (" + row.note + ")");
}

std::vector<std::string> report() {
    SessionProfile profile = session();
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; monitors != nullptr && i < count; ++i) {
        MonitorInfo info;
        const char* name = glfwGetMonitorName(monitors[i]);
        info.name = name != nullptr ? name : "?";
        glfwGetMonitorPos(monitors[i], &info.x, &info.y);
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitors[i])) {
            info.width = mode->width;
            info.height = mode->height;
        }
        glfwGetMonitorWorkarea(monitors[i], &info.workX, &info.workY, &info.workWidth, &info.workHeight);
        float scaleX = 1.0f, scaleY = 1.0f;
        glfwGetMonitorContentScale(monitors[i], &scaleX, &scaleY);
        info.scale = scaleX > 0.0f ? scaleX : 1.0f;
        profile.monitors.push_back(std::move(info));
    }
    profile.japaneseVoices += countJapaneseVoices(Speech::voices());
    profile.speech = Speech::backend();
    std::vector<std::string> lines = describe(profile);
    if (profile.monitors.empty()) lines.push_back("monitors: none (GLFW sees no display)");
    for (const auto& row : services()) lines.push_back(describe(row));
    return lines;
}

void printReport(const Options& options) {
    const bool started = init(options).ok;
    // On an X11 session GLFW goes straight to X11 instead of probing for Wayland first.
    if (session().session == kSessionX11) glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_X11);
    const bool glfw = glfwInit() == GLFW_TRUE;
    std::fprintf(stderr, "%s session report%s\n", options.appName.c_str(), started ? "" : " (it cannot run here)");
    for (const auto& line : report()) std::fprintf(stderr, "  %s\n", line.c_str());
    Locations::init(options.appName);
    for (const auto& line : Locations::describe()) std::fprintf(stderr, "  %s\n", line.c_str());
    std::fflush(stderr);
    if (glfw) glfwTerminate();
    shutdown();
}

} // namespace Velto::Platform
