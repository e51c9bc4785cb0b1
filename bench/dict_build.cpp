// Builds the main database from the local dictionary sources (the default addresses the setup
// script lays out) in a temporary folder, and prints how long each dictionary took, the
// database size, and the median and 99th percentile of warm lookups.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bench_help.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/settings/paths.h"
#include "velto_core/velto_core.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Runs `fn` once over the inputs untimed, then 50 times over them with a clock reading around each
// call, and sorts the samples. Ten inputs give 500 samples: the median is the one at index 250,
// the 99th percentile the one at index 495.
template <typename In, typename F>
void lookupFigures(const char* name, const std::vector<In>& inputs, F&& fn) {
    // With no inputs there would be no samples, and the indexing below would read past an empty
    // vector.
    if (inputs.empty()) return;
    for (const auto& in : inputs) fn(in); // warm
    std::vector<double> us;
    for (int round = 0; round < 50; ++round)
        for (const auto& in : inputs) {
            auto t = Clock::now();
            fn(in);
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
        }
    std::sort(us.begin(), us.end());
    std::printf("%-40s median %7.2f us   p99 %7.2f us   (%zu calls)\n", name, us[us.size() / 2], us[us.size() * 99 / 100],
                us.size());
}

} // namespace

constexpr const char* kUsage =
    "usage: bench_dict_build\n"
    "  Builds the main database from the local dictionary sources (the addresses scripts/setup.sh\n"
    "  lays out) in a temporary folder; prints the time per dictionary, the database size and the\n"
    "  median and 99th percentile of warm lookups. No options.\n";

int main(int argc, char** argv) {
    if (const int done = BenchHelp::noOptions(argc, argv, kUsage); done >= 0) return done;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "velto-bench-dict";
    // A folder left by an earlier run would otherwise give the build a database that already has
    // content.
    fs::remove_all(dir);
    VeltoCoreConfig config;
    config.settingsFile = (dir / "config.yml").string();
    config.corpusDatabase = (dir / "db" / "corpus.db3").string();
    config.dataDir = (dir / "data").string();
    veltoCoreInit(config);

    // `start` stays put for the total, while `stageStart` moves on with each stage.
    auto start = Clock::now();
    auto stageStart = start;
    std::string stage = "start";
    // The callback names the stage that begins, so the time it prints belongs to the one before,
    // held in `stage`; the first call therefore closes "start". A null name is skipped and leaves
    // the running stage open.
    auto summary = DictManagement::updateDatabasesDetailed([&](int, const char* next) {
        if (!next) return;
        std::printf("  %-16s %6.2f s\n", stage.c_str(), secondsSince(stageStart));
        stage = next;
        stageStart = Clock::now();
    });
    // file_size throws when the database file does not exist. A summary that is not ok is only
    // printed; the lookups still run on what was built.
    std::printf("full build: %.2f s, %s, database %.1f MB\n", secondsSince(start), summary.ok ? "ok" : "with failures",
                fs::file_size(config.corpusDatabase) / 1048576.0);

    Search::DictSearch search(config.corpusDatabase);
    if (!search.JMDICT) return 1;
    std::vector<std::string> words{"日本", "食べる", "学校", "先生", "言葉", "勉強", "電車", "大きい", "見る", "有り難う"};
    // The ids come from the words themselves, so the two figures by id look up entries that this
    // database holds. A word with several entries adds several ids; if no word matches, both
    // figures are left out.
    std::vector<std::uint32_t> ids;
    for (const auto& w : words)
        for (auto id : search.JMDICT->id_by_kanji(w)) ids.push_back(id);
    lookupFigures("JMDICT id_by_kanji", words, [&](const std::string& w) { search.JMDICT->id_by_kanji(w); });
    lookupFigures("JMDICT gloss_by_id", ids, [&](std::uint32_t id) { search.JMDICT->gloss_by_id(id); });
    lookupFigures("JMDICT priority_score_by_id", ids, [&](std::uint32_t id) { search.JMDICT->priority_score_by_id(id, "日本"); });
    std::vector<std::uint32_t> kanji{U'日', U'本', U'食', U'学', U'校', U'先', U'生', U'言', U'葉', U'電'};
    if (search.KANJI_SVG)
        lookupFigures("KANJI_SVG stroke_paths_for_code_point", kanji,
                      [&](std::uint32_t cp) { search.KANJI_SVG->stroke_paths_for_code_point(cp); });
    // The added ending makes the input longer than the word, as in running text; joining the
    // strings is part of the measured time.
    if (search.UNIDICT)
        lookupFigures("UNIDICT common_prefix_morphemes", words,
                      [&](const std::string& w) { search.UNIDICT->common_prefix_morphemes(w + "です"); });
    fs::remove_all(dir);
    return 0;
}
