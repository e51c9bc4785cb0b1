#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/loopback_server.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/maintenance/maintenance_helpers.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/settings/dictionary_settings.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"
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
