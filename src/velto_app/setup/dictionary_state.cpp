/*
 * Decides from a table of dictionaries, the settings and the databases whether something needed is
 * empty. Two cached answers spare the databases: the first says whether a required one is empty,
 * and the second, about JMdict alone, is asked for only when the first says yes.
 * missingDictionaries empties both and walks the table itself.
 */
#include "velto_app/setup/dictionary_state.h"

#include <array>
#include <atomic>

#include "velto_app/app/app_state.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/settings/settings_manager.h"

namespace {

struct RequiredDictionary {
    const char* settingsName;
    const char* textKey;
    bool (*isEmpty)();
    bool alwaysRequired;
};

const std::array<RequiredDictionary, 4> kRequiredDictionaries{{
    {"JMDICT", "setup.dict.jmdict", &DictManagement::isJmDictEmpty, true},
    {"KANJIDICT", "setup.dict.kanjidic", &DictManagement::isKanjiEmpty, false},
    {"KANJI_VG", "setup.dict.kanjivg", &DictManagement::isKanjiVGEmpty, false},
    {"UNIDIC", "setup.dict.unidic", &DictManagement::isUniDicEmpty, false},
}};

// Each cache: 0 unknown, 1 false, 2 true. A reset from the job thread during a refill only
// costs one more question of the databases.
std::atomic<int> g_corpusEmptyCache{0};
std::atomic<int> g_nothingInstalledCache{0};

bool dictionaryRequired(const RequiredDictionary& row) {
    return row.alwaysRequired || Settings::SettingsManager::get().getDictionarySettings(row.settingsName).enabled;
}

// The order matters: a dictionary that is switched off does not count, and its database is not
// even asked.
bool missing(const RequiredDictionary& row) { return dictionaryRequired(row) && row.isEmpty(); }

bool someRequiredMissing() {
    for (const auto& row : kRequiredDictionaries)
        if (missing(row)) return true;
    return false;
}

} // namespace

bool someRequiredDictionaryMissing() {
    if (g_corpusEmptyCache.load() == 0) g_corpusEmptyCache = someRequiredMissing() ? 2 : 1;
    return g_corpusEmptyCache.load() == 2;
}

int dictionaryState() {
    if (!someRequiredDictionaryMissing()) return 0;
    // With JMdict filled and an enabled KANJIDIC empty, the caches hold 2 and 1 and the result is
    // 1; with JMdict empty both hold 2 and so does the result.
    if (g_nothingInstalledCache.load() == 0) g_nothingInstalledCache = DictManagement::isJmDictEmpty() ? 2 : 1;
    return g_nothingInstalledCache.load() == 2 ? 2 : 1;
}

void invalidateCorpusStateCache() {
    g_corpusEmptyCache = 0;
    g_nothingInstalledCache = 0;
}

std::vector<std::string> missingDictionaries() {
    invalidateCorpusStateCache();
    std::vector<std::string> keys;
    for (const auto& row : kRequiredDictionaries)
        if (missing(row)) keys.push_back(row.textKey);
    return keys;
}

std::string installWayKey(const std::string& key) { return veltoTrayShown.load() ? key : key + ".menu_window"; }
