// Prints what loading the look-alike index from the built main database costs, and a sample.
#include <chrono>
#include <cstdio>

#include "support/bench_help.h"
#include "velto_core/nihongo/look_alikes.h"
#include "velto_core/settings/paths.h"

constexpr const char* kUsage =
    "usage: bench_look_alikes\n"
    "  Loading the look-alike index from the built main database (velto_cli --update first), and\n"
    "  a sample. No options.\n";

int main(int argc, char** argv) {
    // A result of 0 or more is the exit code to end with; a negative one lets the benchmark run.
    if (const int done = BenchHelp::noOptions(argc, argv, kUsage); done >= 0) return done;
    Nihongo::LookAlikes index;
    // The index is constructed before the clock starts, so the figure covers load() and the path
    // lookup made for its argument.
    const auto start = std::chrono::steady_clock::now();
    const bool found = index.load(Settings::getMainDatabasePath());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("look-alike load: %.0f ms, %zu decomposed kanji (%s)\n", ms, index.pool().size(),
                found ? "found data" : "no data: build the main database with velto_cli --update first");
    // A u32string leaves out the terminating null, which a loop over the bare literal would visit
    // as a fourth character.
    for (char32_t c : std::u32string(U"晴未土")) {
        std::printf("%s:", Nihongo::LookAlikes::literal(c).c_str());
        for (const auto& a : index.find(c, 8)) std::printf(" %s %.3f", a.kanji.c_str(), a.score);
        std::printf("\n");
    }
}
