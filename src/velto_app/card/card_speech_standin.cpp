// Until reading aloud lands in full: the platform's speech service, with the first voice
// whose language is Japanese.
#include "velto_app/card/card_speech.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "velto_app/ui_text/ui_text.h"
#include "velto_platform/common/speech.h"

namespace VeltoUI::Speech {

namespace {

std::atomic<int> g_availability{0};

// Takes a copy so it can lower-case in place. The unsigned char parameter matters because
// std::tolower is undefined for negative values. Without a separator, substr keeps the whole tag.
bool isJapanese(std::string tag) {
    std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char c) { return std::tolower(c); });
    return tag.substr(0, tag.find_first_of("_-")) == "ja";
}

// Gives the first match's name. An empty string means no voice, and both callers test for that.
std::string japaneseVoice() {
    for (const auto& voice : Velto::Platform::Speech::voices())
        if (isJapanese(voice.language)) return voice.name;
    return {};
}

} // namespace

bool primeJapaneseVoiceAvailability() {
    const bool available = !japaneseVoice().empty();
    g_availability.store(available ? 1 : 2);
    return available;
}

int japaneseVoiceAvailability() {
    const int a = g_availability.load();
    return a == 1 || a == 2 ? a : 0;
}

// Searches the voices on each call and does not consult the stored availability, so it also works
// before priming.
bool speakJapanese(const std::string& text) {
    if (text.empty()) return false;
    const std::string voice = japaneseVoice();
    if (voice.empty()) return false;
    return Velto::Platform::Speech::speak(text, voice);
}

const char* synthesisedLabel() { return Text::tr("card.voice.computer"); }

} // namespace VeltoUI::Speech
