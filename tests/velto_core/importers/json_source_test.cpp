// The JSON dictionary sources read within bounds: a source nested deeper than any dictionary
// nests, or with an item far larger than any entry, is refused with a message naming the bound,
// never a crash or gigabytes taken; a well-formed one is read item by item, packed or not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <zlib.h>

#include "support/temp_dirs.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/importers/json_source.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/search/corpus_schema.h"

namespace JsonSourceTest {
namespace {

namespace fs = std::filesystem;

// Far deeper than the parser's bound, deep enough to overflow a stack copied recursively.
constexpr int kDeep = 200000;

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string writeGzip(const fs::path& path, const std::string& data) {
    gzFile out = gzopen(path.c_str(), "wb");
    gzwrite(out, data.data(), static_cast<unsigned>(data.size()));
    gzclose(out);
    return path.string();
}

void importAntonyms(const std::string& path) {
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    Search::Schema::ensureMeta(db);
    Import::importEdict(db, std::string(VELTO_FIXTURES_DIR) + "/dict/edict_small.utf8", path);
}

void importSynonyms(const std::string& path) {
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    Search::Schema::ensureMeta(db);
    Import::importSynonyms(db, path);
}

struct BoundCase {
    const char* name;
    std::string source; // gzipped before it is read
    std::function<void(const std::string&)> import;
    const char* message; // what the refusal says
};

TEST(JsonSourceBounds, SourcesPastTheBoundsAreRefusedWithTheirReason) {
    const fs::path dir = TestSupport::tempDir("json-bounds");
    const std::string bigText(3 << 20, 'a');
    const std::vector<BoundCase> cases = {
        {"antonyms: an entry's sense nested deep",
         R"({"words":[{"kanji":[{"text":"上"}],"kana":[{"text":"うえ"}],"sense":)" + nested(kDeep) + "}]}",
         importAntonyms, "nested deeper than 32 levels"},
        {"antonyms: the word list nested deep", R"({"words":)" + nested(kDeep) + "}", importAntonyms,
         "nested deeper than 32 levels"},
        {"synonyms: a group nested deep", "[" + nested(kDeep) + "]", importSynonyms, "nested deeper than 32 levels"},
        {"antonyms: one entry of 3 MB",
         R"({"words":[{"kanji":[{"text":")" + bigText + R"("}],"kana":[],"sense":[]}]})", importAntonyms,
         "more than 1 MB of JSON in one item"},
        {"antonyms: 3 MB before the word list", R"({"tags":")" + bigText + R"(","words":[]})", importAntonyms,
         "more than 1 MB of JSON in one item"},
        {"synonyms: one group of 3 MB", R"([{"id":"1","items":[{"midashi":")" + bigText + R"("}]}])", importSynonyms,
         "more than 1 MB of JSON in one item"},
        {"synonyms: not a list", R"({"id":"1"})", importSynonyms, "holds no list"},
        {"antonyms: no word list", R"({"word":[]})", importAntonyms, "holds no \"words\" list"},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeGzip(dir / "source.json.gz", c.source);
        try {
            c.import(path);
            ADD_FAILURE() << "imported";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

// Many items, more text in all than one item may have: read whole, each item once, in order.
TEST(JsonSourceBounds, AListLargerThanTheItemBoundIsReadItemByItem) {
    const fs::path dir = TestSupport::tempDir("json-stream");
    std::string source = R"({"tags":{"n":"noun"},"words":[)";
    constexpr int kItems = 60000;
    for (int i = 0; i < kItems; ++i) source += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + "}";
    source += R"(],"after":[1,2]})";
    ASSERT_GT(source.size(), Import::JsonSource::kMaxItemBytes / 2);
    source += std::string(Import::JsonSource::kMaxItemBytes / 2, ' ');
    ASSERT_GT(source.size(), Import::JsonSource::kMaxItemBytes);
    int next = 0;
    const auto items = Import::JsonSource::eachItem(writeGzip(dir / "s.json.gz", source), "words",
                                                    [&](const nlohmann::json& item) {
                                                        EXPECT_EQ(item.value("id", -1), next);
                                                        ++next;
                                                    });
    EXPECT_EQ(items, static_cast<std::uint64_t>(kItems));
    EXPECT_EQ(next, kItems);
}

} // namespace
} // namespace JsonSourceTest
