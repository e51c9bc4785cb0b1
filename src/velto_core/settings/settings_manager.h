#pragma once
// The settings store over "config.yml". A dotted key ("ocr.paddleocr.max_side") is a path
// of nested YAML maps. Getters never fail: an absent or unreadable value gives the caller's
// default. Setters change memory only; save() writes a temporary file and renames it over
// the settings file, so the file on disk is always either the old or the new whole file.
// A save that would write what the file already holds writes nothing; a real change rewrites
// the whole file (yaml-cpp keeps no comments).
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "velto_core/settings/dictionary_settings.h"

namespace Settings {

class SettingsManager {
public:
    static SettingsManager& get();

    // Reads the file. A missing file starts empty (true). A file that does not parse is moved
    // aside as "<file>.bad-YYYYMMDD-HHMMSS", an error is logged and the store starts empty
    // (false): the user's file is never overwritten.
    bool load(const std::string& path);
    // What the last load() found wrong with the file, as logged; empty when it was read.
    std::string loadProblem() const;
    const std::string& path() const { return m_path; }
    // Replaces the store with the file's settings and makes it the file that saves go to.
    // Unlike load() it never moves a file aside: a file that does not parse (or is missing,
    // unless createIfMissing) leaves the store as it was and gives false.
    bool reloadFromFile(const std::string& path, bool createIfMissing);

    std::string getString(const std::string& key, const std::string& def) const;
    bool getBool(const std::string& key, bool def) const;
    int getInt(const std::string& key, int def) const;
    float getFloat(const std::string& key, float def) const;
    // An integer setting kept within lo..hi: a value outside is logged (once per key and
    // value) and the nearest end of the range is used.
    int getIntInRange(const std::string& key, int def, int lo, int hi) const;
    bool has(const std::string& key) const;

    void setString(const std::string& key, const std::string& value);
    void setBool(const std::string& key, bool value);
    void setInt(const std::string& key, int value);
    void setFloat(const std::string& key, float value);
    void remove(const std::string& key);

    // False when the file could not be written; errno then says why (a full disk among them).
    bool save();

    // The folder for small per-user files of the GUI, such as "imgui.ini".
    std::string getAppDir() const;

    std::string getUiTheme() const { return getString("ui.theme", "light"); }
    void setUiTheme(const std::string& name) { setString("ui.theme", name); }
    bool isDictionaryLicenceAccepted() const { return getBool("dictionaries.licence_accepted", false); }
    void setDictionaryLicenceAccepted(bool accepted) { setBool("dictionaries.licence_accepted", accepted); }

    // One dictionary's switch, source addresses and last update.
    DictionarySettings getDictionarySettings(const std::string& name) const;

    // The whole store as YAML text (for the console tool's --config and for tests).
    std::string dump() const;

private:
    SettingsManager() = default;
    YAML::Node find(const std::string& key) const;
    void assign(const std::string& key, const std::string& value);

    // A key set to a value, or removed (no value), since the file was read or last saved.
    struct Change {
        std::vector<std::string> parts;
        std::optional<std::string> value;
    };

    mutable std::mutex m_mtx;
    std::mutex m_saveMtx;
    std::string m_path;
    std::string m_loadProblem;
    YAML::Node m_root{YAML::NodeType::Map};
    std::vector<Change> m_changes;
    mutable std::vector<std::string> m_clampLogged;
};

std::vector<std::string> splitKey(const std::string& key);

} // namespace Settings
