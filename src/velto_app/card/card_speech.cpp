/*
 * Finds a Japanese voice among those the platform reports and speaks through it, turning the
 * service's problem codes into interface texts. Speaking searches the voices anew, while the
 * per-frame question is answered from an atomic value that the priming call fills. Until that call
 * has run, the answer stays 0.
 */
#include "velto_app/card/card_speech.h"

#include <algorithm>
#include <atomic>

#include "velto_app/ui_text/ui_text.h"
#include "velto_platform/common/speech.h"

namespace VeltoUI::Speech {

namespace {

// Written by the warm-up thread while the UI thread reads it every frame.
std::atomic<int> g_availability{0};

// Lower-cases ASCII letters only, independent of the locale. "JA_jp" gives "ja" and matches; "jav"
// has no separator, stays whole and does not.
bool isJapaneseTag(const std::string& tag) {
    std::string base;
    for (char c : tag) {
        if (c == '_' || c == '-') break;
        base += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return base == "ja";
}

} // namespace

std::vector<Voice> installedVoices() {
    std::vector<Voice> voices;
    for (auto& info : Velto::Platform::Speech::voices()) voices.push_back({std::move(info.name), std::move(info.language)});
    return voices;
}

std::optional<Voice> pickJapaneseVoice(const std::vector<Voice>& voices) {
    for (const auto& voice : voices)
        if (isJapaneseTag(voice.language)) return voice;
    return std::nullopt;
}

bool japaneseVoiceAvailable() { return pickJapaneseVoice(installedVoices()).has_value(); }

bool primeJapaneseVoiceAvailability() {
    const bool available = japaneseVoiceAvailable();
    // Stores 2 for "none" so that a finished search differs from the initial 0.
    g_availability.store(available ? 1 : 2, std::memory_order_release);
    return available;
}

int japaneseVoiceAvailability() {
    const int value = g_availability.load(std::memory_order_acquire);
    return value == 1 || value == 2 ? value : 0;
}

bool speakJapanese(const std::string& text) {
    if (text.empty()) return false;
    // Asked again each time, so a voice installed while the program runs is used at once.
    const auto voice = pickJapaneseVoice(installedVoices());
    if (!voice) return false;
    return Velto::Platform::Speech::speak(text, voice->id);
}

void stopSpeaking() { Velto::Platform::Speech::stop(); }

std::string takeProblemMessage() {
    const std::string problem = Velto::Platform::Speech::takeProblem();
    if (problem.empty()) return {};
    std::string key = "card.hear_it." + problem;
    // The fixed prefix has no hyphen, so only the problem's code changes: "a-b" becomes
    // "card.hear_it.a_b". A code without a text of its own gets the general message.
    std::replace(key.begin(), key.end(), '-', '_');
    return Text::has(key) ? Text::tr(key) : Text::tr("card.hear_it.not_played");
}

const char* synthesisedLabel() { return Text::tr("card.voice.computer"); }

std::string noVoiceMessage() { return Text::tr("card.voice.missing"); }

} // namespace VeltoUI::Speech
