#pragma once
// The speech back ends on Linux: Open JTalk for Japanese, espeak-ng for the other languages,
// both run as programs that write a WAV file, which an audio player then plays.
#include <filesystem>
#include <string>
#include <vector>

#include "velto_platform/common/speech.h"

namespace Velto::Platform::Speech::Linux {

struct Backends {
    std::string openJtalk;                       // program path; empty when absent
    std::filesystem::path dictionary;            // Open JTalk's dictionary folder
    std::vector<std::filesystem::path> htsVoices;
    std::string espeak;                          // program path; empty when absent
    std::string player;                          // aplay or paplay; empty when absent
    bool japanese() const { return !openJtalk.empty() && !dictionary.empty() && !htsVoices.empty(); }
    bool any() const { return japanese() || !espeak.empty(); }
};

// What is installed, looked up on `path` (a PATH value) and in the given folders.
Backends findBackends(const char* path, const std::vector<std::filesystem::path>& dictionaryCandidates,
                      const std::vector<std::filesystem::path>& voiceRoots);
// The back ends of this machine.
Backends installed();

// One voice as a back end knows it.
struct Voice {
    VoiceInfo info;
    bool openJtalk = false;
    std::string id;   // espeak-ng voice identifier, or the .htsvoice path
};
std::vector<Voice> listVoices(const Backends& backends);
// The voices of `espeak-ng --voices` output, Japanese ones left out (Open JTalk reads Japanese).
std::vector<Voice> parseEspeakVoices(const std::string& listing);
// The refusal code for these back ends (empty when a Japanese voice is there).
std::string reasonFor(const Backends& backends);

// Writes `text` spoken by `voice` into a WAV file; false when the synthesizer failed.
bool synthesize(const Backends& backends, const Voice& voice, const std::string& text,
                const std::filesystem::path& wavPath);

} // namespace Velto::Platform::Speech::Linux
