// Reading a word aloud: the Japanese voice picked by its language tag, the availability
// primed once, real audio from Open JTalk handed to the audio player, and a new word cutting
// off the one still being read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "card_test_helpers.h"
#include "velto_app/card/card_speech.h"

namespace {

namespace fs = std::filesystem;
namespace Speech = VeltoUI::Speech;
using CardTest::SpeechSandbox;

struct PickCase {
    std::vector<Speech::Voice> voices;
    const char* expected;   // the chosen voice's id; nullptr for none
};

TEST(ReadingAloud, TheJapaneseVoiceIsTheFirstWhoseTagIsJa) {
    const PickCase cases[] = {
        {{{"english", "en-US"}, {"kyoko", "ja-JP"}}, "kyoko"},
        {{{"first", "ja"}, {"second", "ja-JP"}}, "first"},
        {{{"mixed", "Ja_jp"}}, "mixed"},
        {{{"upper", "JA"}}, "upper"},
        {{{"old", "jap"}, {"three", "jpn"}, {"javanese", "jav"}, {"untagged", ""}}, nullptr},
        {{}, nullptr},
    };
    for (const auto& c : cases) {
        const auto voice = Speech::pickJapaneseVoice(c.voices);
        if (c.expected == nullptr) {
            EXPECT_FALSE(voice.has_value()) << voice->id;
        } else {
            ASSERT_TRUE(voice.has_value()) << c.expected;
            EXPECT_EQ(voice->id, c.expected);
        }
    }
}

TEST(ReadingAloud, AvailabilityIsUnknownUntilPrimedThenKept) {
    EXPECT_EQ(Speech::japaneseVoiceAvailability(), 0);
    EXPECT_FALSE(Speech::speakJapanese(""));
    // This machine has Open JTalk with its voice (the setup installs them).
    std::thread warmUp([] { Speech::primeJapaneseVoiceAvailability(); });
    warmUp.join();
    EXPECT_EQ(Speech::japaneseVoiceAvailability(), 1);
    EXPECT_TRUE(Speech::japaneseVoiceAvailable());
    EXPECT_EQ(Speech::japaneseVoiceAvailability(), 1);
}

// In a child process of its own: the speech service looks for its programs once per process,
// on the sandboxed PATH set first.
void readTwoWordsAloud() {
    SpeechSandbox sandbox(true);
    std::ostringstream failures;
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "%s\nplayer log:\n%s\n", what.c_str(), sandbox.playerLog().c_str());
        std::exit(1);
    };
    if (!Speech::speakJapanese("\u98DF\u3079\u308B")) fail("the first word was refused");
    std::vector<std::string> starts;
    if (!CardTest::eventually([&] { return (starts = sandbox.started()).size() == 1; })) fail("the first word never played");
    const fs::path first = sandbox.played(starts[0]);
    const auto sound = CardTest::measure(first);
    if (sound.seconds < 0.3 || sound.rms < 0.01) fail("the first word holds no sound: " + sound.report);

    if (!Speech::speakJapanese("\u98F2\u3080")) fail("the second word was refused");
    if (!CardTest::eventually([&] { return (starts = sandbox.started()).size() == 2; })) fail("the second word never played");
    if (!CardTest::eventually([&] { return sandbox.stopped(starts[0]); })) fail("the first word was not cut off");
    const auto second = CardTest::measure(sandbox.played(starts[1]));
    if (second.seconds < 0.3 || second.rms < 0.01) fail("the second word holds no sound: " + second.report);
    if (sandbox.stopped(starts[1])) fail("the second word was cut off by nothing");
    Speech::stopSpeaking();
    if (!CardTest::eventually([&] { return sandbox.stopped(starts[1]); })) fail("stop did not end the second word");
    std::exit(0);
}

TEST(ReadingAloudDeathTest, RealAudioReachesThePlayerAndANewWordCutsOffTheOld) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(readTwoWordsAloud(), ::testing::ExitedWithCode(0), "");
}

} // namespace
