/*
 * Checks what the dictionary settings answer by default, after single values are changed, and
 * after another file is loaded. Everything goes through one settings store shared by the whole
 * process, so the fixture loads it anew for each test, from a folder of its own. The free
 * functions and the store's own getters are used side by side and must agree.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/temp_dirs.h"
#include "velto_core/settings/dictionary_settings.h"
#include "velto_core/settings/settings_manager.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class DictionarySettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = TestSupport::tempDir("dictsettings");
        // The file doesn't exist yet, and loading it still succeeds: the store then holds no
        // values and the defaults apply.
        ASSERT_TRUE(Settings::SettingsManager::get().load((m_dir / "config.yml").string()));
        // Default source addresses are built from this variable, so the expected ones can be
        // derived from the test's own folder. TearDown unsets it to keep it from reaching later
        // tests in the same process.
        setenv("VELTO_DICT_SOURCES", (m_dir / "sources").c_str(), 1);
    }
    void TearDown() override { unsetenv("VELTO_DICT_SOURCES"); }
    fs::path m_dir;
};

TEST_F(DictionarySettingsTest, EveryDictionaryIsOnWithLocalSourcesUntilTheSettingsSayOtherwise) {
    EXPECT_EQ(Settings::getDictionaryNames(), (Strings{"JLPT", "JMDICT", "TATOEBA", "KANJIDICT", "KANJI_VG", "SYNONYMS", "UNIDIC"}));
    const std::string src = "file://" + (m_dir / "sources").string();
    // Two of the defaults, JMDICT and KANJIDICT, point to /usr/share/edict and ignore the sources
    // folder; the others lie below it.
    const std::vector<std::pair<std::string, std::string>> firstSource = {
        {"JLPT", src + "/jlpt/n1.csv"},
        {"JMDICT", "file:///usr/share/edict/edict.utf8"},
        {"TATOEBA", src + "/tatoeba/eng-jpn.tsv"},
        {"KANJIDICT", "file:///usr/share/edict/kanjidic2.xml.gz"},
        {"KANJI_VG", src + "/kanjivg/kvg_base.tar.xz"},
        {"SYNONYMS", src + "/sudachi-synonyms-dictionary.json"},
    };
    for (const auto& [name, url] : firstSource) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Settings::isDictionaryEnabled(name));
        auto urls = Settings::getDictionaryUrls(name);
        ASSERT_FALSE(urls.empty());
        EXPECT_EQ(urls.front(), url);
        // A time of 0 means that no update has been recorded.
        EXPECT_EQ(Settings::getDictionaryLastUpdate(name), 0);
    }
    auto unidic = Settings::getDictionaryUrls("UNIDIC");
    EXPECT_EQ(unidic.back(), src + "/kanjium/accents.txt");
    EXPECT_TRUE(Settings::getDictionaryUrls("NOT_A_DICTIONARY").empty());
}

TEST_F(DictionarySettingsTest, SwitchesAddressesAndLastUpdateComeFromTheSettings) {
    auto& s = Settings::SettingsManager::get();
    // The addresses are one text split at spaces. The double space must not produce an empty third
    // address, and the part after # stays attached to its address.
    s.setString("dictionaries.JMDICT.urls", "http://a/edict.gz  https://b/antonyms.json#sha256=00ff");
    Settings::setDictionaryEnabled("KANJI_VG", false);
    Settings::setDictionaryLastUpdate("JMDICT", 1765584000);
    EXPECT_EQ(Settings::getDictionaryUrls("JMDICT"), (Strings{"http://a/edict.gz", "https://b/antonyms.json#sha256=00ff"}));
    EXPECT_FALSE(Settings::isDictionaryEnabled("KANJI_VG"));
    auto record = s.getDictionarySettings("JMDICT");
    EXPECT_EQ(record.name, "JMDICT");
    EXPECT_TRUE(record.enabled);
    EXPECT_EQ(record.urls.size(), 2u);
    EXPECT_EQ(record.lastUpdate, 1765584000);
    EXPECT_FALSE(s.getDictionarySettings("KANJI_VG").enabled);
    // Nothing has set the mode yet, so this is the default; the next lines show that a stored
    // value replaces it.
    EXPECT_EQ(Settings::getRomanizationMode(), "hepburn");
    s.setString("romanization.mode", "kunrei");
    EXPECT_EQ(Settings::getRomanizationMode(), "kunrei");
}

TEST_F(DictionarySettingsTest, ReloadFromAnotherFileReplacesTheStoreOnlyWhenItReads) {
    auto& s = Settings::SettingsManager::get();
    s.setString("marker", "before");
    const auto other = (m_dir / "other.yml").string();
    std::ofstream(other) << "dictionaries:\n  JLPT:\n    enabled: false\n";
    const auto broken = (m_dir / "broken.yml").string();
    std::ofstream(broken) << "a: [unclosed\n";
    EXPECT_FALSE(s.reloadFromFile(broken, false));
    EXPECT_FALSE(s.reloadFromFile((m_dir / "absent.yml").string(), false));
    // Both failed reloads, of a broken file and of an absent one, must leave the values in memory
    // untouched.
    EXPECT_EQ(s.getString("marker", ""), "before");
    EXPECT_TRUE(fs::exists(broken)); // never moved aside
    ASSERT_TRUE(s.reloadFromFile(other, false));
    EXPECT_FALSE(Settings::isDictionaryEnabled("JLPT"));
    // A successful reload replaces the whole store instead of merging: the marker isn't in the new
    // file, so it is gone.
    EXPECT_EQ(s.getString("marker", ""), "");
    EXPECT_EQ(s.path(), other);
}

} // namespace
