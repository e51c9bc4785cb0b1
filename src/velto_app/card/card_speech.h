#pragma once
// Reading words aloud: whether a Japanese voice is installed (asked once and kept), speaking
// a word with it, and the label the card puts after "Hear it".
#include <string>

namespace VeltoUI::Speech {
bool primeJapaneseVoiceAvailability();
// 0 not yet known, 1 a Japanese voice is installed, 2 none is.
int japaneseVoiceAvailability();
// False for an empty text or when no Japanese voice can speak it.
bool speakJapanese(const std::string& text);
const char* synthesisedLabel();
} // namespace VeltoUI::Speech
