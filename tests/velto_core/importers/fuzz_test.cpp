// Fuzz passes over each dictionary source format and the archives they come in: a damaged
// source is imported in part or refused with an error, never a crash, a hang or a bad access.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <zlib.h>

#include "support/fuzz_inputs.h"
#include "support/temp_dirs.h"
#include "velto_core/importers/archive.h"
#include "velto_core/importers/bad_lines.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/importers/kanji_importers.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/search/corpus_schema.h"

namespace {

namespace fs = std::filesystem;

// Each import makes a database of its own: fewer rounds than for the plain parsers.
constexpr int kRoundsPerFormat = 60;

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(VELTO_FIXTURES_DIR) + "/dict/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string write(const fs::path& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
    return path.string();
}

struct Format {
    const char* name;
    std::vector<std::string> examples;
    std::function<void(SQLite::Database&, const std::string&)> import;
};

// Each format's importer on mutated sources, into a fresh database each time.
TEST(Fuzz, EachDictionarySourceFormatImportsOrRefuses) {
    const fs::path dir = TestSupport::tempDir("fuzz-sources");
    const std::string relations = (fs::path(VELTO_FIXTURES_DIR) / "dict" / "kanjium_lookalikes.txt").string();
    const std::vector<Format> formats = {
        {"EDICT", {fixture("edict_small.utf8")}, [](SQLite::Database& db, const std::string& p) { Import::importEdict(db, p, ""); }},
        {"antonyms JSON", {fixture("jmdict_antonyms_small.json")},
         [](SQLite::Database& db, const std::string& p) {
             Import::importEdict(db, std::string(VELTO_FIXTURES_DIR) + "/dict/edict_small.utf8", p);
         }},
        {"Tatoeba", {fixture("tatoeba_small.tsv")}, [](SQLite::Database& db, const std::string& p) { Import::importTatoeba(db, p, ""); }},
        {"JLPT", {fixture("jlpt/n5.csv")}, [](SQLite::Database& db, const std::string& p) { Import::importJlpt(db, {p}); }},
        {"synonyms JSON", {fixture("synonyms_small.json")}, [](SQLite::Database& db, const std::string& p) { Import::importSynonyms(db, p); }},
        {"UniDic CSV", {fixture("ipadic/Verb.csv")},
         [](SQLite::Database& db, const std::string& p) {
             Import::importUniDic(db, {p}, std::string(VELTO_FIXTURES_DIR) + "/dict/accents_small.txt");
         }},
        {"KANJIDIC2 XML", {fixture("kanjidic2_small.xml")},
         [&](SQLite::Database& db, const std::string& p) { Import::importKanjidic(db, p, {relations}); }},
        {"KanjiVG archive", {fixture("kvg_small.tar.xz")}, [](SQLite::Database& db, const std::string& p) { Import::importKanjiVg(db, p); }},
    };
    std::uint32_t seed = 1;
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        TestSupport::FuzzInputs inputs(seed++, f.examples, 8 * 1024);
        int imported = 0, refused = 0;
        for (int i = 0; i < kRoundsPerFormat; ++i) {
            const std::string path = write(dir / "source", inputs.next());
            SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            Search::Schema::ensureMeta(db);
            try {
                f.import(db, path);
                ++imported;
            } catch (const std::exception&) {
                ++refused;
            }
            Import::BadLines::take();
        }
        EXPECT_EQ(imported + refused, kRoundsPerFormat);
    }
}

// Compressed and packed data, cut and flipped: read to its end or refused, within the limit.
TEST(Fuzz, ArchivesAreReadOrRefused) {
    const fs::path dir = TestSupport::tempDir("fuzz-archives");
    std::string gz;
    {
        const std::string plain = fixture("edict_small.utf8");
        const std::string path = (dir / "example.gz").string();
        gzFile out = gzopen(path.c_str(), "wb");
        gzwrite(out, plain.data(), static_cast<unsigned>(plain.size()));
        gzclose(out);
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        gz = s.str();
    }
    TestSupport::FuzzInputs inputs(2024, {gz, fixture("kvg_small.tar.xz"), fixture("kanjidic2_small.xml.gz")}, 8 * 1024);
    // Each open of xz data prepares its decoder: a few hundred rounds fit the time of a test.
    for (int i = 0; i < 500; ++i) {
        const std::string path = write(dir / "archive", inputs.next());
        try {
            Import::Archive::Reader reader(path, Import::Archive::Layout::TarOrWhole, 1 << 16);
            Import::Archive::Member member;
            std::vector<char> buf(1 << 14);
            for (int members = 0; members < 64 && reader.next(member); ++members)
                while (reader.read(buf.data(), buf.size()) > 0) {
                }
        } catch (const std::exception&) {
            // Refused with its reason: what a damaged archive gets.
        }
    }
}

// The JSON sources mutated, with deep nesting and oversized values spliced in (as a list's
// first item, or anywhere), plain and gzipped: imported or refused, never a crash, and both
// bounds are met and named along the way.
TEST(Fuzz, JsonSourcesWithDeepNestingAndHugeValuesImportOrRefuse) {
    const fs::path dir = TestSupport::tempDir("fuzz-json-bounds");
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']') + ","; };
    const std::vector<std::string> bulk = {nested(33), nested(100000), std::string(50000, '{'),
                                           "\"" + std::string(2 << 20, 'x') + "\",", std::string(2 << 20, '1') + ",",
                                           std::string(2 << 20, ' ')};
    const std::vector<Format> formats = {
        {"antonyms JSON", {fixture("jmdict_antonyms_small.json")},
         [](SQLite::Database& db, const std::string& p) {
             Import::importEdict(db, std::string(VELTO_FIXTURES_DIR) + "/dict/edict_small.utf8", p);
         }},
        {"synonyms JSON", {fixture("synonyms_small.json")}, [](SQLite::Database& db, const std::string& p) { Import::importSynonyms(db, p); }},
    };
    std::mt19937 random(77);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    std::uint32_t seed = 100;
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        TestSupport::FuzzInputs inputs(seed++, f.examples, 8 * 1024);
        int tooDeep = 0, tooLarge = 0;
        for (int i = 0; i < kRoundsPerFormat; ++i) {
            std::string data = inputs.next();
            const std::size_t list = data.find('[');
            data.insert(list != std::string::npos && pick(2) == 0 ? list + 1 : pick(data.size() + 1), bulk[pick(bulk.size())]);
            const std::string path = (dir / "source.json.gz").string();
            if (pick(2) == 0) {
                gzFile out = gzopen(path.c_str(), "wb");
                gzwrite(out, data.data(), static_cast<unsigned>(data.size()));
                gzclose(out);
            } else {
                write(path, data);
            }
            SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            Search::Schema::ensureMeta(db);
            try {
                f.import(db, path);
            } catch (const std::exception& e) {
                const std::string why = e.what();
                tooDeep += why.find("nested deeper than") != std::string::npos;
                tooLarge += why.find("MB of JSON in one item") != std::string::npos;
            }
            Import::BadLines::take();
        }
        EXPECT_GT(tooDeep, 0);
        EXPECT_GT(tooLarge, 0);
    }
}

} // namespace
