/*
 * Reads a jmdict-simplified file item by item for two uses: collecting the writings of its words,
 * and storing its antonyms for entries already imported. For the antonyms, the entries are first
 * indexed by writing and by reading, then each word of the file that has antonyms is matched to
 * one entry and its antonyms are inserted under that entry's id. Words without a matching entry
 * are passed over.
 */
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
#include "velto_core/importers/edict_importer.h"
#include "velto_core/importers/json_source.h"
#include "velto_core/metrics/metrics.h"

namespace Import {

// Copies the needed strings out of each item, since eachItem drops the item once the callback
// returns. Words with no usable kanji writing are left out, while a word without readings stays
// with an empty "kana" list.
nlohmann::json readJmdictWritings(const std::string& path) {
    VELTO_TIMED_SCOPE();
    nlohmann::json words = nlohmann::json::array();
    JsonSource::eachItem(path, "words", [&](const nlohmann::json& w) {
        if (!w.is_object()) return;
        nlohmann::json kanji = nlohmann::json::array();
        for (const auto& k : w.value("kanji", nlohmann::json::array()))
            if (k.is_object() && k.contains("text") && k["text"].is_string())
                kanji.push_back({{"text", k["text"]}, {"common", k.value("common", false)}});
        if (kanji.empty()) return;
        nlohmann::json kana = nlohmann::json::array();
        for (const auto& r : w.value("kana", nlohmann::json::array()))
            if (r.is_object() && r.contains("text") && r["text"].is_string()) kana.push_back({{"text", r["text"]}});
        words.push_back({{"kanji", std::move(kanji)}, {"kana", std::move(kana)}});
    });
    return nlohmann::json{{"words", std::move(words)}};
}

// The maps hold indexes into `entries`, and findEntry returns pointers into it, so the vector must
// not change while this runs.
long long attachAntonyms(SQLite::Database& db, const std::vector<EdictEntry>& entries, const std::string& path) {
    VELTO_TIMED_SCOPE();
    // writing or reading -> entries that have it
    std::unordered_map<std::string, std::vector<size_t>> byKanji, byReading;
    for (size_t i = 0; i < entries.size(); ++i) {
        for (const auto& k : entries[i].kanji) byKanji[k].push_back(i);
        for (const auto& r : entries[i].readings) byReading[r].push_back(i);
    }
    // Finds the entry for a writing and reading. With a writing, an entry that also has the
    // reading wins, else the first entry with that writing; an unknown writing gives nullptr
    // without trying the reading.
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
        // Several entries can share a reading, so a word without kanji prefers an entry that has
        // none either.
        for (size_t i : it->second)
            if (entries[i].kanji.empty()) return &entries[i];
        return &entries[it->second.front()];
    };

    SQLite::Statement ins(db, "INSERT OR IGNORE INTO JmAntonym(id, seq, text, reading) VALUES(?, ?, ?, ?)");
    // Counts per entry id, not per word of the file: two words that match the same entry, with 2
    // and 1 antonyms, get seq 0, 1 and then 2.
    std::map<std::uint32_t, int> seqOf;
    long long count = 0;
    JsonSource::eachItem(path, "words", [&](const nlohmann::json& w) {
        if (!w.is_object()) return;
        std::vector<std::pair<std::string, std::string>> antonyms;
        // A sense that is not an object makes value() throw a JSON exception, which eachItem turns
        // into std::runtime_error naming the file.
        for (const auto& sense : w.value("sense", nlohmann::json::array())) {
            for (const auto& a : sense.value("antonym", nlohmann::json::array())) {
                if (!a.is_array() || a.empty() || !a[0].is_string()) continue;
                // The second element may be something other than a string; the reading is then
                // stored empty.
                std::string reading = a.size() > 1 && a[1].is_string() ? a[1].get<std::string>() : std::string();
                antonyms.emplace_back(a[0].get<std::string>(), reading);
            }
        }
        if (antonyms.empty()) return;
        std::string kanji, reading;
        auto ks = w.value("kanji", nlohmann::json::array());
        auto rs = w.value("kana", nlohmann::json::array());
        // Just the first writing and first reading identify the word; its other forms are not
        // tried.
        if (!ks.empty()) kanji = ks[0].value("text", "");
        if (!rs.empty()) reading = rs[0].value("text", "");
        const EdictEntry* e = findEntry(kanji, reading);
        if (!e) return;
        for (const auto& [text, r] : antonyms) {
            ins.bind(1, static_cast<int64_t>(e->id));
            ins.bind(2, seqOf[e->id]++);
            ins.bind(3, text);
            ins.bind(4, r);
            ins.exec();
            ins.reset();
            ++count;
        }
    });
    BT_INFO("Import: {} antonyms from {}\n", count, path);
    return count;
}

} // namespace Import
