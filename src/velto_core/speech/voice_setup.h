#pragma once
// What the system offers for a Japanese voice: whether one is there, and when it is not, what
// to install (the packages of this distribution) or where to read how to add one.
#include <string>
#include <vector>

namespace Velto::Speech {

struct VoiceSetup {
    // "ready", "hidden", "unknown", "missing_linux", "missing_macos", "missing_linux_manual",
    // or "missing" (Windows, nothing installed).
    std::string status;
    std::string summary;   // one line for the log
    std::string action;    // non-empty when runJapaneseVoiceSetup can install or unhide the voice
    std::string detail;    // the packages to install, or the address of the manual guide
};

// The Windows voice check; on other systems there is nothing of Windows to look at.
VoiceSetup japaneseVoiceSetup();
// system: "linux" or "macos"; reason: the speech service's refusal code (empty when a Japanese
// voice speaks); osRelease: the text of /etc/os-release (Linux only, may be empty).
VoiceSetup platformVoiceSetup(const std::string& system, const std::string& reason, const std::string& osRelease);
// Runs the voice installer; the outcome word. Installing is Windows-only: "unsupported" here.
std::string runJapaneseVoiceSetup();
// Opens the system's language settings (Windows); nothing to open elsewhere.
void openLanguageSettings();

// The distribution's identity from /etc/os-release: ID first, then each word of ID_LIKE.
std::vector<std::string> distributionIds(const std::string& osRelease);

// Where a distribution without packaged Japanese voices learns how to add one.
inline constexpr const char* kManualVoiceGuide = "https://open-jtalk.sourceforge.net/";

} // namespace Velto::Speech
