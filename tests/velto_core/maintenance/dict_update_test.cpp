#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "support/file_text.h"
#include "support/full_disk.h"
#include "support/loopback_server.h"
#include "velto_core/importers/archive.h"
#include "velto_core/maintenance/char_model.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/maintenance/maintenance_helpers.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/settings/dictionary_settings.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_core/text/char_ngram.h"
#include "velto_core/text/word_index.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class DictUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_server.serveFolder(std::string(VELTO_FIXTURES_DIR) + "/dict");
        m_server.start();
        m_dir = TestMaintenance::tempDir("update");
        TestMaintenance::useFolder(m_dir);
        auto& s = Settings::SettingsManager::get();
        const std::vector<std::pair<std::string, Strings>> sources = {
            {"JLPT", {"jlpt/n5.csv", "jlpt/n4.csv"}},
            {"JMDICT", {"edict_small.utf8", "jmdict_antonyms_small.json"}},
            {"TATOEBA", {"tatoeba_small.tsv"}},
            {"KANJIDICT", {"kanjidic2_small.xml.gz", "kanjium_lookalikes.txt", "kanjium_synonyms.txt", "kanjium_antonyms.txt"}},
            {"KANJI_VG", {"kvg_small.tar.xz"}},
            {"SYNONYMS", {"synonyms_small.json"}},
            {"UNIDIC", {"ipadic/Verb.csv", "ipadic/Noun.csv", "accents_small.txt"}},
        };
        for (const auto& [name, files] : sources) setSources(name, files);
        // A stand-in MeCab dictionary folder: the update installs it once the morphemes are in.
        fs::create_directories(m_dir / "mecab-src");
        for (const char* f : {"sys.dic", "matrix.bin", "char.bin", "unk.dic", "dicrc"}) std::ofstream(m_dir / "mecab-src" / f) << f;
        s.setString("mecab.dictionary_url", Settings::fileUrl((m_dir / "mecab-src").string()));
    }

    void setSources(const std::string& name, const Strings& files) {
        std::string urls;
        for (const auto& f : files) urls += m_server.url("/files/" + f) + " ";
        Settings::SettingsManager::get().setString("dictionaries." + name + ".urls", urls);
    }

    std::string database() const { return Settings::getMainDatabasePath(); }

    TestSupport::LoopbackServer m_server;
    fs::path m_dir;
};

TEST_F(DictUpdateTest, FullUpdateBuildsEveryDictionaryAndReportsEachStage) {
    EXPECT_TRUE(DictManagement::isJmDictEmpty());
    EXPECT_TRUE(DictManagement::isUniDicEmpty());
    Strings stages;
    std::vector<int> percents;
    auto summary = DictManagement::updateDatabasesDetailed([&](int percent, const char* stage) {
        percents.push_back(percent);
        if (stage) stages.push_back(stage);
    });
    EXPECT_TRUE(summary.ok);
    EXPECT_EQ(summary.updated, (Strings{"JLPT", "JMDICT", "TATOEBA", "KANJIDICT", "KANJI_VG", "SYNONYMS", "UNIDIC"}));
    EXPECT_TRUE(summary.failed.empty());
    EXPECT_EQ(stages, (Strings{"dict.jlpt", "dict.jmdict", "dict.tatoeba", "dict.kanjidic", "dict.kanjivg", "dict.wordnet",
                               "dict.unidic", "settings", "done"}));
    for (int p : percents) {
        EXPECT_GE(p, 0);
        EXPECT_LE(p, 100);
    }
    EXPECT_FALSE(DictManagement::isJmDictEmpty());
    EXPECT_FALSE(DictManagement::isKanjiEmpty());
    EXPECT_FALSE(DictManagement::isKanjiVGEmpty());
    EXPECT_FALSE(DictManagement::isUniDicEmpty());
    EXPECT_FALSE(DictManagement::accentDataMissing());
    EXPECT_FALSE(fs::exists(database() + ".building"));
    EXPECT_GT(Settings::getDictionaryLastUpdate("JMDICT"), 0);
    // The word index is stored beside the database for programs to map at start.
    const auto index = Segmenter::WordIndex::load(Segmenter::wordIndexPath(database()), Segmenter::wordIndexKey(database()));
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->mapped());
    EXPECT_GT(index->formCount(), 0u);
    EXPECT_FALSE(DictManagement::meCabDictionaryDir().empty());
    // Text recognition's character model is built beside the database from what was imported.
    TextModel::CharNgram model;
    EXPECT_TRUE(model.load(DictManagement::characterModelPath()));
    EXPECT_FALSE(model.empty());
    EXPECT_EQ(fs::path(DictManagement::characterModelPath()).parent_path(), fs::path(database()).parent_path());

    Search::DictSearch search(database());
    ASSERT_NE(search.JMDICT, nullptr);
    EXPECT_EQ(search.JMDICT->gloss_by_id(search.JMDICT->id_by_kanji("橋").at(0)), Strings{"bridge"});
    EXPECT_NE(search.TATOEBA, nullptr);
    EXPECT_NE(search.SYNONYMS, nullptr);

    // Nothing changed at the sources: nothing is imported again, unless forced.
    auto again = DictManagement::updateDatabasesDetailed({});
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(again.updated.empty());
    EXPECT_EQ(again.unchanged.size(), 7u);
    EXPECT_TRUE(DictManagement::updateOneDictionary("JMDICT", true));
}

