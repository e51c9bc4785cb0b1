#include <stdexcept>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include "brisktrace/brisktrace.h"
#include "velto_core/importers/text_util.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/corpus_schema.h"

namespace Import {

long long importSynonyms(SQLite::Database& db, const std::string& jsonPath) {
    VELTO_TIMED_SCOPE();
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(Text::readTextFile(jsonPath));
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(jsonPath + " is cut off or damaged: " + e.what());
    }
    if (!doc.is_array()) throw std::runtime_error(jsonPath + " is not a synonym group list");
    Search::Schema::recreate(db, Search::Schema::kSynonyms);
    SQLite::Statement ins(db, "INSERT OR IGNORE INTO Synonym(groupId, vocab, seq, word, variant) VALUES(?, ?, ?, ?, ?)");
    long long groups = 0;
    for (const auto& group : doc) {
        if (!group.is_object() || !group.contains("items")) continue;
        std::string idText = group.value("id", "");
        long long groupId = 0;
        try {
            groupId = std::stoll(idText);
        } catch (const std::exception&) {
            continue;
        }
        int seq = 0;
        for (const auto& item : group["items"]) {
            std::string word = item.value("midashi", "");
            if (word.empty()) continue;
            // Spelling variants and abbreviations stand behind the group's headwords.
            bool variant = item.value("hyoukiYure", "代表表記") != "代表表記" || item.value("ryakusyou", "代表語形") != "代表語形";
            ins.bind(1, static_cast<int64_t>(groupId));
            ins.bind(2, item.value("vocabularyNumber", 0));
            ins.bind(3, seq++);
            ins.bind(4, word);
            ins.bind(5, variant ? 1 : 0);
            ins.exec();
            ins.reset();
        }
        ++groups;
    }
    if (groups == 0) throw std::runtime_error(jsonPath + " holds no synonym groups");
    Search::Schema::createIndexes(db, Search::Schema::kSynonyms);
    BT_INFO("Import: {} synonym groups from {}\n", groups, jsonPath);
    return groups;
}

} // namespace Import
