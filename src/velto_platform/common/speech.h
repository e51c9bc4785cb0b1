#pragma once
// Reading words aloud with an installed text-to-speech voice.
#include <string>
#include <vector>

#include "velto_platform/common/session.h"

namespace Velto::Platform::Speech {

struct VoiceInfo {
    std::string name;       // never empty; also the identifier that speak takes
    std::string language;   // ISO 639 language name ("ja", "en"); empty when unknown
};

std::vector<VoiceInfo> voices();
// Starts speaking and returns at once; anything still being spoken is cut off first.
// A voiceName that matches no voice keeps the current voice.
bool speak(const std::string& text, const std::string& voiceName);
void stop();
ServiceState state();
// Empty when a Japanese voice can speak; otherwise "no-speech-service" (nothing can speak)
// or "no-japanese-voice" (speech works, but no voice reads Japanese).
std::string reason();

} // namespace Velto::Platform::Speech
