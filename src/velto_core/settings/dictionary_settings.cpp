/*
 * Maps each dictionary's settings to keys in the SettingsManager store and supplies built-in
 * values where the store has none. Source URLs come from the stored list or else from defaultUrls,
 * which builds them on dictionarySourcesDir, which in turn may fall back to a folder under
 * depsDir. The setters change the store and do not call save.
 */
#include "velto_core/settings/dictionary_settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "velto_core/search/corpus_schema.h"
#include "velto_core/settings/settings_manager.h"

namespace Settings {

namespace fs = std::filesystem;

namespace {

// SettingsManager splits keys at dots, so each dot opens a nested level: a name containing one
// would be stored a level deeper.
std::string key(const std::string& name, const char* field) { return "dictionaries." + name + "." + field; }

std::vector<std::string> defaultUrls(const std::string& name) {
    namespace S = Search::Schema;
    const std::string src = dictionarySourcesDir();
    auto local = [&](const std::string& rel) { return fileUrl((fs::path(src) / rel).string()); };
    if (name == S::kJlpt) {
        std::vector<std::string> urls;
        for (int level = 1; level <= 5; ++level) urls.push_back(local("jlpt/n" + std::to_string(level) + ".csv"));
        return urls;
    }
    if (name == S::kJmdict)
        return {fileUrl("/usr/share/edict/edict.utf8"), local("jmdict-2016-common/jmdict_eng_common.json.tgz")};
    if (name == S::kTatoeba) return {local("tatoeba/eng-jpn.tsv")};
    if (name == S::kKanjidic)
        return {fileUrl("/usr/share/edict/kanjidic2.xml.gz"), local("kanjium/lookalikes.txt"), local("kanjium/synonyms.txt"),
                local("kanjium/antonyms.txt")};
    if (name == S::kKanjiVg) return {local("kanjivg/kvg_base.tar.xz")};
    if (name == S::kSynonyms) return {local("sudachi-synonyms-dictionary.json")};
    if (name == S::kUnidic) {
        std::vector<std::string> csv;
        std::error_code ec;
        // With the error_code overload a missing folder gives an empty iteration instead of an
        // exception, and the list then holds just accents.txt.
        for (const auto& e : fs::directory_iterator("/usr/share/mecab/dic/ipadic", ec))
            if (e.path().extension() == ".csv") csv.push_back(fileUrl(e.path().string()));
        // Directory order is unspecified, so the CSV files are sorted for a repeatable list. The
        // accents file is added afterwards to stay last.
        std::sort(csv.begin(), csv.end());
        csv.push_back(local("kanjium/accents.txt"));
        return csv;
    }
    // A name without built-in sources gets an empty list, not an error.
    return {};
}

} // namespace

std::string depsDir() {
    // A variable set to an empty string counts as unset. With neither it nor HOME set, the result
    // is /root/.cache/veltoscope-deps.
    if (const char* deps = std::getenv("VELTO_DEPS_DIR"); deps && *deps) return deps;
    const char* home = std::getenv("HOME");
    return (fs::path(home ? home : "/root") / ".cache" / "veltoscope-deps").string();
}

// The environment variable wins over the setting, and the setting over the default folder.
std::string dictionarySourcesDir() {
    if (const char* env = std::getenv("VELTO_DICT_SOURCES"); env && *env) return env;
    std::string configured = SettingsManager::get().getString("dictionaries.sources_dir", "");
    if (!configured.empty()) return configured;
    return (fs::path(depsDir()) / "sources").string();
}

std::string fileUrl(const std::string& path) { return "file://" + fs::absolute(path).lexically_normal().string(); }

std::vector<std::string> getDictionaryNames() { return Search::Schema::dictionaryNames(); }

// A missing value, or one getBool does not recognise, counts as enabled.
bool isDictionaryEnabled(const std::string& name) { return SettingsManager::get().getBool(key(name, "enabled"), true); }

std::vector<std::string> getDictionaryUrls(const std::string& name) {
    std::string configured = SettingsManager::get().getString(key(name, "urls"), "");
    // An empty value means the defaults. A value of spaces alone is not empty, so it yields no
    // URLs at all.
    if (configured.empty()) return defaultUrls(name);
    std::vector<std::string> urls;
    std::istringstream in(configured);
    for (std::string url; in >> url;) urls.push_back(url);
    return urls;
}

std::int64_t getDictionaryLastUpdate(const std::string& name) {
    std::string text = SettingsManager::get().getString(key(name, "last_update"), "0");
    try {
        // stoll throws when the text does not start with a number or the number does not fit, and
        // both cases then read as never updated. Text after the digits is ignored: "12x" gives 12.
        return std::stoll(text);
    } catch (const std::exception&) {
        return 0;
    }
}

void setDictionaryEnabled(const std::string& name, bool enabled) { SettingsManager::get().setBool(key(name, "enabled"), enabled); }

void setDictionaryLastUpdate(const std::string& name, std::int64_t when) {
    SettingsManager::get().setString(key(name, "last_update"), std::to_string(when));
}

std::string getRomanizationMode() { return SettingsManager::get().getString("romanization.mode", "hepburn"); }

// The values are read through the free functions, so they come from the SettingsManager::get()
// instance rather than from this object.
DictionarySettings SettingsManager::getDictionarySettings(const std::string& name) const {
    return {name, isDictionaryEnabled(name), getDictionaryUrls(name), getDictionaryLastUpdate(name)};
}

} // namespace Settings
