#include "velto_platform/common/session.h"

#include <cstdlib>

#include "velto_platform/common/refusal.h"

namespace Velto::Platform {
namespace {

const char* lookupValue(const EnvLookup& lookup, const char* name) {
    return lookup ? lookup(name) : nullptr;
}

bool isSetAndNotEmpty(const char* value) { return value != nullptr && value[0] != '\0'; }

constexpr const char* kNoXWaylandReason =
    "this Wayland session has no XWayland (DISPLAY is not set). Veltoscope places its windows over other "
    "applications through XWayland; turn it on in the desktop's settings or install the xwayland package, "
    "then log in again.";

bool lacksXWayland(const SessionProfile& profile, bool needsOverlays) {
    return needsOverlays && profile.os == kOsLinux && profile.session == kSessionWayland && !profile.xwayland;
}

} // namespace

const char* serviceStateName(ServiceState state) {
    switch (state) {
    case ServiceState::Ready: return "ready";
    case ServiceState::WaitingPermission: return "waiting-permission";
    case ServiceState::Refused: return "refused";
    default: return "unavailable";
    }
}

const char* sessionTypeName(std::int32_t session) {
    switch (session) {
    case kSessionWindows: return "windows";
    case kSessionX11: return "x11";
    case kSessionWayland: return "wayland";
    case kSessionMac: return "macos";
    default: return "unknown";
    }
}

const char* speechBackendName(std::int32_t speech) {
    switch (speech) {
    case kSpeechNone: return "none";
    case kSpeechSapi: return "sapi";
    case kSpeechDispatcher: return "speech-dispatcher";
    case kSpeechAvSpeech: return "avspeech";
    case kSpeechOpenJtalk: return "open-jtalk";
    case kSpeechEspeak: return "espeak-ng";
    default: return "unknown";
    }
}

EnvLookup processEnvironment() {
    return [](const char* name) -> const char* { return std::getenv(name); };
}

std::int32_t sessionTypeFromEnvironment(const EnvLookup& lookup) {
    if (!lookup) return kSessionX11;
    const char* type = lookup("XDG_SESSION_TYPE");
    if (isSetAndNotEmpty(type)) {
        const std::string_view value(type);
        if (value == "wayland") return kSessionWayland;
        if (value == "x11") return kSessionX11;
    }
    return isSetAndNotEmpty(lookup("WAYLAND_DISPLAY")) ? kSessionWayland : kSessionX11;
}

SessionProfile profileFromEnvironment(const EnvLookup& lookup) {
    SessionProfile profile;
    profile.os = kOsLinux;
    profile.session = sessionTypeFromEnvironment(lookup);
    if (const char* desktop = lookupValue(lookup, "XDG_CURRENT_DESKTOP")) profile.desktop = desktop;
    profile.xwayland = profile.session == kSessionWayland && isSetAndNotEmpty(lookupValue(lookup, "DISPLAY"));
    // Whether a tray host exists is the tray's own finding, never the environment's.
    profile.trayHost = false;
    return profile;
}

std::string_view cannotRunCode(const SessionProfile& profile, bool needsOverlays) {
    return lacksXWayland(profile, needsOverlays) ? Refusal::kNoXWayland : std::string_view();
}

std::string cannotRunReason(const SessionProfile& profile, bool needsOverlays) {
    return lacksXWayland(profile, needsOverlays) ? std::string(kNoXWaylandReason) : std::string();
}

} // namespace Velto::Platform
