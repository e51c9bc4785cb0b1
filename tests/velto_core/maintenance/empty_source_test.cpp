// An empty source file is reported as empty: a file with nothing in it has no bad lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "velto_core/maintenance/dict_management.h"
#include "velto_core/maintenance/maintenance_helpers.h"
#include "velto_core/settings/dictionary_settings.h"
#include "velto_core/settings/settings_manager.h"

namespace {

namespace fs = std::filesystem;

std::string fixtureUrl(const std::string& name) {
    return Settings::fileUrl(std::string(VELTO_FIXTURES_DIR) + "/dict/" + name);
}

TEST(EmptySource, AnEmptyListFileIsReportedAsEmpty) {
    const fs::path dir = TestMaintenance::tempDir("empty_source");
    // Must come before any setting is written: it loads empty settings, so the flags and addresses
    // set below start from a clean slate.
    TestMaintenance::useFolder(dir);
    // Empty files under the names the importers know them by.
    auto emptyFile = [&](const char* name) {
        // The temporary stream creates the file, or cuts it to zero bytes, and closes it at the
        // end of this statement, before the address is returned.
        std::ofstream(dir / name).flush();
        return Settings::fileUrl((dir / name).string());
    };
    const struct {
        const char* dictionary;
        std::vector<std::string> urls;
    } cases[] = {
        {"UNIDIC", {fixtureUrl("ipadic/Verb.csv"), fixtureUrl("ipadic/Noun.csv"), emptyFile("accents.txt")}},
        {"KANJIDICT", {fixtureUrl("kanjidic2_small.xml.gz"), emptyFile("kanjium_lookalikes.txt")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dictionary);
        // Settings carry over from one case to the next, so the previous case's dictionary has to
        // be switched off here.
        for (const std::string& name : Settings::getDictionaryNames()) Settings::setDictionaryEnabled(name, name == c.dictionary);
        std::string urls;
        for (const auto& u : c.urls) urls += u + " ";
        Settings::SettingsManager::get().setString(std::string("dictionaries.") + c.dictionary + ".urls", urls);
        const DictManagement::UpdateSummary summary = DictManagement::updateDatabasesDetailed({});
        EXPECT_FALSE(summary.ok);
        // at() throws on a missing key, so a dictionary without a reason yields an empty text
        // instead. That fails the first check below; the second alone would pass on it.
        const std::string reason = summary.reasons.count(c.dictionary) ? summary.reasons.at(c.dictionary) : "";
        EXPECT_NE(reason.find("is empty"), std::string::npos) << reason;
        EXPECT_EQ(reason.find("bad lines"), std::string::npos) << reason;
    }
}

} // namespace
