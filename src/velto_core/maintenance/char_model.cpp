/*
 * Counts the main database's Japanese text into a character model file that lies beside that
 * database. buildCharacterModel gathers the texts through characterModelTexts, builds the model in
 * memory and saves it. A table that is absent or fails to read costs only its own texts, and the
 * build stops only when none are left or the save fails.
 */
#include "velto_core/maintenance/char_model.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "brisktrace/brisktrace.h"
#include "velto_core/maintenance/file_safety.h"
#include "velto_core/settings/paths.h"
#include "velto_core/text/char_ngram.h"
#include "velto_core/text/unicode_convert.h"

namespace DictManagement {

namespace {

// Each query reads one column of text; a table a switched-off dictionary never made is skipped.
void collect(SQLite::Database& db, const char* sql, std::vector<std::u32string>& texts) {
    try {
        // The table's name is taken as whatever follows the last space of the query, so each query
        // must end with its table: a WHERE clause or a trailing semicolon would make the lookup
        // miss and skip the table.
        if (!db.tableExists(std::string(sql).substr(std::string(sql).rfind(' ') + 1))) return;
        SQLite::Statement query(db, sql);
        while (query.executeStep()) {
            std::u32string text = UnicodeConvert::detail::utf8ToUtf32(query.getColumn(0).getString());
            if (!text.empty()) texts.push_back(std::move(text));
        }
    } catch (const std::exception& e) {
        // Texts read before the failure stay in the list.
        BT_WARN("Character model: {} skipped: {}\n", sql, e.what());
    }
}

} // namespace

std::string characterModelPath() { return characterModelPathFor(Settings::getMainDatabasePath()); }

std::string characterModelPathFor(const std::string& databasePath) {
    return (std::filesystem::path(databasePath).parent_path() / "ocr_char_model.bin").string();
}

std::vector<std::u32string> characterModelTexts(SQLite::Database& db) {
    std::vector<std::u32string> texts;
    collect(db, "SELECT example FROM TatoebaJPNExamples", texts);
    collect(db, "SELECT text FROM JmKanji", texts);
    collect(db, "SELECT text FROM JmReading", texts);
    return texts;
}

bool buildCharacterModel(SQLite::Database& db, const std::string& path, std::string* problem) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::u32string> texts = characterModelTexts(db);
    if (texts.empty()) {
        // Returns false without touching problem, which is how a caller tells an empty database
        // from a failed save.
        BT_INFO("Character model: the database holds no Japanese text; not built\n");
        return false;
    }
    const TextModel::CharNgram model = TextModel::CharNgram::build(texts);
    if (!model.save(path)) {
        // Read straight after the save, before building the message or logging can change errno.
        const int error = errno;
        const std::string why = isNoRoomError(error) ? noRoomMessage(path, error) : "cannot write " + path + ": " + std::strerror(error);
        BT_ERROR("Character model: {}\n", why);
        if (problem) *problem = why;
        return false;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    BT_INFO("Character model: {} texts counted into {} in {:.0f} ms\n", texts.size(), path, ms);
    return true;
}

} // namespace DictManagement
