/*
 * Keeps study items and the list of deck names in an SQLite database. The constructor brings the
 * tables to the current layout; after that, each operation holds one mutex for its whole run, and
 * writes go through a transaction that rolls back if an exception leaves it uncommitted. Items
 * travel between rows and StudyItem by position, so the column list, textsOf and the parameter
 * numbers in store must agree. Items read back with unnamed fields borrow the names from other
 * items of their note type.
 */
#include "velto_core/anki/anki_record.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <set>
#include <utility>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace AnkiBridge {

namespace {

// Columns are named one by one because their physical order differs: the field columns are added
// to the table after stored_at. readRow relies on this sequence.
constexpr const char* kColumns =
    "local_id, anki_id, surface, reading, meaning, example_ja, example_en, notes, tags, jlpt, deck, model,"
    " surface_field, reading_field, meaning_field, example_ja_field, example_en_field";

// The columns that name the note field of each text, in the order of StudyItem's texts.
constexpr const char* kFieldColumns[] = {"surface_field", "reading_field", "meaning_field", "example_ja_field",
                                         "example_en_field"};

// The item's texts in the order of kColumns after the two ids.
template <class Item> auto textsOf(Item& it) {
    // Works for const and mutable items alike, so store and readRow share one order. Element i is
    // result column i + 2 in readRow and parameter i + 2 in store; a new text therefore also
    // shifts the numbers of stored_at and local_id there.
    return std::array{&it.surface,   &it.reading,      &it.meaning,      &it.exampleJa,    &it.exampleEn,
                      &it.notes,     &it.tags,         &it.jlpt,         &it.deck,         &it.model,
                      &it.surfaceField, &it.readingField, &it.meaningField, &it.exampleJaField, &it.exampleEnField};
}

// The texts whose field each name column gives.
template <class Item> auto namedTextsOf(Item& it) {
    return std::array{std::pair{&it.surface, &it.surfaceField}, std::pair{&it.reading, &it.readingField},
                      std::pair{&it.meaning, &it.meaningField}, std::pair{&it.exampleJa, &it.exampleJaField},
                      std::pair{&it.exampleEn, &it.exampleEnField}};
}

// A deck filter that takes the deck itself and its subdecks ("D::...") without LIKE patterns,
// so no character of a deck name is special.
constexpr const char* kDeckFilter = "(deck = ?1 OR substr(deck, 1, length(?1) + 2) = ?1 || '::')";

// Expects a statement that selects kColumns and already stands on a row.
StudyItem readRow(SQLite::Statement& q) {
    StudyItem it;
    it.localId = q.getColumn(0).getInt64();
    it.ankiId = q.getColumn(1).getInt64();
    int column = 2;
    for (std::string* text : textsOf(it)) *text = q.getColumn(column++).getString();
    return it;
}

} // namespace

// The last argument is the time in milliseconds to wait for a lock held by another connection.
// Opening fails with an exception.
Record::Record(const std::string& path)
    : m_db(std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 3000)) {
    m_db->exec("PRAGMA journal_mode=WAL");
    // The items table is created without the field columns, so a new database gets them from the
    // same step below as an older one.
    m_db->exec(
        "CREATE TABLE IF NOT EXISTS items(local_id INTEGER PRIMARY KEY, anki_id INTEGER NOT NULL DEFAULT 0,"
        " surface TEXT NOT NULL DEFAULT '', reading TEXT NOT NULL DEFAULT '', meaning TEXT NOT NULL DEFAULT '',"
        " example_ja TEXT NOT NULL DEFAULT '', example_en TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '',"
        " tags TEXT NOT NULL DEFAULT '', jlpt TEXT NOT NULL DEFAULT '', deck TEXT NOT NULL DEFAULT '',"
        " model TEXT NOT NULL DEFAULT '', stored_at INTEGER NOT NULL DEFAULT 0);"
        "CREATE INDEX IF NOT EXISTS items_anki ON items(anki_id);"
        "CREATE INDEX IF NOT EXISTS items_surface ON items(surface);"
        "CREATE INDEX IF NOT EXISTS items_deck ON items(deck);"
        "CREATE TABLE IF NOT EXISTS deck_names(position INTEGER PRIMARY KEY, name TEXT NOT NULL);");
    // The field names came later: a database without them gains their columns, empty for the
    // items it holds.
    std::set<std::string> present;
    SQLite::Statement columns(*m_db, "PRAGMA table_info(items)");
    while (columns.executeStep()) present.insert(columns.getColumn(1).getString());
    // One transaction for all the additions, so a failure part way leaves no half-extended table.
    SQLite::Transaction tx(*m_db);
    for (const char* column : kFieldColumns)
        if (!present.count(column))
            m_db->exec(std::string("ALTER TABLE items ADD COLUMN ") + column + " TEXT NOT NULL DEFAULT ''");
    m_db->exec("CREATE INDEX IF NOT EXISTS items_model ON items(model)");
    tx.commit();
}

