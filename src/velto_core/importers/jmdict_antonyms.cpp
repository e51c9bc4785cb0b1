#include "velto_core/importers/jmdict_antonyms.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include "brisktrace/brisktrace.h"
#include "velto_core/importers/archive.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/metrics/metrics.h"

namespace Import {

namespace {

std::string jsonText(const std::string& path) {
    if (Archive::holdsTar(path)) {
        std::string json;
        Archive::eachTarFile(path, [&](const std::string& name, const std::string& content) {
            if (json.empty() && name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) json = content;
        });
        if (json.empty()) throw std::runtime_error(path + " holds no JSON file");
        return json;
    }
    return Archive::readDecompressed(path);
}

} // namespace

nlohmann::json readJmdictJson(const std::string& path) {
    VELTO_TIMED_SCOPE();
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(jsonText(path));
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(path + " is damaged: " + e.what());
    }
    if (!doc.is_object() || !doc.contains("words") || !doc["words"].is_array())
        throw std::runtime_error(path + " is not a JMdict JSON file (no word list)");
    return doc;
}

long long attachAntonyms(SQLite::Database& db, const std::vector<EdictEntry>& entries, const nlohmann::json& doc,
                         const std::string& path) {
    VELTO_TIMED_SCOPE();

    // writing or reading -> entries that have it
    std::unordered_map<std::string, std::vector<size_t>> byKanji, byReading;
    for (size_t i = 0; i < entries.size(); ++i) {
        for (const auto& k : entries[i].kanji) byKanji[k].push_back(i);
        for (const auto& r : entries[i].readings) byReading[r].push_back(i);
    }
    auto findEntry = [&](const std::string& kanji, const std::string& reading) -> const EdictEntry* {
        if (!kanji.empty()) {
            auto it = byKanji.find(kanji);
            if (it == byKanji.end()) return nullptr;
            for (size_t i : it->second) {
                const auto& rs = entries[i].readings;
                if (std::find(rs.begin(), rs.end(), reading) != rs.end()) return &entries[i];
            }
            return &entries[it->second.front()];
        }
        auto it = byReading.find(reading);
        if (it == byReading.end()) return nullptr;
        for (size_t i : it->second)
            if (entries[i].kanji.empty()) return &entries[i];
        return &entries[it->second.front()];
    };

    SQLite::Statement ins(db, "INSERT OR IGNORE INTO JmAntonym(id, seq, text, reading) VALUES(?, ?, ?, ?)");
    std::map<std::uint32_t, int> seqOf;
    long long count = 0;
    for (const auto& w : doc["words"]) {
        std::vector<std::pair<std::string, std::string>> antonyms;
        for (const auto& sense : w.value("sense", nlohmann::json::array())) {
            for (const auto& a : sense.value("antonym", nlohmann::json::array())) {
                if (!a.is_array() || a.empty() || !a[0].is_string()) continue;
                std::string reading = a.size() > 1 && a[1].is_string() ? a[1].get<std::string>() : std::string();
                antonyms.emplace_back(a[0].get<std::string>(), reading);
            }
        }
        if (antonyms.empty()) continue;
        std::string kanji, reading;
        auto ks = w.value("kanji", nlohmann::json::array());
        auto rs = w.value("kana", nlohmann::json::array());
        if (!ks.empty()) kanji = ks[0].value("text", "");
        if (!rs.empty()) reading = rs[0].value("text", "");
        const EdictEntry* e = findEntry(kanji, reading);
        if (!e) continue;
        for (const auto& [text, r] : antonyms) {
            ins.bind(1, static_cast<int64_t>(e->id));
            ins.bind(2, seqOf[e->id]++);
            ins.bind(3, text);
            ins.bind(4, r);
            ins.exec();
            ins.reset();
            ++count;
        }
    }
    BT_INFO("Import: {} antonyms from {}\n", count, path);
    return count;
}

} // namespace Import
