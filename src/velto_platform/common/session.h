#pragma once
// How the platform layer describes the desktop it runs on: the session profile, the state of
// each desktop service, and the environment rules that decide whether the program can run.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Velto::Platform {

// Operating systems (SessionProfile::os).
inline constexpr std::int32_t kOsWindows = 0;
inline constexpr std::int32_t kOsLinux = 1;
inline constexpr std::int32_t kOsMac = 2;
// Session types (SessionProfile::session).
inline constexpr std::int32_t kSessionWindows = 0;
inline constexpr std::int32_t kSessionX11 = 1;
inline constexpr std::int32_t kSessionWayland = 2;
inline constexpr std::int32_t kSessionMac = 3;
// Speech back ends (SessionProfile::speech).
inline constexpr std::int32_t kSpeechNone = 0;
inline constexpr std::int32_t kSpeechSapi = 1;
inline constexpr std::int32_t kSpeechDispatcher = 2;
inline constexpr std::int32_t kSpeechAvSpeech = 3;
inline constexpr std::int32_t kSpeechOpenJtalk = 4;  // Japanese through Open JTalk (other languages: espeak-ng)
inline constexpr std::int32_t kSpeechEspeak = 5;     // espeak-ng alone

struct MonitorInfo {
    std::string name;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    std::int32_t workX = 0, workY = 0, workWidth = 0, workHeight = 0;
    float scale = 1.0f;
};

struct SessionProfile {
    std::int32_t os = kOsWindows;
    std::int32_t session = kSessionWindows;
    std::string desktop;                          // XDG_CURRENT_DESKTOP on Linux
    bool xwayland = false;
    std::string note;
    std::map<std::string, std::int32_t> portals;  // portal name -> version
    bool appRegistered = false;
    bool trayHost = true;
    std::vector<MonitorInfo> monitors;            // filled by the session report only
    std::int32_t speech = kSpeechNone;
    std::int32_t japaneseVoices = 0;
};

enum class ServiceState : std::int32_t { Ready = 0, WaitingPermission = 1, Refused = 2, Unavailable = 3 };

// "ready", "waiting-permission", "refused"; anything else "unavailable".
const char* serviceStateName(ServiceState state);
const char* sessionTypeName(std::int32_t session);   // windows, x11, wayland, macos
// none, sapi, speech-dispatcher, avspeech, open-jtalk, espeak-ng
const char* speechBackendName(std::int32_t speech);

// One row of the session report's service table.
struct ServiceChoice {
    std::string service;
    std::string backend;
    ServiceState state = ServiceState::Unavailable;
    std::string note;
};

// Environment lookup: variable name -> value or null. An empty function is an environment
// in which nothing is set.
using EnvLookup = std::function<const char*(const char*)>;
// The process environment through getenv.
EnvLookup processEnvironment();

std::int32_t sessionTypeFromEnvironment(const EnvLookup& lookup);
SessionProfile profileFromEnvironment(const EnvLookup& lookup);
// Empty when the program can run in this session; otherwise a refusal code and its reason.
std::string_view cannotRunCode(const SessionProfile& profile, bool needsOverlays);
std::string cannotRunReason(const SessionProfile& profile, bool needsOverlays);

} // namespace Velto::Platform
