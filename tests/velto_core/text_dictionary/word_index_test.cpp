/*
 * Checks that a word index gives the same answers whether it is built from the dictionary tables
 * or mapped back from its stored file, and that a file whose key or bytes don't match is refused.
 * The fixture imports a small dictionary into a fresh database for each test; the tests then
 * change the import record or the stored file and either load it directly or ask WordIndex::of,
 * which falls back to the tables. WordIndex::of also decides which index the deinflector checks
 * against, so the order of those calls matters. A generated index of several thousand forms
 * exercises the lookups.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

#include "velto_core/grammar/deinflector.h"
#include "velto_core/grammar/word_class.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/text/word_index.h"

namespace {

namespace fs = std::filesystem;
using Segmenter::WordIndex;

// Binary mode keeps the bytes as they are on disk, so offsets into the result are offsets into the
// file.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller loads it. Truncating matters because the damaged copies differ in length.
void spill(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes; }

// A main database of the sentence fixture, recorded as an import of the word dictionary the
// way the dictionary update records it.
class StoredWordIndex : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder per test: indexes are cached per database file for the life of the program.
        m_dir = fs::temp_directory_path() / ("velto-word-index-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_db = (m_dir / "corpus.db3").string();
        SQLite::Database db(m_db, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The words and their import record are committed together. If the import throws, tx rolls
        // back as it is destroyed, before db closes.
        SQLite::Transaction tx(db);
        Search::Schema::ensureMeta(db);
        const long long n =
            Import::importEdict(db, std::string(VELTO_FIXTURES_DIR) + "/segmenter/edict_sentences.utf8", "");
        Search::Schema::recordImport(db, Search::Schema::kJmdict, n, "edict_sentences.utf8:1;");
        tx.commit();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Changes only the import record, not the word tables, so the key differs afterwards while the
    // same words can still be found.
    void recordAnotherImport() {
        SQLite::Database db(m_db, SQLite::OPEN_READWRITE);
        Search::Schema::recordImport(db, Search::Schema::kJmdict, 1, "edict_sentences.utf8:2;");
    }

    // The index built straight from the tables, to compare a stored one with.
    std::shared_ptr<const WordIndex> builtFromTables() {
        Search::DictSearch search(m_db);
        std::vector<std::pair<std::string, std::uint32_t>> forms;
        std::vector<std::pair<std::uint32_t, Segmenter::EntryMarks>> marks;
        std::set<std::uint32_t> withKanji;
        // Forms have to be read before entries: withKanji collects the ids that have a kanji form,
        // and the entry pass below looks each id up in it to set hasKanji.
        search.JMDICT->each_form([&](const std::string& text, std::uint32_t id, bool kanji) {
            forms.emplace_back(text, id);
            if (kanji) withKanji.insert(id);
        });
        search.JMDICT->each_entry([&](std::uint32_t id, bool common, const Search::StringList& pos,
                                      const Search::StringList& info) {
            auto m = Segmenter::marksOfCodes(pos, common, info);
            m.hasKanji = withKanji.count(id) > 0;
            marks.emplace_back(id, m);
        });
        return std::make_shared<const WordIndex>(std::move(forms), std::move(marks));
    }

    fs::path m_dir;
    std::string m_db;
};

TEST_F(StoredWordIndex, TheStoredFileMapsBackWithTheAnswersOfTheTables) {
    ASSERT_TRUE(Segmenter::storeWordIndex(m_db));
    const std::string file = Segmenter::wordIndexPath(m_db);
    EXPECT_EQ(fs::path(file).filename(), "corpus.words");
    const auto stored = WordIndex::load(file, Segmenter::wordIndexKey(m_db));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->mapped());
    const auto built = builtFromTables();
    EXPECT_FALSE(built->mapped());

    Search::DictSearch search(m_db);
    std::size_t forms = 0;
    search.JMDICT->each_form([&](const std::string& text, std::uint32_t id, bool) {
        ++forms;
        // Compared as lists, so the stored index must also keep the order of the ids, not just the
        // same set.
        EXPECT_EQ(stored->ids(text), built->ids(text)) << text;
        EXPECT_TRUE(stored->contains(text)) << text;
        EXPECT_EQ(stored->formsOf(id), built->formsOf(id)) << id;
        const auto a = stored->marks(id), b = built->marks(id);
        EXPECT_EQ(std::tie(a.wordClass, a.common, a.particle, a.phrase, a.suruNoun, a.hasKanji, a.usuallyKana),
                  std::tie(b.wordClass, b.common, b.particle, b.phrase, b.suruNoun, b.hasKanji, b.usuallyKana))
            << text;
    });
    // Without this the test would pass with nothing compared if the tables held no forms.
    EXPECT_GT(forms, 0u);
    EXPECT_EQ(stored->formCount(), built->formCount());
    EXPECT_EQ(stored->maxFormChars(), built->maxFormChars());
    EXPECT_EQ(stored->maxStemChars(), built->maxStemChars());
    // A stem is what is left of an inflecting word without its ending: 食べ from 食べる, 読 from 読む, 勉強
    // from 勉強する.
    for (const char* stem : {"食べ", "読", "勉強", "し", "こ"}) EXPECT_TRUE(stored->hasStem(stem)) << stem;
    EXPECT_FALSE(stored->hasStem("猫"));
    EXPECT_TRUE(stored->hasPrefix("日本"));
    EXPECT_FALSE(stored->hasPrefix("日本人"));
    EXPECT_FALSE(stored->contains("犬"));
    EXPECT_NE(stored->entryOfClass("勉強する", Grammar::kSuru), 0u);
    // Zero is the answer for no such entry, which is why the line above tests for anything but 0.
    EXPECT_EQ(stored->entryOfClass("猫", Grammar::kGodan), 0u);
}

TEST_F(StoredWordIndex, AStoredIndexServesOnlyTheImportItWasMadeFor) {
    ASSERT_TRUE(Segmenter::storeWordIndex(m_db));
    const std::string file = Segmenter::wordIndexPath(m_db);
    const std::string oldKey = Segmenter::wordIndexKey(m_db);
    recordAnotherImport();
    const std::string newKey = Segmenter::wordIndexKey(m_db);
    EXPECT_NE(oldKey, newKey);
    // The file still holds the old key, so asking with the new one must fail even though its bytes
    // are intact.
    EXPECT_FALSE(WordIndex::load(file, newKey));

    // The program builds it then, and stores it for the next run.
    Search::DictSearch search(m_db);
    const auto index = WordIndex::of(search);
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->contains("日本語"));
    // Loading by the new key succeeds only if WordIndex::of has replaced the old file.
    const auto again = WordIndex::load(file, newKey);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->contains("日本語"));
    EXPECT_EQ(again->formCount(), index->formCount());
}

TEST_F(StoredWordIndex, DamagedFilesAreRefusedNotRead) {
    ASSERT_TRUE(Segmenter::storeWordIndex(m_db));
    const std::string file = Segmenter::wordIndexPath(m_db);
    const std::string key = Segmenter::wordIndexKey(m_db);
    const std::string good = slurp(file);
    // Ensures the offsets edited below lie inside the file. As an example of the rounding, a key
    // of 3 bytes ends at 75, and (75 + 7) with its low three bits cleared puts the first form at
    // 80.
    ASSERT_GT(good.size(), 128u);
    // The first form record follows the 72-byte header and the key, on 8 bytes.
    const std::size_t firstForm = (72 + key.size() + 7) & ~std::size_t{7};
    auto withWord = [&](std::size_t at, std::uint32_t value) {
        std::string bytes = good;
        std::memcpy(bytes.data() + at, &value, sizeof value);
        return bytes;
    };
    // The first two cuts, the bare header and the longer copy change the file's size. The others
    // keep it, so size alone can't give them away; the SQLite text replaces exactly its own 15
    // bytes.
    const std::pair<const char*, std::string> damages[] = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() - 8)},
        {"header only", good.substr(0, 72)},
        {"older version", withWord(8, 1)},
        {"longer", good + std::string(8, '\0')},
        {"other kind of file", "SQLite format 3" + good.substr(15)},
        {"newer version", withWord(8, 99)},
        {"form text past its end", withWord(firstForm, 0x7FFFFFFF)},
        {"form count too high", withWord(20, 0x00FFFFFF)},
    };
    for (const auto& [what, bytes] : damages) {
        spill(file, bytes);
        EXPECT_FALSE(WordIndex::load(file, key)) << what;
    }
    // The untouched bytes load again under the same path and key, so the refusals above came from
    // the damage alone.
    spill(file, good);
    EXPECT_TRUE(WordIndex::load(file, key));
    fs::remove(file);
    EXPECT_FALSE(WordIndex::load(file, key));
}

// A single flipped byte, wherever it falls (a record, a text pool, the header), is caught by
// the checksum; the index is then rebuilt from the tables and stored again.
TEST_F(StoredWordIndex, AFlippedByteAnywhereIsCaughtAndTheIndexRebuilt) {
    ASSERT_TRUE(Segmenter::storeWordIndex(m_db));
    const std::string file = Segmenter::wordIndexPath(m_db);
    const std::string key = Segmenter::wordIndexKey(m_db);
    const std::string good = slurp(file);
    // One place in the 72-byte header, one at least 13 bytes into the form records (padding after
    // the key is at most 7), one in the middle and one near the end.
    const std::size_t places[] = {30, 72 + key.size() + 20, good.size() / 2, good.size() - 3};
    for (const std::size_t at : places) {
        SCOPED_TRACE(at);
        std::string bytes = good;
        // Exclusive or with a single bit always changes the byte, whatever it held.
        bytes[at] = static_cast<char>(bytes[at] ^ 0x04);
        spill(file, bytes);
        EXPECT_FALSE(WordIndex::load(file, key));
    }
    // The last damaged copy is still on disk here, so WordIndex::of has to go back to the tables.
    Search::DictSearch search(m_db);
    const auto rebuilt = WordIndex::of(search);
    ASSERT_TRUE(rebuilt);
    EXPECT_FALSE(rebuilt->mapped());
    EXPECT_TRUE(rebuilt->contains("日本語"));
    // Equal byte for byte, so storing must give the same output for the same tables and key, with
    // no time stamp or varying order.
    EXPECT_EQ(slurp(file), good);
    EXPECT_TRUE(WordIndex::load(file, key));
}

// The import record is what the key is made from. Without it the words stay usable through an
// index in memory, but no file may be written, as nothing could later tell whether it was out of
// date.
TEST_F(StoredWordIndex, ADatabaseWithoutAnImportRecordStoresNothing) {
    {
        SQLite::Database db(m_db, SQLite::OPEN_READWRITE);
        db.exec("DELETE FROM Dictionaries");
    }
    EXPECT_EQ(Segmenter::wordIndexKey(m_db), "");
    EXPECT_FALSE(Segmenter::storeWordIndex(m_db));
    EXPECT_FALSE(fs::exists(Segmenter::wordIndexPath(m_db)));
    Search::DictSearch search(m_db);
    const auto index = WordIndex::of(search);
    ASSERT_TRUE(index);
    EXPECT_FALSE(index->mapped());
    EXPECT_TRUE(index->contains("日本語"));
    EXPECT_FALSE(fs::exists(Segmenter::wordIndexPath(m_db)));
    // A database that doesn't exist gives an empty key too, rather than an exception.
    EXPECT_EQ(Segmenter::wordIndexKey((m_dir / "missing.db3").string()), "");
}

} // namespace

namespace {

// Whether the deinflector, as the word index set it up, confirms 食べる for 食べました.
bool eatConfirmed() {
    // deinflect takes no index as an argument, so validated reflects whichever one WordIndex::of
    // set last. The form alone isn't enough, as it may be proposed without being confirmed.
    for (const Grammar::Deinflection& d : Grammar::deinflect("食べました"))
        if (d.form == "食べる" && d.validated) return true;
    return false;
}

// Deinflected forms are checked against the index last asked for: a second database opened
// once (here one without 食べる) no longer decides the forms of the first when the first is
// split again.
TEST_F(StoredWordIndex, TheIndexLastAskedForChecksDeinflectedForms) {
    const std::string other = (m_dir / "other.db3").string();
    {
        SQLite::Database db(other, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        Search::Schema::ensureMeta(db);
        spill(m_dir / "other.utf8", "猫 [ねこ] /(n) cat/(P)/\n");
        const long long n = Import::importEdict(db, (m_dir / "other.utf8").string(), "");
        Search::Schema::recordImport(db, Search::Schema::kJmdict, n, "other.utf8:1;");
    }
    Search::DictSearch first(m_db);
    ASSERT_TRUE(WordIndex::of(first));
    EXPECT_TRUE(eatConfirmed());
    Search::DictSearch second(other);
    ASSERT_TRUE(WordIndex::of(second));
    EXPECT_FALSE(eatConfirmed());
    // Asking again must switch the check back even when the first database's index is already
    // cached.
    ASSERT_TRUE(WordIndex::of(first));
    EXPECT_TRUE(eatConfirmed());
}

} // namespace

namespace {

// An index far longer than the stretch a lookup searches, with absent keys on both sides of
// every present one and entries whose forms straddle the stretches' edges.
struct LongIndex {
    std::vector<std::pair<std::string, std::uint32_t>> forms;
    std::vector<std::pair<std::uint32_t, Segmenter::EntryMarks>> marks;
    std::map<std::string, std::vector<std::uint32_t>> idsOf;
    std::map<std::uint32_t, std::vector<std::string>> formsOf;
    std::set<std::string> stems;
    std::vector<std::string> absent;   // between every two forms, and before and after them all

    LongIndex() {
        // Ids repeat every 1700 forms, so an entry's forms lie far apart: id 1 gets 語100000,
        // 語105100 and 語110200. Every seventh form also belongs to the id 1700 higher, here 1701.
        constexpr int kForms = 5000, kEntries = 1700;
        for (int i = 0; i < kForms; ++i) {
            const std::string form = "語" + std::to_string(100000 + 3 * i);   // no form is a prefix of another
            const auto id = static_cast<std::uint32_t>(i % kEntries + 1);
            forms.emplace_back(form, id);
            // Steps of 3 leave gaps to probe: 語1000000 and 語100001 both sort between 語100000 and
            // 語100003.
            absent.push_back("語" + std::to_string(100000 + 3 * i + 1));
            absent.push_back(form + "0");
            if (i % 7 == 0) forms.emplace_back(form, id + kEntries);   // one form of two entries
        }
        // In byte order 語0, the empty string and あ come before all the forms, while 語999999 and
        // the lone byte 0xff, which is not valid UTF-8, come after them.
        absent.insert(absent.end(), {"語0", "語999999", "", "あ", "\xff"});
        for (std::uint32_t id = 1; id <= 2 * kEntries; ++id) {
            Segmenter::EntryMarks m;
            m.wordClass = id % 2 == 0 ? static_cast<std::uint32_t>(Grammar::kIchidan) : 0u;
            m.common = id % 3 == 0;
            marks.emplace_back(id, m);
        }
        for (const auto& [form, id] : forms) {
            idsOf[form].push_back(id);
            // Only even ids carry a class that inflects, and adding 1700 keeps an id even or odd.
            // Ids 2 and 4 have 語100003 and 語100009, which share the stem 語10000; the set keeps it
            // once.
            if (id % 2 == 0) stems.insert(form.substr(0, form.size() - 1));   // the form less its last digit
        }
        // The map is walked in byte order, so each list in formsOf comes out sorted, the order
        // expectAnswersOf requires of the index.
        for (auto& [form, ids] : idsOf) {
            std::sort(ids.begin(), ids.end());
            for (std::uint32_t id : ids) formsOf[id].push_back(form);
        }
    }
};

// ASSERT stops at the first mismatch instead of printing thousands, but it only leaves this
// function; the calling test goes on.
void expectAnswersOf(const LongIndex& truth, const WordIndex& index) {
    for (const auto& [form, ids] : truth.idsOf) {
        auto got = index.ids(form);
        // The order of ids within a form is left open here, but a missing or doubled id still
        // fails.
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, ids) << form;
        ASSERT_TRUE(index.contains(form)) << form;
        ASSERT_TRUE(index.hasPrefix(form.substr(0, form.size() - 2))) << form;
    }
    for (const std::string& absent : truth.absent) {
        ASSERT_FALSE(index.contains(absent)) << absent;
        ASSERT_TRUE(index.ids(absent).empty()) << absent;
    }
    for (const auto& [id, forms] : truth.formsOf) {
        ASSERT_EQ(index.formsOf(id), forms) << id;
        ASSERT_EQ(index.marks(id).wordClass, id % 2 == 0 ? static_cast<std::uint32_t>(Grammar::kIchidan) : 0u) << id;
        ASSERT_EQ(index.marks(id).common, id % 3 == 0) << id;
    }
    // Ids below and above the range used, 1 to 3400, must give empty answers and not a
    // neighbour's.
    EXPECT_TRUE(index.formsOf(0).empty());
    EXPECT_TRUE(index.formsOf(100000).empty());
    EXPECT_EQ(index.marks(100000).wordClass, 0u);
    for (const std::string& stem : truth.stems) ASSERT_TRUE(index.hasStem(stem)) << stem;
    // 語 begins every form but is not a stem, so hasStem must match the whole text.
    EXPECT_FALSE(index.hasStem("語"));
    EXPECT_FALSE(index.hasStem("語99999999"));
    EXPECT_FALSE(index.hasPrefix("語9999999"));
}

// Lookups narrow their search by keys kept in memory; every answer is the one the lists give,
// from the index as built and as mapped back from its file.
TEST(LongWordIndex, EveryLookupAnswersAsTheListsSay) {
    const LongIndex truth;
    // The lists are copied, not moved, because truth is compared again with the loaded index
    // below.
    const auto built = std::make_shared<const WordIndex>(truth.forms, truth.marks, "key");
    expectAnswersOf(truth, *built);

    const fs::path dir = fs::temp_directory_path() / ("velto-long-word-index-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "corpus.words").string();
    ASSERT_TRUE(built->save(file, "key"));
    const auto stored = WordIndex::load(file, "key");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->mapped());
    expectAnswersOf(truth, *stored);
    fs::remove_all(dir);
}

} // namespace
