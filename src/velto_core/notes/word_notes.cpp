/*
 * Adds, removes and reads entry ids in the numbered lists of the user database. Each call opens
 * its own connection, runs one statement and closes it again, so nothing is kept between calls. A
 * database error is logged and answered with false, or with the ids read so far. The overloads
 * without a path pass an empty one, which openUserDatabase() turns into the configured file.
 */
#include "velto_core/notes/word_notes.h"

#include <chrono>

#include <SQLiteCpp/SQLiteCpp.h>

#include "brisktrace/brisktrace.h"
#include "velto_core/notes/user_database.h"

namespace Notes {

bool notesAddWord(const std::string& databasePath, std::uint32_t entryId, int list) {
    try {
        auto db = openUserDatabase(databasePath);
        // An entry already in the list is skipped without an error: exec() then reports 0 changed
        // rows, and the earlier added time stays.
        SQLite::Statement q(*db, "INSERT OR IGNORE INTO word_notes (list, entry_id, added) VALUES (?1, ?2, ?3)");
        q.bind(1, list);
        // A signed 64-bit value holds the whole unsigned 32-bit range; the list query casts it
        // back.
        q.bind(2, static_cast<std::int64_t>(entryId));
        q.bind(3, static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count()));
        return q.exec() > 0;
    } catch (const std::exception& e) {
        BT_WARN("Notes: entry {} not added to list {}: {}\n", entryId, list, e.what());
        return false;
    }
}

bool notesRmWord(const std::string& databasePath, std::uint32_t entryId, int list) {
    try {
        auto db = openUserDatabase(databasePath);
        SQLite::Statement q(*db, "DELETE FROM word_notes WHERE list = ?1 AND entry_id = ?2");
        q.bind(1, list);
        q.bind(2, static_cast<std::int64_t>(entryId));
        // Deleting a missing entry is no error to SQLite; the 0 changed rows make the answer
        // false.
        return q.exec() > 0;
    } catch (const std::exception& e) {
        BT_WARN("Notes: entry {} not removed from list {}: {}\n", entryId, list, e.what());
        return false;
    }
}

std::vector<std::uint32_t> notesGetUserWordNotesList(const std::string& databasePath, int list) {
    std::vector<std::uint32_t> ids;
    try {
        auto db = openUserDatabase(databasePath);
        // The added time has a grain of one second, so rowid settles the order of entries added
        // within the same second.
        SQLite::Statement q(*db, "SELECT entry_id FROM word_notes WHERE list = ?1 ORDER BY added, rowid");
        q.bind(1, list);
        while (q.executeStep()) ids.push_back(static_cast<std::uint32_t>(q.getColumn(0).getInt64()));
    } catch (const std::exception& e) {
        BT_WARN("Notes: list {} not read: {}\n", list, e.what());
    }
    return ids;
}

bool notesAddWord(std::uint32_t entryId, int list) { return notesAddWord(std::string(), entryId, list); }
bool notesRmWord(std::uint32_t entryId, int list) { return notesRmWord(std::string(), entryId, list); }
std::vector<std::uint32_t> notesGetUserWordNotesList(int list) { return notesGetUserWordNotesList(std::string(), list); }

} // namespace Notes
