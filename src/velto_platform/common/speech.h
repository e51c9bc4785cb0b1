#pragma once
// Reading words aloud with an installed text-to-speech voice.
#include <cstdint>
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
// Why the last word spoken was not heard, once: "no-player" (nothing to play the voice with),
// "not-played" (the player failed: no sound device) or "not-made" (the voice could not be
// made); empty when it was heard or is still being spoken.
std::string takeProblem();
// The back end that speaks (a kSpeech* value of session.h): kSpeechNone when none can.
std::int32_t backend();

} // namespace Velto::Platform::Speech