Record::~Record() = default;

// Storing note 42 twice updates one row: the second call keeps the local_id and overwrites every
// text, even with an empty one. Returns the local_id in both cases.
std::int64_t Record::store(const StudyItem& item) {
    std::lock_guard lock(m_mtx);
    SQLite::Transaction tx(*m_db);
    std::int64_t id = 0;
    // Items without a positive Anki id are not looked up, so each call inserts a new row for them.
    if (item.ankiId > 0) {
        SQLite::Statement find(*m_db, "SELECT local_id FROM items WHERE anki_id = ? LIMIT 1");
        find.bind(1, item.ankiId);
        if (find.executeStep()) id = find.getColumn(0).getInt64();
    }
    const char* sql = id > 0
        ? "UPDATE items SET anki_id=?1, surface=?2, reading=?3, meaning=?4, example_ja=?5, example_en=?6, notes=?7,"
          " tags=?8, jlpt=?9, deck=?10, model=?11, surface_field=?12, reading_field=?13, meaning_field=?14,"
          " example_ja_field=?15, example_en_field=?16, stored_at=?17 WHERE local_id=?18"
        : "INSERT INTO items(anki_id, surface, reading, meaning, example_ja, example_en, notes, tags, jlpt, deck, model,"
          " surface_field, reading_field, meaning_field, example_ja_field, example_en_field, stored_at)"
          " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";
    SQLite::Statement q(*m_db, sql);
    q.bind(1, item.ankiId);
    int at = 2;
    for (const std::string* text : textsOf(item)) q.bind(at++, *text);
    q.bind(17, static_cast<std::int64_t>(std::time(nullptr)));
    // Only the UPDATE has an 18th parameter; binding it on the INSERT would be an error.
    if (id > 0) q.bind(18, id);
    q.exec();
    // local_id is the table's INTEGER PRIMARY KEY and thus its rowid, so the last inserted rowid
    // is the new item's id.
    if (id == 0) id = m_db->getLastInsertRowid();
    tx.commit();
    return id;
}

int Record::count(const std::optional<std::string>& deck) {
    std::lock_guard lock(m_mtx);
    SQLite::Statement q(*m_db, deck ? std::string("SELECT count(*) FROM items WHERE ") + kDeckFilter
                                    : std::string("SELECT count(*) FROM items"));
    // The filter uses ?1 three times but needs one binding. For "JP" it takes "JP" and "JP::N3",
    // whose first four characters are "JP::", but not "JPX".
    if (deck) q.bind(1, *deck);
    q.executeStep();
    return q.getColumn(0).getInt();
}

std::optional<StudyItem> Record::item(std::int64_t localId) {
    std::lock_guard lock(m_mtx);
    SQLite::Statement q(*m_db, std::string("SELECT ") + kColumns + " FROM items WHERE local_id = ?");
    q.bind(1, localId);
    if (!q.executeStep()) return std::nullopt;
    StudyItem it = readRow(q);
    nameFieldsFromItsNoteType(it);
    return it;
}

