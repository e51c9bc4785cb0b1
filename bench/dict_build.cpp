// Builds the main database from the local dictionary sources and prints how long each
// dictionary took, the database size, and the median and 99th percentile of warm lookups.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "velto_core/importers/edict_importer.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/search/dict_search.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

template <typename F>
void lookupFigures(const char* name, const std::vector<std::string>& inputs, F&& fn) {
    std::vector<double> us;
    for (int round = 0; round < 20; ++round)
        for (const auto& in : inputs) {
            auto t = Clock::now();
            fn(in);
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
        }
    std::sort(us.begin(), us.end());
    std::printf("%-32s median %7.2f us   p99 %7.2f us   (%zu calls)\n", name, us[us.size() / 2],
                us[us.size() * 99 / 100], us.size());
}

} // namespace

int main(int argc, char** argv) {
    std::string out = argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / "velto-bench-corpus.db3").string();
    std::filesystem::remove(out);
    auto total = Clock::now();
    {
        SQLite::Database db(out, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF");
        Search::Schema::ensureMeta(db);
        auto t = Clock::now();
        SQLite::Transaction tx(db);
        long long n = Import::importEdict(db, "/usr/share/edict/edict.utf8",
                                          std::string(VELTO_SHARED_DATA_DIR) + "/jmdict-2016-common/jmdict_eng_common.json.tgz");
        tx.commit();
        std::printf("%-12s %8lld entries  %6.2f s\n", "JMDICT", n, seconds(t));
    }
    std::printf("total build %.2f s, database %.1f MB\n", seconds(total),
                std::filesystem::file_size(out) / 1048576.0);

    Search::DictSearch search(out);
    std::vector<std::string> words{"日本", "食べる", "学校", "先生", "言葉", "勉強", "電車", "大きい", "見る", "有り難う"};
    std::vector<std::uint32_t> ids;
    for (const auto& w : words)
        for (auto id : search.JMDICT->id_by_kanji(w)) ids.push_back(id);
    lookupFigures("JMDICT id_by_kanji", words, [&](const std::string& w) { search.JMDICT->id_by_kanji(w); });
    std::vector<std::string> idTexts;
    for (auto id : ids) idTexts.push_back(std::to_string(id));
    lookupFigures("JMDICT gloss_by_id", idTexts, [&](const std::string& id) { search.JMDICT->gloss_by_id(std::stoul(id)); });
    return 0;
}
