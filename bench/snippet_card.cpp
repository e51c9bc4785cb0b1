// From a picked word to a built card: cold (built from the dictionary) and warm (from the
// lookup service's pool). Uses the main database, or the one given as the first argument.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/bench_help.h"
#include "velto_app/lookup/snippet_card.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/settings/paths.h"

namespace {

using Clock = std::chrono::steady_clock;

// Needs at least one value, as the indexes come from the size. With 50 values the p99 index is 50
// * 99 / 100 = 49, the maximum; with 1000 it is 990.
void printFigures(const char* what, std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    double median = micros[micros.size() / 2];
    double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    std::printf("%-34s median %9.1f us   p99 %9.1f us   (%zu runs)\n", what, median, p99, micros.size());
}

} // namespace

constexpr const char* kUsage =
    "usage: bench_snippet_card [DATABASE]\n"
    "  From a picked word to a built card: cold (from the dictionary) and warm (from the\n"
    "  lookup service's pool), median and 99th percentile.\n"
    "  DATABASE: the main database to read (default: the configured one; velto_cli --update builds it)\n";

int main(int argc, char** argv) {
    if (BenchHelp::asked(argc, argv, kUsage)) return 0;
    // Accepts at most one argument, and none that starts with a dash; the last argument is the one
    // reported.
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) return BenchHelp::refuse(argv[0], argv[argc - 1], kUsage);
    // Has to come before the path is fetched on the next line, or the argument would come too late
    // for this run.
    if (argc > 1) Settings::setDatabasePathOverrides(argv[1], "");
    std::string path = Settings::getMainDatabasePath();
    Search::DictSearch search(path);
    if (!search.JMDICT) {
        std::printf("no word dictionary in %s: run velto_cli --update first\n", path.c_str());
        return 1;
    }
    const std::vector<std::string> words = {"食べさせられなかった", "日本語", "読んでいる", "大きくない", "はし",
                                            "勉強します", "行きたい", "見られる", "静かな", "ありがとう"};
    // The very first card of a process also builds the segmenter's word index.
    auto first = Clock::now();
    // Timed apart from the rest so that this one-off cost stays out of the cold figures.
    buildSnippetCard(search, "始め", false, {});
    std::printf("first card of the process (word index load): %.1f ms\n",
                std::chrono::duration<double, std::milli>(Clock::now() - first).count());
    std::vector<double> cold;
    // Five rounds over ten words give 50 samples. Entry counts are printed in the first round
    // only, after the sample is taken, so printing isn't timed.
    for (int round = 0; round < 5; ++round)
        for (const auto& w : words) {
            auto t0 = Clock::now();
            auto card = buildSnippetCard(search, w, true, {});
            cold.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            if (round == 0) std::printf("  %s: %zu entries\n", w.c_str(), card.words.size());
        }
    printFigures("card built (with examples)", cold);

    SnippetProcessor service;
    // One card, built from the first word, is stored under all ten words: the warm part measures
    // finding a card, so its content doesn't matter.
    auto card = std::make_shared<const SnippetInfo>(buildSnippetCard(search, words.front(), true, {}));
    for (const auto& w : words) service.poolStore(w, card, true);
    std::vector<double> warm;
    for (int round = 0; round < 1000; ++round) {
        // The remainder cycles through the list, so each of the ten words is looked up 100 times.
        const auto& w = words[round % words.size()];
        auto t0 = Clock::now();
        auto found = service.poolFind(w, true);
        warm.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        // Every word was stored above, so a miss makes the warm figures meaningless and ends the
        // bench with 1.
        if (!found) return 1;
    }
    printFigures("card from the pool", warm);
    std::printf("goals: under 30 ms cold, under 1 ms from the pool\n");
    return 0;
}
