/*
 * Loads a JSON file of synonym groups into the Synonym table, one row per usable word.
 * JsonSource::eachItem hands over the groups one at a time, and the callback checks the shape of
 * each before binding its words to a shared insert statement. Groups or words of the wrong shape
 * are skipped without an error; only a file that yields no group at all fails.
 */
#include <stdexcept>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include "brisktrace/brisktrace.h"
#include "velto_core/importers/json_source.h"
#include "velto_core/importers/text_util.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/corpus_schema.h"

namespace Import {

long long importSynonyms(SQLite::Database& db, const std::string& jsonPath) {
    VELTO_TIMED_SCOPE();
    Search::Schema::recreate(db, Search::Schema::kSynonyms);
    SQLite::Statement ins(db, "INSERT OR IGNORE INTO Synonym(groupId, vocab, seq, word, variant) VALUES(?, ?, ?, ?, ?)");
    long long groups = 0;
    JsonSource::eachItem(jsonPath, "", [&](const nlohmann::json& group) {
        if (!group.is_object() || !group.contains("items")) return;
        // A missing key and a value that is not a string both give the default, so the callers
        // below need no type checks.
        auto text = [](const nlohmann::json& j, const char* key, const std::string& def) {
            auto it = j.find(key);
            return it != j.end() && it->is_string() ? it->get<std::string>() : def;
        };
        std::string idText = text(group, "id", "");
        long long groupId = 0;
        try {
            // The id is expected as a string of digits. A missing or numeric id becomes "" above,
            // stoll throws on it, and the group is dropped.
            groupId = std::stoll(idText);
        } catch (const std::exception&) {
            return;
        }
        int seq = 0;
        const auto& items = group["items"];
        if (!items.is_array()) return;
        for (const auto& item : items) {
            if (!item.is_object()) continue;
            std::string word = text(item, "midashi", "");
            if (word.empty()) continue;
            // Spelling variants and abbreviations stand behind the group's headwords.
            bool variant = text(item, "hyoukiYure", "代表表記") != "代表表記" || text(item, "ryakusyou", "代表語形") != "代表語形";
            auto vocab = item.find("vocabularyNumber");
            ins.bind(1, static_cast<int64_t>(groupId));
            // A vocabulary number that is missing or not an integer is stored as 0.
            ins.bind(2, vocab != item.end() && vocab->is_number_integer() ? vocab->get<int>() : 0);
            // Skipped items take no number, so the sequence has no gaps.
            ins.bind(3, seq++);
            ins.bind(4, word);
            ins.bind(5, variant ? 1 : 0);
            ins.exec();
            ins.reset();
        }
        ++groups;
    });
    if (groups == 0) throw std::runtime_error(jsonPath + " holds no synonym groups");
    Search::Schema::createIndexes(db, Search::Schema::kSynonyms);
    BT_INFO("Import: {} synonym groups from {}\n", groups, jsonPath);
    return groups;
}

} // namespace Import
