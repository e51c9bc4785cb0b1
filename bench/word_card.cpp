// The word card's cost on the UI thread: from a pick (the text handed to the lookup service)
// to the end of the first frame that draws the full card (found, lookup finished), for the
// first card of the run, for words not shown before (cold) and for words shown before (warm);
// and one card frame while the kanji page plays its stroke order. Frames are built in a Dear
// ImGui context without a window, exactly as the card screen builds them. Uses the main
// database, or the one given as the first argument.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>

#include "support/bench_help.h"
#include "velto_app/app/app_fonts.h"
#include "velto_app/card/card_actions.h"
#include "velto_app/card/card_view.h"
#include "velto_app/card/card_workers.h"
#include "velto_app/card/word_card_data.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/settings/paths.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace VeltoUI;

void printFigures(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    std::printf("%-44s median %8.3f ms   p99 %8.3f ms   (%zu runs)\n", what, median, p99, ms.size());
}

void endFrame() {
    ImGui::Render();
    for (ImTextureData* tex : ImGui::GetPlatformIO().Textures) {
        if (tex->Status == ImTextureStatus_WantCreate || tex->Status == ImTextureStatus_WantUpdates) {
            tex->SetTexID(static_cast<ImTextureID>(1));
            tex->SetStatus(ImTextureStatus_OK);
        } else if (tex->Status == ImTextureStatus_WantDestroy) {
            tex->SetTexID(ImTextureID_Invalid);
            tex->SetStatus(ImTextureStatus_Destroyed);
        }
    }
}

Card::State g_state;

// One frame of the card as the screen builds it; true when it drew the full card.
bool cardFrame(Card::Page page) {
    SnippetProcessor& service = *SnippetProcessor::get();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("card", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    CardData::Pass pass;
    pass.word = service.getNextWordSnippet();
    pass.busy = service.busy.load();
    const auto published = service.publishedCard();
    const bool forThisWord = published.text == pass.word && published.card;
    pass.card = forThisWord ? published.card : std::make_shared<const SnippetInfo>();
    pass.found = forThisWord && pass.card->complete && !pass.card->words.empty();
    g_state.page = page;
    Card::View view;
    CardData::fillView(pass, g_state.page, view);
    CardActions::fillActions(pass, view);
    const Card::Sink sink = CardActions::makeSink(pass);
    Card::drawBody(view, g_state, sink);
    ImGui::End();
    endFrame();
    return view.found && !view.lookingUp && !view.entries.empty();
}

std::vector<double> g_fullFrame; // the UI thread's time in the first full card frame

// From the pick to the end of the first frame with the full card; frames follow each other
// with a short pause. The learner reads a while before the next pick, so the service finishes
// its background work (the card's example sentences) first.
double pickToFullCard(const std::string& word) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const auto t0 = Clock::now();
    SnippetProcessor::get()->addSnippet(word, "");
    for (int frame = 0; frame < 2000; ++frame) {
        const auto f0 = Clock::now();
        if (cardFrame(Card::Page::Word)) {
            const auto end = Clock::now();
            g_fullFrame.push_back(std::chrono::duration<double, std::milli>(end - f0).count());
            return std::chrono::duration<double, std::milli>(end - t0).count();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return -1;
}

} // namespace

constexpr const char* kUsage =
    "usage: bench_word_card [DATABASE]\n"
    "  The word card's cost on the UI thread, from a pick to the end of the first frame that\n"
    "  draws the full card: first card, words not shown before, words shown before, and one\n"
    "  frame while the kanji page plays its stroke order.\n"
    "  DATABASE: the main database to read (default: the configured one; velto_cli --update builds it)\n";

int main(int argc, char** argv) {
    if (BenchHelp::asked(argc, argv, kUsage)) return 0;
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) return BenchHelp::refuse(argv[0], argv[argc - 1], kUsage);
    if (argc > 1) Settings::setDatabasePathOverrides(argv[1], "");
    {
        Search::DictSearch search(Settings::getMainDatabasePath());
        if (!search.JMDICT) {
            std::printf("no word dictionary in %s: run velto_cli --update first\n", Settings::getMainDatabasePath().c_str());
            return 1;
        }
    }
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(900, 900);
    io.DeltaTime = 1.0f / 60.0f;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    Fonts::addBundled(io.Fonts, 18.0f, Fonts::FontSetup());

    // As in the program, the warm-up has built the analyser before the first card.
    CardWorkers::buildAnalyzer();
    SnippetProcessor::get();
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the service opens its dictionary

    const std::vector<std::string> words = {"読まなかった", "食べられなかった", "日本語", "勉強します", "行きたい",
                                            "見られる", "静かな", "大きくない", "書いている", "話しました",
                                            "飲んだ", "走らない", "考えている", "美しかった", "泳げる",
                                            "聞かせる", "待っていた", "作られた", "歩こう", "遊びたくない"};
    const double first = pickToFullCard(words.front());
    std::printf("first card of the run (pick to full card frame): %.2f ms, of it the frame %.2f ms\n", first,
                g_fullFrame.back());
    g_fullFrame.clear();
    std::vector<double> cold;
    for (std::size_t i = 1; i < words.size(); ++i) cold.push_back(pickToFullCard(words[i]));
    printFigures("cold: pick to full card frame", cold);
    printFigures("cold: the full card frame itself", g_fullFrame);
    g_fullFrame.clear();
    std::vector<double> warm;
    for (int round = 0; round < 5; ++round)
        for (const auto& w : words) warm.push_back(pickToFullCard(w));
    printFigures("warm: pick to full card frame", warm);
    printFigures("warm: the full card frame itself", g_fullFrame);

    // A card frame on the kanji page while the strokes play.
    pickToFullCard("読まなかった");
    for (auto& [cp, playback] : g_state.playback) Card::pressRestart(playback);
    for (int i = 0; i < 5; ++i) cardFrame(Card::Page::Kanji); // stroke lists fetched once
    for (auto& [cp, playback] : g_state.playback) Card::pressRestart(playback);
    std::vector<double> playing;
    for (int i = 0; i < 600; ++i) {
        const auto t0 = Clock::now();
        cardFrame(Card::Page::Kanji);
        playing.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        for (auto& [cp, playback] : g_state.playback)
            if (!playback.playing) Card::pressRestart(playback);
    }
    std::printf("kanji rows with stroke playback: %zu\n", g_state.playback.size());
    printFigures("card frame during stroke playback", playing);
    std::printf("goals: warm under 16 ms, cold under 100 ms, a playback frame under 2 ms\n");
    if (std::getenv("VELTO_BENCH_SITES")) std::printf("%s", Velto::Metrics::report().c_str());

    CardWorkers::shutdown();
    SnippetProcessor::get()->stopAndJoin();
    ImGui::DestroyContext();
    return 0;
}
