#pragma once
// Reading words aloud: the installed voices, the Japanese one picked by its language tag,
// whether such a voice exists (asked once by the start-up warm-up and kept), speaking a word
// with it and stopping, and the card's two fixed texts about the voice.
#include <optional>
#include <string>
#include <vector>

namespace VeltoUI::Speech {

struct Voice {
    std::string id;        // the name the speech service knows the voice by
    std::string language;  // its language tag as the service gives it (ja, ja-JP, en_US, ...)
};

std::vector<Voice> installedVoices();
// The first voice whose tag, cut at "_" or "-" and lower-cased, is exactly "ja".
std::optional<Voice> pickJapaneseVoice(const std::vector<Voice>& voices);
bool japaneseVoiceAvailable();
// Looks once and keeps the answer for the rest of the run; safe from any thread.
bool primeJapaneseVoiceAvailability();
// 0 not yet known, 1 a Japanese voice is installed, 2 none is.
int japaneseVoiceAvailability();
// False for an empty text or when no Japanese voice can speak it. Whatever is being said is
// cut off first.
bool speakJapanese(const std::string& text);
void stopSpeaking();
// Why the last word read aloud was not heard, as the card says it; empty when nothing went wrong.
std::string takeProblemMessage();
const char* synthesisedLabel();
std::string noVoiceMessage();

} // namespace VeltoUI::Speech
