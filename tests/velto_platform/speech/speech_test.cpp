/*
 * Tests speech output from the voice listing down to the sound itself. The parsing and refusal
 * tests use prepared text and search paths, while the others need Open JTalk and espeak-ng
 * installed. Synthesis writes a WAV file, and peakOf reads its loudest sample to tell speech from
 * silence. The tests for a missing or failing player run speakOnPath in a child process, whose
 * exit code and stderr carry the result.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "velto_platform/common/speech.h"
#include "velto_platform/linux/speech_linux.h"
#include "support/temp_dirs.h"

namespace {

namespace fs = std::filesystem;
namespace Speech = Velto::Platform::Speech;
namespace SpeechLinux = Velto::Platform::Speech::Linux;

// The largest absolute sample of a 16-bit PCM WAV file; -1 when it is not one.
int peakOf(const fs::path& wav) {
    // Walks the chunks of the file until it meets "data", keeping the sample width from "fmt " on
    // the way. A "data" chunk that comes first therefore gives -1, as does a file without one.
    std::ifstream in(wav, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads four bytes, lowest first. The step through unsigned char stops a byte such as 0x80
    // from being widened with its sign. The caller must make sure that four bytes are there.
    auto u32 = [&](size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    };
    if (bytes.size() < 12 || std::string(bytes.data(), 4) != "RIFF" || std::string(bytes.data() + 8, 4) != "WAVE")
        return -1;
    int bitsPerSample = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(bytes.data() + at, 4);
        const std::uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        // The bits per sample are the last two bytes of the 16-byte basic format block, at offsets
        // 14 and 15.
        if (id == "fmt " && body + 16 <= bytes.size())
            bitsPerSample = static_cast<unsigned char>(bytes[body + 14]) | static_cast<unsigned char>(bytes[body + 15]) << 8;
        if (id == "data") {
            if (bitsPerSample != 16) return -1;
            int peak = 0;
            // The chunk may claim more bytes than the file holds, so the end is cut to the file's
            // real size.
            const size_t end = std::min(bytes.size(), body + static_cast<size_t>(size));
            for (size_t i = body; i + 1 < end; i += 2) {
                // The bytes 0x00 0x80 give -32768. Its absolute value, 32768, does not fit 16
                // bits, so the sample is widened to int before abs.
                const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                              static_cast<unsigned char>(bytes[i + 1]) << 8);
                peak = std::max(peak, std::abs(static_cast<int>(sample)));
            }
            return peak;
        }
        // RIFF chunks are padded to an even length: a body of 5 bytes is followed by one filler
        // byte, so the next chunk starts 6 bytes after the body began.
        at = body + size + (size & 1);
    }
    return -1;
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = TestSupport::tempTemplate("velto_speech_XXXXXX");
        // mkdtemp creates the folder and writes the chosen name over the X characters in place, so
        // it needs the string's own writable buffer.
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        // The error code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(SpeechVoices, EspeakListingGivesNamesLanguagesAndLeavesJapaneseToOpenJtalk) {
    const std::string listing =
        "Pty Language       Age/Gender VoiceName          File                 Other Languages\n"
        " 5  af              --/M      Afrikaans          gmw/af               \n"
        " 2  en-us           --/M      English_(America)  gmw/en-US            (en 3)\n"
        " 5  ja              --/M      Japanese           jpx/ja               \n"
        " 5  ru              --/M      Russian            zle/ru               \n"
        "broken line\n";
    const auto voices = SpeechLinux::parseEspeakVoices(listing);
    // Of the six lines, the heading, the Japanese row and the broken line are left out, so Russian
    // ends up at index 2.
    ASSERT_EQ(voices.size(), 3u);
    EXPECT_EQ(voices[0].info.name, "Afrikaans");
    EXPECT_EQ(voices[0].info.language, "af");
    EXPECT_EQ(voices[1].info.name, "English_(America)");
    // The language is shortened from "en-us" to "en", while the id keeps the full value of the
    // File column.
    EXPECT_EQ(voices[1].info.language, "en");
    EXPECT_EQ(voices[1].id, "gmw/en-US");
    EXPECT_EQ(voices[2].info.language, "ru");
}

TEST(SpeechVoices, RefusalFollowsWhatIsInstalled) {
    TempFolder folder;
    const fs::path bin = folder.path() / "bin";
    fs::create_directories(bin);
    // A folder holding only this link serves as the search path, so espeak-ng is found and Open
    // JTalk is not, whatever else the machine has.
    fs::create_symlink("/usr/bin/espeak-ng", bin / "espeak-ng");
    const std::string onlyEspeak = bin.string();

    const auto none = SpeechLinux::findBackends("", {}, {});
    EXPECT_FALSE(none.any());
    EXPECT_EQ(SpeechLinux::reasonFor(none), "no-speech-service");

    const auto espeakOnly = SpeechLinux::findBackends(onlyEspeak.c_str(), {}, {});
    EXPECT_TRUE(espeakOnly.any());
    EXPECT_FALSE(espeakOnly.japanese());
    EXPECT_EQ(SpeechLinux::reasonFor(espeakOnly), "no-japanese-voice");
    for (const auto& voice : SpeechLinux::listVoices(espeakOnly)) EXPECT_NE(voice.info.language, "ja");

    // From here on the machine's real setup is checked, where an empty reason goes together with
    // the state Ready.
    const auto machine = SpeechLinux::installed();
    ASSERT_TRUE(machine.japanese()) << "Open JTalk with its dictionary and a voice belongs to the setup";
    EXPECT_EQ(SpeechLinux::reasonFor(machine), "");
    EXPECT_EQ(Speech::reason(), "");
    EXPECT_EQ(Speech::state(), Velto::Platform::ServiceState::Ready);
}

TEST(SpeechVoices, InstalledVoicesIncludeAJapaneseOpenJtalkVoice) {
    const auto machine = SpeechLinux::installed();
    ASSERT_TRUE(machine.japanese()) << "Open JTalk with its dictionary and a voice belongs to the setup";
    const auto voices = Speech::voices();
    int japanese = 0, english = 0;
    for (const auto& voice : voices) {
        EXPECT_FALSE(voice.name.empty());
        if (voice.language == "ja") ++japanese;
        if (voice.language == "en") ++english;
    }
    // Each installed HTS voice must appear exactly once as Japanese; espeak-ng's own Japanese
    // voice would make the count too high.
    EXPECT_EQ(japanese, static_cast<int>(machine.htsVoices.size()));
    EXPECT_GT(english, 0);
    EXPECT_EQ(voices.front().name, "nitech_jp_atr503_m001");
}

struct SynthesisCase {
    const char* language;
    const char* text;
};

TEST(SpeechSynthesis, SpeechToAFileIsNotSilent) {
    const auto machine = SpeechLinux::installed();
    ASSERT_TRUE(machine.any()) << "the synthesizers belong to the setup";
    const auto voices = SpeechLinux::listVoices(machine);
    const SynthesisCase cases[] = {{"ja", "\u65E5\u672C\u8A9E\u3092\u8AAD\u3080"}, {"en", "Hello world"}, {"ru", "\u041F\u0440\u0438\u0432\u0435\u0442"}};
    TempFolder folder;
    for (const auto& c : cases) {
        const SpeechLinux::Voice* voice = nullptr;
        // Takes the first voice of the language. The pointer stays valid because the list is not
        // changed afterwards.
        for (const auto& v : voices)
            if (v.info.language == c.language) {
                voice = &v;
                break;
            }
        ASSERT_NE(voice, nullptr) << c.language;
        const fs::path wav = folder.path() / (std::string(c.language) + ".wav");
        ASSERT_TRUE(SpeechLinux::synthesize(machine, *voice, c.text, wav)) << c.language;
        // A 16-bit sample reaches at most 32768, so 1000 is about 3 percent of full scale: low for
        // speech, but above silence. An unreadable file gives -1 and fails as well.
        EXPECT_GT(peakOf(wav), 1000) << c.language;
    }
}

TEST(SpeechSynthesis, TextThatLooksLikeAnOptionIsSpokenAsText) {
    const auto machine = SpeechLinux::installed();
    ASSERT_FALSE(machine.espeak.empty()) << "espeak-ng belongs to the setup";
    TempFolder folder;
    SpeechLinux::Voice voice;
    // Only the id is set; the text is what matters here. If "--help" or "-w" were taken as
    // options, the speech would not end up in the expected file.
    voice.id = "en";
    const fs::path wav = folder.path() / "option.wav";
    ASSERT_TRUE(SpeechLinux::synthesize(machine, voice, "--help -w /tmp/elsewhere.wav", wav));
    EXPECT_GT(peakOf(wav), 1000);
}

TEST(SpeechSynthesis, SpeakRefusesEmptyTextAndStopIsHarmless) {
    // Stopping before anything was spoken must do no harm.
    Speech::stop();
    EXPECT_FALSE(Speech::speak("", "nitech_jp_atr503_m001"));
    ASSERT_EQ(Speech::state(), Velto::Platform::ServiceState::Ready);
    // Starting twice in a row cuts the first off; both hand-overs are accepted.
    EXPECT_TRUE(Speech::speak("\u3053\u3093\u306B\u3061\u306F", "nitech_jp_atr503_m001"));
    // An unknown voice name is accepted too, so true does not mean that the named voice exists.
    EXPECT_TRUE(Speech::speak("\u3055\u3088\u3046\u306A\u3089", "no such voice"));
    Speech::stop();
}

// Reading aloud that reaches no player, or a player that cannot play (no sound device), says
// so once. Each case runs in a program of its own: the back ends are looked up once a process,
// here on a PATH of the test's making (the real Open JTalk, and a player or none).
void speakOnPath(bool withPlayer, const std::string& expected) {
    // Asked for before PATH is replaced, because afterwards only the test's own folder is
    // searched.
    const std::string openJtalk = SpeechLinux::installed().openJtalk;
    TempFolder bin;
    fs::create_symlink(openJtalk, bin.path() / "open_jtalk");
    if (withPlayer) {
        // A player that finds no device, as aplay does on a machine without sound.
        std::ofstream(bin.path() / "aplay") << "#!/bin/sh\necho 'aplay: main: audio open error: No such file or directory' >&2\nexit 1\n";
        fs::permissions(bin.path() / "aplay", fs::perms::owner_all);
    }
    setenv("PATH", bin.path().c_str(), 1);
    // The exit code tells the parent what went wrong: 2 when speak refused, 3 for a wrong or
    // repeated problem, 4 when none came within 600 waits of 50 ms, about 30 seconds.
    if (!Speech::speak("\u306F\u3057", "nitech_jp_atr503_m001")) std::_Exit(2);
    for (int i = 0; i < 600; ++i) {
        const std::string problem = Speech::takeProblem();
        if (!problem.empty()) {
            std::fprintf(stderr, "problem=%s\n", problem.c_str());
            // The second call must come back empty, which shows that taking a problem also clears
            // it.
            std::_Exit(problem == expected && Speech::takeProblem().empty() ? 0 : 3);
        }
        usleep(50 * 1000);
    }
    std::_Exit(4);
}

TEST(SpeechSynthesis, APlayerThatCannotPlayIsTold) {
    if (!SpeechLinux::installed().japanese()) GTEST_SKIP() << "Open JTalk with a voice is not installed";
    // In this style GoogleTest runs the test program anew for the child instead of only forking.
    // The child thus starts without back ends that earlier tests already looked up on the normal
    // PATH.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(speakOnPath(true, "not-played"), ::testing::ExitedWithCode(0), "problem=not-played");
}

TEST(SpeechSynthesis, NoPlayerIsTold) {
    if (!SpeechLinux::installed().japanese()) GTEST_SKIP() << "Open JTalk with a voice is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With only open_jtalk in the folder, the text can be synthesized but nothing can play it,
    // which must be told apart from a player that fails.
    EXPECT_EXIT(speakOnPath(false, "no-player"), ::testing::ExitedWithCode(0), "problem=no-player");
}

} // namespace