// With seed 0 the ids 1, 2, 3 give the sort values 2654435761, 1013904231 and 3668339992, hence
// the order 2, 1, 3. Seed 2000000000 shifts them past the modulus and gives 1, 3, 2. The same seed
// over the same rows repeats the order.
std::vector<StudyItem> Record::session(std::int32_t seed, std::int32_t limit, const std::optional<std::string>& deck) {
    std::lock_guard lock(m_mtx);
    // A fixed shuffle for each seed: the row ids scrambled by a multiplier, the seed as offset.
    std::string sql = std::string("SELECT ") + kColumns + " FROM items" + (deck ? std::string(" WHERE ") + kDeckFilter : "") +
                      " ORDER BY ((local_id * 2654435761 + ?2) % 4294967291), local_id";
    // A limit of zero or below leaves the clause out and returns every matching item.
    if (limit > 0) sql += " LIMIT ?3";
    SQLite::Statement q(*m_db, sql);
    if (deck) q.bind(1, *deck);
    // Going through the unsigned type turns seed -1 into 4294967295. The sum stays non-negative,
    // and so does SQLite's remainder, which takes the sign of its left operand.
    q.bind(2, static_cast<std::int64_t>(static_cast<std::uint32_t>(seed)));
    if (limit > 0) q.bind(3, limit);
    std::vector<StudyItem> out;
    while (q.executeStep()) out.push_back(readRow(q));
    for (auto& it : out) nameFieldsFromItsNoteType(it);
    return out;
}

bool Record::hasSurface(const std::string& surface) {
    std::lock_guard lock(m_mtx);
    SQLite::Statement q(*m_db, "SELECT 1 FROM items WHERE surface = ? LIMIT 1");
    q.bind(1, surface);
    return q.executeStep();
}

// Fills gaps in the given item only and writes nothing to the database. It takes no lock itself:
// item and session call it with m_mtx held.
void Record::nameFieldsFromItsNoteType(StudyItem& item) {
    // The pairs point into item, so unnamed() sees each name as soon as the loop below fills it
    // in.
    const auto named = namedTextsOf(item);
    const auto unnamed = [&] {
        return std::any_of(named.begin(), named.end(), [](const auto& p) { return !p.first->empty() && p.second->empty(); });
    };
    if (item.model.empty() || !unnamed()) return;
    // A note type's fields are the same for all its notes: the latest items of the type that
    // name them lend their names.
    SQLite::Statement q(*m_db,
                        "SELECT surface_field, reading_field, meaning_field, example_ja_field, example_en_field FROM items"
                        " WHERE model = ? AND local_id <> ? AND (surface_field <> '' OR reading_field <> '' OR"
                        " meaning_field <> '' OR example_ja_field <> '' OR example_en_field <> '')"
                        " ORDER BY stored_at DESC, local_id DESC LIMIT 50");
    q.bind(1, item.model);
    q.bind(2, item.localId);
    // Rows come newest first and only fill what is still empty, so the newest name wins. If the
    // first row names just the meaning, the next may still supply the reading. The loop ends once
    // no text lacks a name or the rows run out.
    while (unnamed() && q.executeStep())
        for (int i = 0; i < static_cast<int>(named.size()); ++i) {
            const auto& [text, name] = named[static_cast<size_t>(i)];
            if (!text->empty() && name->empty()) *name = q.getColumn(i).getString();
        }
}

// Replaces the whole list; an empty one clears it. Deletion and inserts share a transaction, so a
// failure keeps the previous names.
void Record::setDeckNames(const std::vector<std::string>& names) {
    std::lock_guard lock(m_mtx);
    SQLite::Transaction tx(*m_db);
    m_db->exec("DELETE FROM deck_names");
    SQLite::Statement q(*m_db, "INSERT INTO deck_names(position, name) VALUES(?, ?)");
    for (size_t i = 0; i < names.size(); ++i) {
        q.bind(1, static_cast<std::int64_t>(i));
        q.bind(2, names[i]);
        q.exec();
        // A statement that has run must be reset before it can take new values for the next name.
        q.reset();
    }
    tx.commit();
}

std::vector<std::string> Record::deckNames() {
    std::lock_guard lock(m_mtx);
    SQLite::Statement q(*m_db, "SELECT name FROM deck_names ORDER BY position");
    std::vector<std::string> out;
    while (q.executeStep()) out.push_back(q.getColumn(0).getString());
    return out;
}

} // namespace AnkiBridge
