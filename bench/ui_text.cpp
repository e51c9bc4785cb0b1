// Figures for the interface text service: the time to parse every embedded language, and the
// cost of the per-frame lookups (tr, label) once the caches are warm.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/bench_help.h"
#include "brisktrace/brisktrace.h"
#include "velto_app/ui_text/ui_text.h"

namespace {

// Wall time on the monotonic clock, in fractional milliseconds, so that steps shorter than one
// millisecond still give a figure.
double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

constexpr const char* kUsage =
    "usage: bench_ui_text\n"
    "  Parsing every embedded interface language, and the per-frame text lookups (tr, label) once\n"
    "  the caches are warm. No options.\n";

int main(int argc, char** argv) {
    // noOptions gives 0 after the help and 2 after a refused argument, both used as the exit code;
    // -1 fails the test and lets the measuring start.
    if (const int done = BenchHelp::noOptions(argc, argv, kUsage); done >= 0) return done;
    brisktrace::enable(brisktrace::Level::Error);
    auto start = std::chrono::steady_clock::now();
    VeltoUI::Text::initFrom("ru", {}, false);
    std::printf("load and choose: %.2f ms (current %s)\n", msSince(start), std::string(VeltoUI::Text::currentCode()).c_str());

    const std::vector<std::string> keys = {"card.tab.word", "card.tab.kanji", "card.tab.examples", "card.hear_it",
                                           "card.action.save", "settings.theme", "tray.exit", "common.app_name"};
    constexpr int kRounds = 200000;
    for (const char* what : {"tr", "label"}) {
        // Worked out once per pass, so the timed loop tests a bool instead of comparing strings.
        const bool isLabel = std::string(what) == "label";
        start = std::chrono::steady_clock::now();
        // Adding up the first character of each result and printing the sum's last digit gives the
        // lookups a visible use, so the optimiser cannot drop them.
        std::size_t sink = 0;
        for (int i = 0; i < kRounds; ++i) {
            for (const auto& key : keys) sink += (isLabel ? VeltoUI::Text::label(key) : VeltoUI::Text::tr(key))[0];
        }
        const double ms = msSince(start);
        // One pass makes 200000 x 8 = 1.6 million lookups, so 16 ms would print as 10 ns.
        std::printf("%s: %.1f ns per lookup (%zu)\n", what, ms * 1e6 / (double(kRounds) * keys.size()), sink % 10);
    }
    start = std::chrono::steady_clock::now();
    std::size_t total = 0;
    // The number runs through 0 to 29 again and again, so the calls do not all ask for the same
    // form.
    for (int i = 0; i < kRounds; ++i) total += VeltoUI::Text::plural("card.kanji.strokes", i % 30).size();
    std::printf("plural: %.1f ns per call (%zu)\n", msSince(start) * 1e6 / kRounds, total % 10);
    return 0;
}
