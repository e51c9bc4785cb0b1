// Prints what deinflection and the construction finder cost per call (median of many runs).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "support/bench_help.h"
#include "velto_core/grammar/construction_finder.h"
#include "velto_core/grammar/stemmer.h"

namespace {

// Each run has its own pair of clock readings, so a few slow runs do not shift the result.
// `rounds` must be at least 1, or the index falls outside an empty vector; for 2000 it takes index
// 1000, the upper of the two middle samples.
template <class F>
double medianMicros(F&& f, int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

constexpr const char* kUsage =
    "usage: bench_grammar_text\n"
    "  What deinflection and the construction finder cost per call (median of many runs). No options.\n";

int main(int argc, char** argv) {
    if (const int done = BenchHelp::noOptions(argc, argv, kUsage); done >= 0) return done;
    // Constructed outside the timed runs, so that anything a first construction has to set up
    // falls here.
    Grammar::Stemmer warm("食べる");
    std::size_t sink = 0;
    // Every round constructs a new Stemmer, so the figure covers construction and readings
    // together. The finder further down is constructed once, and only its find is timed.
    const double chained = medianMicros([&] { sink += Grammar::Stemmer("食べさせられなかった").readings().size(); }, 2000);
    const double shortWord = medianMicros([&] { sink += Grammar::Stemmer("読んだ").readings().size(); }, 2000);
    Grammar::ConstructionFinder finder;
    const double find = medianMicros([&] { sink += finder.find("宿題をしなければならないかもしれません").size(); }, 2000);
    std::printf("deinflect 食べさせられなかった: %.1f us median (goal under 50)\n", chained);
    std::printf("deinflect 読んだ: %.1f us median\n", shortWord);
    std::printf("construction finder, 19-character line: %.1f us median\n", find);
    std::printf("(checksum %zu)\n", sink);
}
