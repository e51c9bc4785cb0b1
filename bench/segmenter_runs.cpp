// Prints how the time of splitting a long run of one kind of character grows with its length,
// on a built main database: runs of digits, of 一 and of あ, 25,000 to 200,000 characters, split
// by Segmenter::words (velto_cli --tokenize) and by the tokenizer engines (velto_cli
// --engine-tokens: MeCab when its dictionary is installed, and maximum matching). Each row gives
// the processor milliseconds of one call (the calling thread's own outside the kernel, so that
// other work on a busy machine does not count) and the ratio to the run of half the length: about 2
// when the time grows with the length, 4 when it grows with its square.
//
//   bench_segmenter_runs [--longest N] [--rounds N] [--engine NAME] [--corpus PATH]
//       --longest: the longest run (200000), shorter when the splitting is slow; --rounds: calls
//       per run, the median shown (3); --engine: only that one (Segmenter::words, mecab, maxmatch)
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/bench_help.h"
#include "velto_core/grammar/unidic_lemmatizer_source.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/settings/paths.h"
#include "velto_core/text/segmenter.h"
#include "velto_core/text/tokenizer.h"

namespace {

// Processor time the calling thread spent in its own code (not in the kernel), in milliseconds:
// on a busy machine the kernel's share (pages handed out for the words' memory) swings tenfold
// from one call to the next, and other programs' work does not count at all.
double threadMs() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec) * 1000.0 + static_cast<double>(usage.ru_utime.tv_usec) / 1000.0;
}

constexpr const char* kUsage =
    "usage: bench_segmenter_runs [--longest N] [--rounds N] [--engine NAME] [--corpus PATH]\n"
    "    one split of runs of digits, of 一 and of あ, 25,000 characters and each double up to N\n"
    "    (200,000), by Segmenter::words and by the tokenizer engines (MeCab, maximum matching):\n"
    "    processor milliseconds of the calling thread outside the kernel (the median of --rounds\n"
    "    calls, 3) and the ratio\n"
    "    to the run of half the length\n"
    "    (2 when linear, 4 when quadratic)\n"
    "  --engine NAME: only that engine (Segmenter::words, mecab, maxmatch)\n"
    "  --corpus PATH: the main database to use (default: the configured one)\n";

// `chars` characters of `unit` (ASCII or one multi-byte character) over and over.
std::string runOf(const std::string& unit, bool ascii, std::size_t chars) {
    std::string out;
    for (std::size_t i = 0; i < chars; ++i) out += ascii ? std::string(1, unit[i % unit.size()]) : unit;
    return out;
}

struct Engine {
    const char* name;
    std::function<std::size_t(const std::string&)> split;   // the words it gives
};

} // namespace

int main(int argc, char** argv) {
    std::string corpus = Settings::getMainDatabasePath();
    std::size_t longest = 200000;
    int rounds = 3;
    std::string only;
    if (BenchHelp::asked(argc, argv, kUsage)) return 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--corpus" && i + 1 < argc) corpus = argv[++i];
        else if (a == "--longest" && i + 1 < argc) longest = std::strtoul(argv[++i], nullptr, 10);
        else if (a == "--engine" && i + 1 < argc) only = argv[++i];
        else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else return BenchHelp::refuse(argv[0], argv[i], kUsage);
    }
    Search::DictSearch search(corpus);
    if (!search.JMDICT) {
        std::printf("no word dictionary at %s: build it with velto_cli --update first\n", corpus.c_str());
        return 1;
    }
    // The engines as velto_cli --engine-tokens makes them.
    Tokenizer::JMDictTokenizerDict dict(search.JMDICT.get());
    std::unique_ptr<Grammar::UniDicLemmatizerSource> source;
    if (!DictManagement::isUniDicEmpty()) source = std::make_unique<Grammar::UniDicLemmatizerSource>(search.UNIDICT.get());
    Tokenizer::Options options;
    options.morphRecheck = source != nullptr;
    auto engine = Tokenizer::makeTokenizer(dict, options, source.get());
    auto maxMatch = Tokenizer::makeMaxMatchTokenizer(dict, options, source.get());
    std::vector<Engine> engines = {
        {"Segmenter::words", [&](const std::string& t) { return Segmenter::words(t, search).size(); }},
        {engine->name(), [&](const std::string& t) { return engine->tokenize(t).size(); }},
    };
    if (std::string(engine->name()) != maxMatch->name())
        engines.push_back({maxMatch->name(), [&](const std::string& t) { return maxMatch->tokenize(t).size(); }});
    for (const Engine& e : engines) e.split("昨日、友達と駅前で１２本のラーメンを食べた");   // loads what each reads on first use

    struct Run {
        const char* what;
        std::string unit;
        bool ascii;
    };
    const Run runs[] = {{"digits", "1234567890", true}, {"一", "一", false}, {"あ", "あ", false}};
    std::size_t words = 0;
    std::printf("%-18s %-7s %9s %10s %8s\n", "engine", "run", "chars", "cpu ms", "x prev");
    for (const Engine& e : engines)
        for (const Run& run : runs) {
            if (!only.empty() && only != e.name) continue;
            double previous = 0;
            for (std::size_t chars = 25000; chars <= longest; chars *= 2) {
                const std::string text = runOf(run.unit, run.ascii, chars);
                std::vector<double> times;
                for (int r = 0; r < rounds; ++r) {
                    const double start = threadMs();
                    words += e.split(text);
                    times.push_back(threadMs() - start);
                }
                std::sort(times.begin(), times.end());
                const double ms = times[times.size() / 2];
                if (previous > 0) std::printf("%-18s %-7s %9zu %10.0f %8.2f\n", e.name, run.what, chars, ms, ms / previous);
                else std::printf("%-18s %-7s %9zu %10.0f %8s\n", e.name, run.what, chars, ms, "");
                std::fflush(stdout);
                previous = ms;
            }
        }
    std::printf("(checksum %zu)\n", words);
    return 0;
}
