/*
 * Runs the popup that reports on a Japanese voice and can try to install one. Opening it launches
 * a worker through std::async, and the worker hands back an Answer through the future s_pending.
 * The worker touches none of the statics here: collect() moves its result into them, on the thread
 * that draws the popup or polls settled(). A valid s_pending therefore means "still busy", and
 * both the popup's text and its buttons depend on that.
 */
#include "velto_app/card/card_voice_setup.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>

#include <imgui.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_platform/common/platform.h"
#include "velto_platform/common/speech.h"

namespace VeltoUI::CardVoiceSetup {

namespace {

struct Answer {
    Velto::Speech::VoiceSetup setup;
    // A plain check leaves this empty, and collect() then keeps the outcome already on show.
    std::string outcome;   // empty when no installation was tried
};

Velto::Speech::VoiceSetup s_voiceSetup;
std::string s_voiceSetupResult;
std::future<Answer> s_pending;   // the check (and installation) under way; empty when none
bool s_openRequested = false;
bool s_recentre = false;   // the answer changed the popup's size: centre it again
std::function<Velto::Speech::VoiceSetup()> s_checkForTests;

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Collects a finished check; never waits.
void collect() {
    // A zero wait only polls, so a frame is never held up. The get() below leaves the future
    // invalid, which is what ends the busy state.
    if (!s_pending.valid() || s_pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    Answer answer = s_pending.get();
    s_voiceSetup = std::move(answer.setup);
    if (!answer.outcome.empty()) s_voiceSetupResult = std::move(answer.outcome);
    s_recentre = true;
    BT_INFO("Voice setup: {} ({})\n", s_voiceSetup.status, s_voiceSetup.summary);
}

void startCheck(bool install) {
    // The test hook is copied into the task, so replacing it later cannot disturb a running check.
    // Call this only when s_pending is empty: assigning over a running std::async future blocks
    // until its task ends.
    s_pending = std::async(std::launch::async, [install, check = s_checkForTests] {
        Answer answer;
        // The installation goes first so that the check after it describes the system as the
        // installation left it.
        if (install) answer.outcome = Velto::Speech::runJapaneseVoiceSetup();
        answer.setup = check ? check() : voiceSetupForThisSystem();
        return answer;
    });
}

float buttonWidth(const char* label) {
    // The last argument leaves out anything after "##" in a label, so only the visible text is
    // measured.
    return ImGui::CalcTextSize(label, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

} // namespace

Velto::Speech::VoiceSetup voiceSetupForThisSystem(const std::string& osReleasePath) {
    const auto os = Velto::Platform::session().os;
    if (os == Velto::Platform::kOsWindows) return Velto::Speech::japaneseVoiceSetup();
    const std::string reason = Velto::Platform::Speech::reason();
    if (os == Velto::Platform::kOsLinux) return Velto::Speech::platformVoiceSetup("linux", reason, readWhole(osReleasePath));
    if (os == Velto::Platform::kOsMac) return Velto::Speech::platformVoiceSetup("macos", reason, "");
    // Any other system gets the Linux advice, without release text to tell distributions apart.
    return Velto::Speech::platformVoiceSetup("linux", reason, "");
}

const char* statusKey(const std::string& status) {
    if (status == "ready") return "card.voice.status.ready";
    if (status == "hidden") return "card.voice.status.hidden";
    if (status == "unknown") return "card.voice.status.unknown";
    if (status == "missing_linux") return "card.voice.status.missing_linux";
    if (status == "missing_macos") return "card.voice.status.missing_macos";
    if (status == "missing_linux_manual") return "card.voice.status.missing_linux_manual";
    // An unlisted status word reads as a missing voice, just as an unlisted outcome word below
    // reads as a failure.
    return "card.voice.status.missing";
}

const char* outcomeKey(const std::string& outcome) {
    if (outcome == "ready") return "card.voice.outcome.ready";
    if (outcome == "unsupported") return "card.voice.outcome.unsupported";
    if (outcome == "refused") return "card.voice.outcome.refused";
    if (outcome == "pending_hidden") return "card.voice.outcome.pending_hidden";
    if (outcome == "pending_missing") return "card.voice.outcome.pending_missing";
    return "card.voice.outcome.failed";
}

std::string statusText(const Velto::Speech::VoiceSetup& setup) {
    // The same detail fills both placeholders, so each status text can use whichever name suits
    // it.
    return Text::fill(statusKey(setup.status), {{"packages", setup.detail}, {"url", setup.detail}});
}

void setSystemCheckForTests(std::function<Velto::Speech::VoiceSetup()> check) { s_checkForTests = std::move(check); }

bool settled() {
    // Polling this is enough to take in a finished check, even when no frame draws the popup.
    collect();
    return !s_pending.valid();
}

Velto::Speech::VoiceSetup shownSetup() { return s_voiceSetup; }
std::string shownOutcome() { return s_voiceSetupResult; }

void open() {
    s_voiceSetupResult.clear();
    // A run still under way is reused. If it is an installation, its outcome still appears in the
    // reopened popup.
    if (!s_pending.valid()) startCheck(false);
    s_openRequested = true;
}

void drawPopup() {
    const char* title = Text::label("card.voice.title");
    if (s_openRequested) {
        ImGui::OpenPopup(title);
        s_openRequested = false;
    }
    collect();
    const bool checking = s_pending.valid();

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Normally the popup is centred only as it appears. After an answer it is centred once more,
    // because the new text changes its automatic size.
    ImGui::SetNextWindowPos(viewport->GetWorkCenter(), s_recentre ? ImGuiCond_Always : ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    s_recentre = false;
    // The popup keeps 24 pixels clear on each side, with a floor for tiny windows. A work area
    // 1280 wide allows 1232; one 200 wide gives 240, and the minimum width then drops from 360 to
    // 240 too, so it never exceeds the maximum.
    const ImVec2 maximum(std::max(viewport->WorkSize.x - 48.0f, 240.0f), std::max(viewport->WorkSize.y - 48.0f, 160.0f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(maximum.x, 360.0f), 0.0f), maximum);
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;

    // A line length that reads well, within the largest popup the window allows.
    const float wrap = std::min(maximum.x - 2.0f * ImGui::GetStyle().WindowPadding.x, 26.0f * ImGui::GetFontSize());
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
    if (checking) {
        ImGui::TextUnformatted(Text::tr("card.voice.checking"));
    } else {
        const std::string status = statusText(s_voiceSetup);
        ImGui::TextUnformatted(status.c_str());
        if (!s_voiceSetupResult.empty()) {
            ImGui::Spacing();
            ImGui::Separator();
            ImGui::Spacing();
            ImGui::TextUnformatted(Text::tr(outcomeKey(s_voiceSetupResult)));
        }
    }
    ImGui::PopTextWrapPos();
    ImGui::Spacing();

    const bool windows = Velto::Platform::session().os == Velto::Platform::kOsWindows;
    std::vector<const char*> buttons;
    const char* action = nullptr;
    // Once an outcome is shown the install button goes away, so another try needs the popup
    // reopened, which clears the outcome.
    if (!checking && !s_voiceSetup.action.empty() && s_voiceSetupResult.empty()) {
        action = Text::label(s_voiceSetup.status == "hidden" ? "card.voice.action.hidden" : "card.voice.action.missing");
        buttons.push_back(action);
    }
    const char* settings = windows ? Text::label("card.voice.open_settings") : nullptr;
    if (settings) buttons.push_back(settings);
    const char* close = Text::label("card.voice.close");
    buttons.push_back(close);

    float row = 0.0f;
    for (const char* b : buttons) row += buttonWidth(b);
    // Gaps lie only between buttons: widths of 100, 120 and 60 with a spacing of 8 need 280 + 16 =
    // 296. With less room, each button takes a full-width line of its own.
    row += static_cast<float>(buttons.size() - 1) * ImGui::GetStyle().ItemSpacing.x;
    const float available = ImGui::GetContentRegionAvail().x;
    const bool oneLine = available >= row;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (i > 0 && oneLine) ImGui::SameLine();
        const bool pressed = ImGui::Button(buttons[i], oneLine ? ImVec2(0, 0) : ImVec2(available, 0));
        if (!pressed) continue;
        // Buttons are told apart by pointer, not by text. An action or settings button that was
        // not offered is null and matches nothing in the list.
        if (buttons[i] == action) {
            startCheck(true);
        } else if (buttons[i] == settings) {
            Velto::Speech::openLanguageSettings();
        } else if (buttons[i] == close) {
            ImGui::CloseCurrentPopup();
        }
    }
    ImGui::EndPopup();
}

} // namespace VeltoUI::CardVoiceSetup
