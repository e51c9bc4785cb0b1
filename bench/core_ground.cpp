// Prints what the settings store and the timing sites cost per call.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "support/bench_help.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/settings/settings_manager.h"

constexpr const char* kUsage =
    "usage: bench_core_ground\n"
    "  What reading a setting and a timing site cost per call (median of many calls). No options.\n";

// The order matters: the key is set before it is read, so the read loop looks up a stored value
// rather than falling back to the default 0. Both figures are the time of a whole loop divided by
// kRounds.
int main(int argc, char** argv) {
    if (const int done = BenchHelp::noOptions(argc, argv, kUsage); done >= 0) return done;
    namespace fs = std::filesystem;
    auto dir = fs::temp_directory_path() / "velto_bench_settings";
    fs::create_directories(dir);
    auto& settings = Settings::SettingsManager::get();
    settings.load((dir / "config.yml").string());
    settings.setInt("ocr.paddleocr.max_side", 960);

    constexpr int kRounds = 200000;
    auto start = std::chrono::steady_clock::now();
    // The sum is printed at the end, so the results of the reads are used and the loop cannot be
    // dropped as dead code. With 960 read each time it comes to 192000000.
    long sum = 0;
    for (int i = 0; i < kRounds; ++i) sum += settings.getInt("ocr.paddleocr.max_side", 0);
    auto getNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kRounds;

    // One site serves all the scopes; being static, it is constructed once, before the clock
    // restarts.
    static Velto::Metrics::Site site{"bench"};
    start = std::chrono::steady_clock::now();
    // The timer is the whole loop body, so each round pays for its construction and its
    // destruction.
    for (int i = 0; i < kRounds; ++i) Velto::Metrics::ScopedTimer timer{site};
    auto timerNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kRounds;

    std::printf("settings getInt: %.1f ns per call (checksum %ld)\n", getNs, sum);
    std::printf("scoped timer: %.1f ns per scope\n", timerNs);
    fs::remove_all(dir);
    return 0;
}