// A word dictionary imported by an older version, without its senses, is imported again by the
// next update although its source is unchanged; the others stay as they are.
TEST_F(DictUpdateTest, AWordDictionaryImportedBeforeSensesWereKeptIsImportedAgain) {
    ASSERT_TRUE(DictManagement::updateDatabasesDetailed({}).ok);
    {
        SQLite::Database db(database(), SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE JmSense");
    }
    auto summary = DictManagement::updateDatabasesDetailed({});
    EXPECT_TRUE(summary.ok);
    EXPECT_EQ(summary.updated, Strings{"JMDICT"});
    EXPECT_EQ(summary.unchanged.size(), 6u);
    Search::DictSearch search(database());
    ASSERT_NE(search.JMDICT, nullptr);
    EXPECT_TRUE(search.JMDICT->senses_stored());
    EXPECT_EQ(search.JMDICT->senses_by_id(search.JMDICT->id_by_kanji("食べる").at(0)).size(), 2u);
}

// A word dictionary imported before its writings were ordered still answers (its writings in
// the file's order); the next update imports it again although its source is unchanged, and
// stores the order.
TEST_F(DictUpdateTest, AWordDictionaryImportedBeforeItsWritingsWereOrderedIsImportedAgain) {
    ASSERT_TRUE(DictManagement::updateDatabasesDetailed({}).ok);
    {
        SQLite::Database db(database(), SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE JmWritingOrder");
    }
    {
        Search::DictSearch search(database());
        ASSERT_NE(search.JMDICT, nullptr);
        const auto ids = search.JMDICT->id_by_kanji("食べる");
        ASSERT_FALSE(ids.empty());
        EXPECT_FALSE(search.JMDICT->kanji_by_id(ids.front()).empty());
    }
    auto summary = DictManagement::updateDatabasesDetailed({});
    EXPECT_TRUE(summary.ok);
    EXPECT_EQ(summary.updated, Strings{"JMDICT"});
    SQLite::Database db(database(), SQLite::OPEN_READONLY);
    EXPECT_TRUE(db.tableExists("JmWritingOrder"));
}

TEST_F(DictUpdateTest, SwitchedOffDictionariesAreSkipped) {
    Settings::setDictionaryEnabled("KANJI_VG", false);
    auto summary = DictManagement::updateDatabasesDetailed({});
    EXPECT_TRUE(summary.ok);
    EXPECT_EQ(summary.skipped, Strings{"KANJI_VG"});
    EXPECT_TRUE(DictManagement::isKanjiVGEmpty());
    EXPECT_FALSE(DictManagement::isKanjiEmpty());
    // Asked for by name, a switched-off dictionary is still updated.
    EXPECT_TRUE(DictManagement::updateOneDictionary("KANJI_VG", false));
    EXPECT_FALSE(DictManagement::isKanjiVGEmpty());
}

TEST_F(DictUpdateTest, BrokenOrMissingSourceFailsThatDictionaryAndKeepsItsPreviousData) {
    ASSERT_TRUE(DictManagement::updateDatabasesDetailed({}).ok);
    const std::vector<std::pair<const char*, Strings>> broken = {
        {"cut off", {"kanjidic2_cut.xml.gz"}},
        {"missing on the server", {"no-such-file.xml.gz"}},
    };
    for (const auto& [why, files] : broken) {
        SCOPED_TRACE(why);
        setSources("KANJIDICT", files);
        EXPECT_FALSE(DictManagement::updateOneDictionary("KANJIDICT", true));
        auto summary = DictManagement::updateDatabasesDetailed({});
        EXPECT_FALSE(summary.ok);
        EXPECT_EQ(summary.failed, Strings{"KANJIDICT"});
        Search::DictSearch search(database());
        ASSERT_NE(search.KANJIDICT, nullptr);
        EXPECT_EQ(search.KANJIDICT->stroke_number_by_id(U'日'), 4);
        EXPECT_NE(search.JMDICT, nullptr);
    }
    EXPECT_FALSE(fs::exists(database() + ".building"));
}

// Sources that look whole to a reader of one line at a time but are cut off or damaged.
using TestSupport::writeFile;

// A word list of `count` distinct EDICT entries after its header line.
std::string edictText(int count) {
    std::string text = "\xe3\x80\x80\xef\xbc\x9f\xef\xbc\x9f\xef\xbc\x9f /EDICT, EDICT_SUB(P), EDICT2 Japanese-English Electronic Dictionary Files/\n";
    for (int i = 0; i < count; ++i)
        text += "\xe8\xaa\x9e" + std::to_string(i) + " [\xe3\x81\x94" + std::to_string(i) + "] /(n) word number " + std::to_string(i) + "/\n";
    return text;
}

std::string tatoebaText(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "eng\tjpn\tSentence " + std::to_string(i) + ".\t\xe6\x96\x87" + std::to_string(i) + "\xe3\x80\x82\n";
    return text;
}

// The first `lines` lines: a file cut where a line ends.
std::string firstLines(const std::string& text, int lines) {
    std::size_t end = 0;
    for (int i = 0; i < lines; ++i) end = text.find('\n', end) + 1;
    return text.substr(0, end);
}

// Random bytes (a fixed seed) written over the middle of the text.
std::string withRandomBytes(std::string text, std::size_t count) {
    std::mt19937 random(13);
    const std::size_t at = text.size() / 2;
    for (std::size_t i = 0; i < count && at + i < text.size(); ++i) text[at + i] = static_cast<char>(random() & 0xFF);
    return text;
}

long long rowCount(const std::string& database, const std::string& table) {
    SQLite::Database db(database, SQLite::OPEN_READONLY);
    SQLite::Statement st(db, "SELECT COUNT(*) FROM " + table);
    return st.executeStep() ? st.getColumn(0).getInt64() : -1;
}

// A data set the set-up did not lay out (a local file that is not there) is no failure: without
// its own source a dictionary is left as it was, and so is one whose last import had a source
// that adds to it and is not there now (its antonyms stay); either way the run is named a
// success and says so. A forced update of that one dictionary imports it without.
TEST_F(DictUpdateTest, LocalSourcesThatAreNotThereAreLeftOutWithAMessage) {
    ASSERT_TRUE(DictManagement::updateDatabasesDetailed({}).ok);
    const std::string nowhere = (m_dir / "not-laid-out").string();
    const std::string edict = std::string(VELTO_FIXTURES_DIR) + "/dict/edict_small.utf8";
    auto& settings = Settings::SettingsManager::get();
    settings.setString("dictionaries.TATOEBA.urls", Settings::fileUrl(nowhere + "/tatoeba/eng-jpn.tsv"));
    settings.setString("dictionaries.JMDICT.urls",
                       Settings::fileUrl(edict) + " " + Settings::fileUrl(nowhere + "/jmdict_eng_common.json.tgz"));

    const long long antonyms = rowCount(database(), "JmAntonym");
    ASSERT_GT(antonyms, 0);
    const auto summary = DictManagement::updateDatabasesDetailed({});
    EXPECT_TRUE(summary.ok);
    EXPECT_TRUE(summary.failed.empty());
    EXPECT_EQ(summary.missing, Strings{"TATOEBA"});
    EXPECT_EQ(summary.reasons.at("TATOEBA"), "its source " + nowhere + "/tatoeba/eng-jpn.tsv is not there");
    EXPECT_EQ(summary.kept, (Strings{"JMDICT", "TATOEBA"}));
    EXPECT_EQ(summary.reasons.at("JMDICT"), "its source " + nowhere +
                                                "/jmdict_eng_common.json.tgz, which added to it, is not there; its "
                                                "previous data stays");
    EXPECT_TRUE(summary.leftOut.empty());
    EXPECT_EQ(std::find(summary.updated.begin(), summary.updated.end(), "JMDICT"), summary.updated.end());
    // The sentences and the antonyms imported before stay.
    EXPECT_GT(rowCount(database(), "TatoebaJPNExamples"), 0);
    EXPECT_GT(rowCount(database(), "JmEntry"), 0);
    EXPECT_EQ(rowCount(database(), "JmAntonym"), antonyms);

    // Forced, the words come from EDICT alone, without antonyms, and it is said.
    const auto forced = DictManagement::updateOneDictionaryDetailed("JMDICT", true);
    EXPECT_TRUE(forced.ok);
    EXPECT_TRUE(forced.kept.empty());
    EXPECT_EQ(forced.leftOut, Strings{"JMDICT: " + nowhere + "/jmdict_eng_common.json.tgz"});
    EXPECT_EQ(rowCount(database(), "JmAntonym"), 0);
    // Built without it, the next plain update takes the words as they come.
    const auto after = DictManagement::updateDatabasesDetailed({});
    EXPECT_EQ(after.kept, Strings{"TATOEBA"});

    // Asked for by name, a dictionary without its source is not updated, and says why.
    const auto one = DictManagement::updateOneDictionaryDetailed("TATOEBA", false);
    EXPECT_FALSE(one.ok);
    EXPECT_EQ(one.failed, Strings{"TATOEBA"});
    EXPECT_EQ(one.reasons.at("TATOEBA"), "its source " + nowhere + "/tatoeba/eng-jpn.tsv is not there");
}

struct AddedSource {
    const char* dictionary;
    Strings present;    // its sources that are still served
    const char* absent; // the one that added to it, no longer laid out
    const char* table;  // the rows that one gave
};

// A source that added rows to a dictionary (pitch accents, kanji relations, antonyms) is not
// where it was: the update keeps the dictionary as it was, rows and all, and names it.
TEST_F(DictUpdateTest, RowsFromAnAddingSourceThatIsNotThereAreKept) {
    const std::vector<AddedSource> cases = {
        {"UNIDIC", {"ipadic/Verb.csv", "ipadic/Noun.csv"}, "accents_small.txt", "Accent"},
        {"KANJIDICT", {"kanjidic2_small.xml.gz", "kanjium_lookalikes.txt", "kanjium_synonyms.txt"}, "kanjium_antonyms.txt",
         "KanjiRelation"},
        {"JMDICT", {"edict_small.utf8"}, "jmdict_antonyms_small.json", "JmAntonym"},
    };
    ASSERT_TRUE(DictManagement::updateDatabasesDetailed({}).ok);
    for (const AddedSource& c : cases) {
        SCOPED_TRACE(c.dictionary);
        const long long before = rowCount(database(), c.table);
        ASSERT_GT(before, 0);
        std::string urls;
        for (const auto& f : c.present) urls += m_server.url("/files/" + f) + " ";
        const std::string nowhere = (m_dir / "moved" / c.absent).string();
        Settings::SettingsManager::get().setString("dictionaries." + std::string(c.dictionary) + ".urls",
                                                   urls + Settings::fileUrl(nowhere));
        const auto summary = DictManagement::updateDatabasesDetailed({});
        EXPECT_TRUE(summary.ok);
        EXPECT_EQ(summary.kept, Strings{c.dictionary});
        EXPECT_NE(summary.reasons.at(c.dictionary).find(nowhere + ", which added to it, is not there"), std::string::npos)
            << summary.reasons.at(c.dictionary);
        EXPECT_EQ(rowCount(database(), c.table), before);
        setSources(c.dictionary, [&] {
            Strings all = c.present;
            all.push_back(c.absent);
            return all;
        }());
    }
}

struct DamagedSource {
    const char* why;
    const char* dictionary;
    const char* table;
    std::function<std::string(const fs::path& dir)> write; // the damaged file
    const char* message;
    bool forceTakesIt;
};

TEST_F(DictUpdateTest, CutOffOrDamagedSourcesKeepThePreviousRowsWithAMessage) {
    const std::string edict = edictText(20000);
    const std::string tatoeba = tatoebaText(2000);
    const fs::path dir = m_dir / "sources";
    fs::create_directories(dir);
    const std::string goodEdict = writeFile(dir / "edict.utf8", edict);
    const std::string goodTatoeba = writeFile(dir / "pairs.tsv", tatoeba);
    auto useSources = [&](const std::string& name, const std::string& path) {
        Settings::SettingsManager::get().setString("dictionaries." + name + ".urls", Settings::fileUrl(path));
    };
    useSources("JMDICT", goodEdict);
    useSources("TATOEBA", goodTatoeba);
    ASSERT_TRUE(DictManagement::updateDatabasesDetailed({}).ok);
    const long long kanjiVgRows = rowCount(database(), "KanjiStroke");
    ASSERT_GT(kanjiVgRows, 0);
    const std::map<std::string, std::pair<std::string, long long>> good = {
        {"JMDICT", {goodEdict, 20000}}, {"TATOEBA", {goodTatoeba, 2000}},
        {"KANJI_VG", {TestMaintenance::fixture("kvg_small.tar.xz"), kanjiVgRows}}};

    const std::vector<DamagedSource> cases = {
        {"EDICT cut at a line end", "JMDICT", "JmEntry",
         [&](const fs::path& d) { return writeFile(d / "edict.utf8", firstLines(edict, 1000)); }, "look cut off", true},
        {"random bytes inside an EDICT file", "JMDICT", "JmEntry",
         [&](const fs::path& d) { return writeFile(d / "edict.utf8", withRandomBytes(edict, 8000)); }, "cannot be read", true},
        {"Tatoeba cut at a line end", "TATOEBA", "TatoebaJPNExamples",
         [&](const fs::path& d) { return writeFile(d / "pairs.tsv", firstLines(tatoeba, 50)); }, "look cut off", true},
        {"random bytes inside a Tatoeba file", "TATOEBA", "TatoebaJPNExamples",
         [&](const fs::path& d) { return writeFile(d / "pairs.tsv", withRandomBytes(tatoeba, 3000)); }, "cannot be read", true},
        {"plain KanjiVG tar cut at a member boundary", "KANJI_VG", "KanjiStroke",
         [&](const fs::path& d) {
             std::string tar = Import::Archive::readDecompressed(TestMaintenance::fixture("kvg_small.tar.xz"));
             while (tar.size() >= 512 && tar.find_first_not_of('\0', tar.size() - 512) == std::string::npos)
                 tar.resize(tar.size() - 512);
             return writeFile(d / "kvg.tar", tar);
         },
         "end-of-archive", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto& [goodPath, goodRows] = good.at(c.dictionary);
        ASSERT_EQ(rowCount(database(), c.table), goodRows);
        const fs::path caseDir = dir / c.dictionary;
        fs::create_directories(caseDir);
        useSources(c.dictionary, c.write(caseDir));

        auto summary = DictManagement::updateDatabasesDetailed({});
        EXPECT_FALSE(summary.ok);
        EXPECT_EQ(summary.failed, Strings{c.dictionary});
        EXPECT_NE(summary.reasons[c.dictionary].find(c.message), std::string::npos) << summary.reasons[c.dictionary];
        EXPECT_EQ(rowCount(database(), c.table), goodRows);
        EXPECT_FALSE(DictManagement::updateOneDictionary(c.dictionary, false));
        EXPECT_EQ(rowCount(database(), c.table), goodRows);

        // Asked for by the user, a forced update takes a short or untidy source, never a broken file.
        EXPECT_EQ(DictManagement::updateOneDictionary(c.dictionary, true), c.forceTakesIt);
        const long long afterForce = rowCount(database(), c.table);
        EXPECT_EQ(afterForce < goodRows, c.forceTakesIt) << afterForce;

        useSources(c.dictionary, goodPath);
        ASSERT_TRUE(DictManagement::updateOneDictionary(c.dictionary, true));
    }
    EXPECT_FALSE(fs::exists(database() + ".building"));
}

// A stroke file nested far deeper than any character's groups is refused by its name; the
// reader never runs out of stack, the previous strokes stay and no half-built copy is left.
TEST_F(DictUpdateTest, DeeplyNestedStrokeFileFailsByNameAndLeavesNoCopy) {
    ASSERT_TRUE(DictManagement::updateDatabasesDetailed({}).ok);
    const long long strokes = rowCount(database(), "KanjiStroke");
    std::string svg = "<svg><g id=\"kvg:StrokePaths_065e5\">";
    for (int i = 0; i < 30000; ++i) svg += "<g>";
    for (int i = 0; i < 30000; ++i) svg += "</g>";
    svg += "</g></svg>";
    const std::string tar = writeFile(m_dir / "kvg_deep.tar", TestMaintenance::tarOf({{"kanji/065e5.svg", '0', svg}}));
    Settings::SettingsManager::get().setString("dictionaries.KANJI_VG.urls", Settings::fileUrl(tar));

    const auto summary = DictManagement::updateOneDictionaryDetailed("KANJI_VG", true);
    EXPECT_FALSE(summary.ok);
    EXPECT_EQ(summary.failed, Strings{"KANJI_VG"});
    const std::string reason = summary.reasons.count("KANJI_VG") ? summary.reasons.at("KANJI_VG") : "";
    EXPECT_NE(reason.find("kanji/065e5.svg"), std::string::npos) << reason;
    EXPECT_NE(reason.find("nest deeper"), std::string::npos) << reason;
    EXPECT_EQ(rowCount(database(), "KanjiStroke"), strokes);
    EXPECT_FALSE(fs::exists(database() + ".building"));
}

// A main database cut short, overwritten in the middle or replaced by other data is not copied
// (the copy would fail the same way): the update imports into a new database, says so, and
// leaves no second copy behind.
TEST_F(DictUpdateTest, DamagedDatabaseIsRebuiltFromTheSources) {
    ASSERT_TRUE(DictManagement::updateDatabasesDetailed({}).ok);
    const long long words = rowCount(database(), "JmEntry");
    const std::string good = TestMaintenance::readFile(database());
    const std::vector<std::pair<const char*, std::string>> damages = {
        {"cut in half", good.substr(0, good.size() / 2)},
        {"overwritten in the middle", withRandomBytes(good, good.size() / 3)},
        {"not a database", "database? no: text\n"},
    };
    for (const auto& [why, bytes] : damages) {
        SCOPED_TRACE(why);
        writeFile(database(), bytes);
        for (const bool all : {true, false}) {
            const auto summary = all ? DictManagement::updateDatabasesDetailed({})
                                     : DictManagement::updateOneDictionaryDetailed("JMDICT", false);
            EXPECT_TRUE(summary.ok) << (summary.failed.empty() ? "" : summary.reasons.at(summary.failed.front()));
            EXPECT_NE(summary.notice.find("damaged"), std::string::npos) << summary.notice;
            EXPECT_EQ(rowCount(database(), "JmEntry"), words);
            EXPECT_FALSE(fs::exists(database() + ".building"));
            if (all) writeFile(database(), bytes);
        }
        // Once repaired, the next update has nothing to say.
        EXPECT_TRUE(DictManagement::updateDatabasesDetailed({}).notice.empty());
    }
}

// The update lock is a lock file beside the database, held with flock: an update of another
// program (here another open of the lock file, which flock treats alike) refuses this one
// clearly, and the database is exactly what the other update leaves.
TEST_F(DictUpdateTest, AnUpdateRunningInAnotherProgramRefusesThisOne) {
    ASSERT_TRUE(DictManagement::updateDatabasesDetailed({}).ok);
    const std::string before = TestMaintenance::readFile(database());
    const int other = ::open((database() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    for (const bool all : {true, false}) {
        SCOPED_TRACE(all ? "every dictionary" : "one dictionary");
        const auto summary = all ? DictManagement::updateDatabasesDetailed({})
                                 : DictManagement::updateOneDictionaryDetailed("JMDICT", true);
        EXPECT_FALSE(summary.ok);
        EXPECT_EQ(summary.failed, Strings{"update"});
        EXPECT_NE(summary.reasons.at("update").find("another update"), std::string::npos);
        EXPECT_EQ(TestMaintenance::readFile(database()), before);
        EXPECT_FALSE(fs::exists(database() + ".building"));
    }
    ::close(other);
    EXPECT_TRUE(DictManagement::updateOneDictionaryDetailed("JMDICT", true).ok);
}

// Writing past the file size limit (EFBIG) fails as a full disk does, and is named as what it
// is: the message names the limit, the half-built copy is removed and the database stays.
TEST_F(DictUpdateTest, AFileSizeLimitIsNamedAndLeavesNoCopy) {
    Settings::setDictionaryEnabled("KANJI_VG", false);
    ASSERT_TRUE(DictManagement::updateDatabasesDetailed({}).ok);
    Settings::setDictionaryEnabled("KANJI_VG", true);
    const std::string before = TestMaintenance::readFile(database());
    const struct {
        const char* why;
        rlim_t limit;
    } cases[] = {
        {"the copy does not fit", static_cast<rlim_t>(before.size() / 2)},
        {"the import outgrows the disk", static_cast<rlim_t>(before.size() + 4096)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        DictManagement::UpdateSummary summary;
        {
            const TestMaintenance::FileSizeLimit limit(c.limit);
            summary = DictManagement::updateOneDictionaryDetailed("KANJI_VG", true);
        }
        EXPECT_FALSE(summary.ok);
        ASSERT_EQ(summary.failed, Strings{"KANJI_VG"});
        EXPECT_NE(summary.reasons.at("KANJI_VG").find("would grow past the file size limit"), std::string::npos)
            << summary.reasons.at("KANJI_VG");
        EXPECT_FALSE(fs::exists(database() + ".building"));
        EXPECT_EQ(TestMaintenance::readFile(database()), before);
    }
    EXPECT_TRUE(DictManagement::updateOneDictionaryDetailed("KANJI_VG", true).ok);
}

// The disk fills once the dictionaries are imported, while the files made from the new
// database (its word index, the character model) and the settings are written: the update
// fails naming the disk space, leaves no part or copy, and the database in use keeps its own
// index and model. With room again the same update goes through.
TEST_F(DictUpdateTest, ADiskThatFillsOnceTheDatabaseIsBuiltKeepsTheDatabaseInUse) {
    ASSERT_TRUE(DictManagement::updateDatabasesDetailed({}).ok);
    const std::string index = Segmenter::wordIndexPath(database());
    const std::string model = DictManagement::characterModelPath();
    const std::string config = Settings::SettingsManager::get().path();
    // New sources for the word dictionary, so that it is imported again, and an old date for
    // it, so that the update has settings to write.
    setSources("JMDICT", {"edict_small.utf8"});
    Settings::setDictionaryLastUpdate("JMDICT", 1);
    ASSERT_TRUE(Settings::SettingsManager::get().save());
    const std::string databaseBefore = TestMaintenance::readFile(database());
    const std::string indexBefore = TestMaintenance::readFile(index);
    const std::string modelBefore = TestMaintenance::readFile(model);
    const std::string configBefore = TestMaintenance::readFile(config);
    const auto datedBefore = Settings::getDictionaryLastUpdate("JMDICT");
    ASSERT_FALSE(indexBefore.empty());
    ASSERT_FALSE(modelBefore.empty());
    const struct {
        const char* why;
        const char* fullFor;   // the files the disk has no room for, by a part of their name
        const char* named;     // the file the message names
    } cases[] = {
        {"no room at all", "", "corpus.words"},
        {"no room for the character model", "ocr_char_model", "ocr_char_model.bin"},
        {"no room for the settings", "config.yml", "config.yml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        DictManagement::UpdateSummary summary;
        {
            bool filled = false;
            summary = DictManagement::updateDatabasesDetailed([&](int, const char* stage) {
                if (stage && std::string(stage) == "settings" && !filled) {
                    TestSupport::FullDisk::fill(m_dir.string(), c.fullFor);
                    filled = true;
                }
            });
            TestSupport::FullDisk::clear();
            ASSERT_TRUE(filled);
        }
        EXPECT_FALSE(summary.ok);
        ASSERT_TRUE(summary.reasons.count("JMDICT"));
        const std::string& reason = summary.reasons.at("JMDICT");
        EXPECT_NE(reason.find("not enough disk space in "), std::string::npos) << reason;
        EXPECT_NE(reason.find(std::string("to write ") + c.named + ";"), std::string::npos) << reason;
        EXPECT_EQ(TestMaintenance::readFile(database()), databaseBefore);
        EXPECT_EQ(TestMaintenance::readFile(index), indexBefore);
        EXPECT_EQ(TestMaintenance::readFile(model), modelBefore);
        EXPECT_EQ(TestMaintenance::readFile(config), configBefore);
        EXPECT_EQ(Settings::getDictionaryLastUpdate("JMDICT"), datedBefore);
        for (const auto& entry : fs::recursive_directory_iterator(m_dir)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name.find(".building") == std::string::npos && name.find(".part") == std::string::npos &&
                        name.find(".tmp-") == std::string::npos)
                << entry.path();
        }
    }
    const auto summary = DictManagement::updateDatabasesDetailed({});
    EXPECT_TRUE(summary.ok);
    EXPECT_EQ(summary.updated, Strings{"JMDICT"});
    EXPECT_TRUE(Segmenter::WordIndex::load(index, Segmenter::wordIndexKey(database())));
    EXPECT_GT(Settings::getDictionaryLastUpdate("JMDICT"), 1);
}

TEST_F(DictUpdateTest, CancelStopsTheUpdateAndLeavesNoHalfBuiltDatabase) {
    Strings stages;
    auto summary = DictManagement::updateDatabasesDetailed([&](int, const char* stage) {
        if (!stage) return;
        stages.push_back(stage);
        if (std::string(stage) == "dict.tatoeba") DictManagement::cancelUpdate();
    });
    EXPECT_FALSE(summary.ok);
    EXPECT_TRUE(summary.cancelled);
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.back(), "cancelled");
    EXPECT_FALSE(fs::exists(database()));
    EXPECT_FALSE(fs::exists(database() + ".building"));
    EXPECT_TRUE(DictManagement::isJmDictEmpty());
    // The next update starts afresh.
    EXPECT_TRUE(DictManagement::updateDatabasesDetailed({}).ok);
    EXPECT_FALSE(DictManagement::isJmDictEmpty());
}

// A cancel while the last dictionary is fetched or imported is still a cancel: nothing is
// swapped in and the summary does not claim success.
TEST_F(DictUpdateTest, CancelDuringTheLastDictionaryKeepsThePreviousDatabase) {
    ASSERT_TRUE(DictManagement::updateDatabasesDetailed({}).ok);
    const auto before = fs::last_write_time(database());
    bool inLast = false;
    auto summary = DictManagement::updateDatabasesDetailed([&](int percent, const char* stage) {
        if (stage) inLast = std::string(stage) == "dict.unidic";
        if (inLast && !stage && percent >= 92) DictManagement::cancelUpdate();
    });
    EXPECT_FALSE(summary.ok);
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(fs::last_write_time(database()), before);
    EXPECT_FALSE(fs::exists(database() + ".building"));
    EXPECT_FALSE(DictManagement::isJmDictEmpty());
}

TEST_F(DictUpdateTest, UnknownDictionaryNameFails) {
    EXPECT_FALSE(DictManagement::updateOneDictionary("NOT_A_DICTIONARY", false));
    EXPECT_FALSE(fs::exists(database()));
}

TEST_F(DictUpdateTest, MecabDictionaryIsFetchableOnlyOnceMorphemesAreIn) {
    EXPECT_FALSE(DictManagement::meCabDictionaryFetchable()); // no morphemes yet
    ASSERT_TRUE(DictManagement::updateOneDictionary("UNIDIC", false));
    EXPECT_FALSE(DictManagement::meCabDictionaryFetchable()); // the update brought it along
    fs::remove_all(DictManagement::meCabDictionaryDir());
    EXPECT_TRUE(DictManagement::meCabDictionaryFetchable());
    EXPECT_TRUE(DictManagement::fetchMeCabDictionary());
    EXPECT_TRUE(fs::exists(fs::path(DictManagement::meCabDictionaryDir()) / "sys.dic"));
}

} // namespace
