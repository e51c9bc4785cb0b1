// The Japanese voice set-up popup: with Open JTalk out of the test's PATH the card's voice
// state says no Japanese voice, and the popup names the packages that give one on this
// distribution; the check runs beside the frames, which keep being drawn.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>

#include <imgui.h>

#include "card_test_helpers.h"
#include "support/imgui_textures.h"
#include "velto_app/card/card_speech.h"
#include "velto_app/card/card_voice_setup.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_platform/common/session.h"

// The profile the platform's start fills on Linux.
namespace Velto::Platform::X11 {
SessionProfile& editableSession();
}

namespace {

namespace Setup = VeltoUI::CardVoiceSetup;

// The session profile as the platform's start fixes it on this desktop.
void runningOnLinux() { Velto::Platform::X11::editableSession().os = Velto::Platform::kOsLinux; }
namespace Text = VeltoUI::Text;

constexpr const char* kDebianPackages = "open-jtalk open-jtalk-mecab-naist-jdic hts-voice-nitech-jp-atr503-m001";

struct KeyCase {
    const char* word;
    const char* status;
    const char* outcome;
};

TEST(VoiceSetupPopup, StatusAndOutcomeWordsPickTheirTexts) {
    const KeyCase cases[] = {
        {"ready", "card.voice.status.ready", "card.voice.outcome.ready"},
        {"hidden", "card.voice.status.hidden", "card.voice.outcome.failed"},
        {"unknown", "card.voice.status.unknown", "card.voice.outcome.failed"},
        {"missing_linux", "card.voice.status.missing_linux", "card.voice.outcome.failed"},
        {"missing_macos", "card.voice.status.missing_macos", "card.voice.outcome.failed"},
        {"missing_linux_manual", "card.voice.status.missing_linux_manual", "card.voice.outcome.failed"},
        {"unsupported", "card.voice.status.missing", "card.voice.outcome.unsupported"},
        {"refused", "card.voice.status.missing", "card.voice.outcome.refused"},
        {"pending_hidden", "card.voice.status.missing", "card.voice.outcome.pending_hidden"},
        {"pending_missing", "card.voice.status.missing", "card.voice.outcome.pending_missing"},
        {"Ready", "card.voice.status.missing", "card.voice.outcome.failed"},
        {"", "card.voice.status.missing", "card.voice.outcome.failed"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(Setup::statusKey(c.word), c.status) << c.word;
        EXPECT_STREQ(Setup::outcomeKey(c.word), c.outcome) << c.word;
    }
    Velto::Speech::VoiceSetup setup{"missing_linux", "", "", "pkg-a pkg-b"};
    EXPECT_EQ(Setup::statusText(setup), Text::fill("card.voice.status.missing_linux", {{"packages", "pkg-a pkg-b"}}));
    setup = {"missing_linux_manual", "", "", "https://example.org/voices"};
    EXPECT_NE(Setup::statusText(setup).find("https://example.org/voices"), std::string::npos);
}

// A Dear ImGui context with the default font, frames built and thrown away.
class Frames {
public:
    Frames() {
        m_context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    }
    ~Frames() { ImGui::DestroyContext(m_context); }
    template <typename Body>
    void frame(Body body) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("card", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        body();
        ImGui::End();
        ImGui::Render();
        TestSupport::acknowledgeTextures();
    }

private:
    ImGuiContext* m_context = nullptr;
};

// In a child process: the speech service looks for its programs once per process.
void withoutTheJapaneseVoice() {
    runningOnLinux();
    CardTest::SpeechSandbox sandbox(false);
    auto fail = [](const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        std::exit(1);
    };
    // What the warm-up primes and the card reads: no Japanese voice, so the card shows the
    // set-up button in place of "Hear it".
    VeltoUI::Speech::primeJapaneseVoiceAvailability();
    if (VeltoUI::Speech::japaneseVoiceAvailability() != 2) fail("the card would not offer the voice set-up");
    if (VeltoUI::Speech::speakJapanese("\u98DF\u3079\u308B")) fail("a word was spoken without a Japanese voice");
    if (VeltoUI::Speech::installedVoices().empty()) fail("espeak-ng's voices are gone too");

    Frames frames;
    bool open = false;
    int framesWhileChecking = 0;
    frames.frame([&] { Setup::open(); Setup::drawPopup(); });
    const bool done = CardTest::eventually([&] {
        frames.frame([&] {
            Setup::drawPopup();
            open = ImGui::IsPopupOpen(Text::label("card.voice.title"));
        });
        if (!Setup::settled()) ++framesWhileChecking;
        return Setup::settled() && open;
    });
    if (!done) fail("the popup never showed the check's answer");
    const auto setup = Setup::shownSetup();
    // This machine runs Debian: the packages the setup script installs.
    if (setup.status != "missing_linux") fail("status " + setup.status);
    if (setup.detail != kDebianPackages) fail("packages " + setup.detail);
    if (Setup::statusText(setup).find(kDebianPackages) == std::string::npos) fail("text " + Setup::statusText(setup));
    if (!setup.action.empty()) fail("an installer is offered on Linux");
    if (!Setup::shownOutcome().empty()) fail("an outcome without an attempt");
    // A release file of a distribution without these packages: the manual guide.
    const auto elsewhere = Setup::voiceSetupForThisSystem("/nonexistent/os-release");
    if (elsewhere.status != "missing_linux_manual" || elsewhere.detail != Velto::Speech::kManualVoiceGuide)
        fail("unreadable release file gave " + elsewhere.status);
    std::exit(0);
}

TEST(VoiceSetupPopupDeathTest, WithoutOpenJtalkThePopupNamesTheDebianPackages) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(withoutTheJapaneseVoice(), ::testing::ExitedWithCode(0), "");
}

TEST(VoiceSetupPopup, FramesGoOnWhileTheCheckRunsAndTheAnswerFollows) {
    // A check that answers only when the test lets it.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> open = gate->get_future().share();
    Setup::setSystemCheckForTests([open] {
        open.wait();
        return Velto::Speech::VoiceSetup{"missing_linux_manual", "", "", "https://example.org/voices"};
    });
    Frames frames;
    bool shown = false;
    frames.frame([&] { Setup::open(); Setup::drawPopup(); });
    for (int i = 0; i < 5; ++i)
        frames.frame([&] {
            Setup::drawPopup();
            shown = ImGui::IsPopupOpen(Text::label("card.voice.title"));
        });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(Setup::settled());
    gate->set_value();
    ASSERT_TRUE(CardTest::eventually([&] {
        frames.frame([&] { Setup::drawPopup(); });
        return Setup::settled();
    }));
    EXPECT_EQ(Setup::shownSetup().status, "missing_linux_manual");
    EXPECT_NE(Setup::statusText(Setup::shownSetup()).find("https://example.org/voices"), std::string::npos);
    EXPECT_TRUE(Setup::shownOutcome().empty());
    Setup::setSystemCheckForTests({});
}

TEST(VoiceSetupPopup, WithOpenJtalkTheVoiceIsReady) {
    // The machine's own PATH: the setup installs Open JTalk and its voice.
    runningOnLinux();
    const auto setup = Setup::voiceSetupForThisSystem();
    EXPECT_EQ(setup.status, "ready");
    EXPECT_EQ(Setup::statusText(setup), Text::tr("card.voice.status.ready"));
}

} // namespace
