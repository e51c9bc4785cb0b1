#pragma once
// The dictionaries the update knows, whether each is switched on, where its source files
// come from and when it was last updated. Stored in the settings file under
// "dictionaries.<NAME>." ("enabled", "urls" as addresses separated by spaces, "last_update").
#include <cstdint>
#include <string>
#include <vector>

namespace Settings {

struct DictionarySettings {
    std::string name;
    bool enabled = true;
    std::vector<std::string> urls;
    std::int64_t lastUpdate = 0; // Unix seconds, 0 for never
};

std::vector<std::string> getDictionaryNames();
bool isDictionaryEnabled(const std::string& name);
// The source addresses (http, https or file URLs); the defaults point at the files the setup
// script installs. An address may end in "#sha256=<hex>" to have the download checked.
std::vector<std::string> getDictionaryUrls(const std::string& name);
std::int64_t getDictionaryLastUpdate(const std::string& name);
// Changes memory only; the next save of any setting writes it.
void setDictionaryEnabled(const std::string& name, bool enabled);
void setDictionaryLastUpdate(const std::string& name, std::int64_t when);
// How kana are written in Latin letters ("hepburn" by default).
std::string getRomanizationMode();
// The folder where the setup script keeps what it installs (VELTO_DEPS_DIR or
// ~/.cache/veltoscope-deps).
std::string depsDir();
// The folder where the setup script lays out the local dictionary sources.
std::string dictionarySourcesDir();
// A file URL for a local path.
std::string fileUrl(const std::string& path);

} // namespace Settings
