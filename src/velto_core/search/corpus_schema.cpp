/*
 * Holds the SQL that makes, drops and indexes each dictionary's tables, and the bookkeeping rows
 * that record an import. The expected order is recreate, then the caller's inserts, then
 * createIndexes. No function here opens a transaction, so holding the steps together is up to the
 * caller. The table functions reject a dictionary name they do not know, while the bookkeeping
 * functions take the name as given. The same SQL also serves as the yardstick for existing files,
 * because corpus_tables.cpp runs recreate on empty in-memory databases to learn which tables and
 * columns to expect.
 */
#include "velto_core/search/corpus_schema.h"

#include <ctime>
#include <map>
#include <stdexcept>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace Search::Schema {

namespace {

struct Group {
    // The entries table must be created first, since entriesTable() returns the first one made. A
    // column added here makes tablesProblem() report every database built without it, and
    // DictSearch then leaves that dictionary unread until it is imported again.
    const char* tables;  // CREATE TABLE statements
    // Must name every table that the CREATE text makes: those statements have no IF NOT EXISTS, so
    // a table left out here would make the second import fail.
    const char* drops;   // DROP statements
    // Empty for a group whose lookups have only the primary keys to go by.
    const char* indexes; // CREATE INDEX statements
};

const std::map<std::string, Group>& groups() {
    // Built once, on the first call, and never changed afterwards, so the references that
    // groupOf() hands out stay valid for the rest of the run.
    static const std::map<std::string, Group> g{
        {kJmdict,
         {"CREATE TABLE JmEntry(id INTEGER PRIMARY KEY, common INTEGER NOT NULL, pos TEXT NOT NULL,"
          " info TEXT NOT NULL, glossCount INTEGER NOT NULL);"
          "CREATE TABLE JmKanji(id INTEGER NOT NULL, seq INTEGER NOT NULL, text TEXT NOT NULL, PRIMARY KEY(id, seq)) WITHOUT ROWID;"
          "CREATE TABLE JmReading(id INTEGER NOT NULL, seq INTEGER NOT NULL, text TEXT NOT NULL, PRIMARY KEY(id, seq)) WITHOUT ROWID;"
          "CREATE TABLE JmGloss(id INTEGER NOT NULL, seq INTEGER NOT NULL, text TEXT NOT NULL, PRIMARY KEY(id, seq)) WITHOUT ROWID;"
          "CREATE TABLE JmGlossWord(word TEXT NOT NULL, id INTEGER NOT NULL, PRIMARY KEY(word, id)) WITHOUT ROWID;"
          "CREATE TABLE JmSense(id INTEGER NOT NULL, seq INTEGER NOT NULL, gloss INTEGER NOT NULL, pos TEXT NOT NULL,"
          " PRIMARY KEY(id, seq)) WITHOUT ROWID;"
          "CREATE TABLE JmAntonym(id INTEGER NOT NULL, seq INTEGER NOT NULL, text TEXT NOT NULL, reading TEXT NOT NULL,"
          " PRIMARY KEY(id, seq)) WITHOUT ROWID;"
          // What ordered each entry's writings, the commonest first (JmKanji's seq); a word
          // table without it keeps the file's order until the next update rebuilds it.
          "CREATE TABLE JmWritingOrder(decidedBy TEXT NOT NULL);",
          "DROP TABLE IF EXISTS JmEntry; DROP TABLE IF EXISTS JmKanji; DROP TABLE IF EXISTS JmReading;"
          "DROP TABLE IF EXISTS JmGloss; DROP TABLE IF EXISTS JmGlossWord; DROP TABLE IF EXISTS JmAntonym;"
          "DROP TABLE IF EXISTS JmSense; DROP TABLE IF EXISTS JmWritingOrder;",
          "CREATE INDEX JmKanjiText ON JmKanji(text, id); CREATE INDEX JmReadingText ON JmReading(text, id);"}},
        {kJlpt,
         {"CREATE TABLE JLPT(word TEXT NOT NULL, reading TEXT NOT NULL, level INTEGER NOT NULL);",
          "DROP TABLE IF EXISTS JLPT;", "CREATE INDEX JLPTWord ON JLPT(word, level);"}},
        {kKanjidic,
         {"CREATE TABLE Kanji(id INTEGER PRIMARY KEY, literal TEXT NOT NULL, strokes INTEGER NOT NULL,"
          " grade INTEGER NOT NULL, jlpt INTEGER NOT NULL, freq INTEGER NOT NULL);"
          "CREATE TABLE KanjiReading(id INTEGER NOT NULL, kind TEXT NOT NULL, seq INTEGER NOT NULL, text TEXT NOT NULL,"
          " PRIMARY KEY(id, kind, seq)) WITHOUT ROWID;"
          "CREATE TABLE KanjiMeaning(id INTEGER NOT NULL, seq INTEGER NOT NULL, text TEXT NOT NULL, PRIMARY KEY(id, seq)) WITHOUT ROWID;"
          "CREATE TABLE KanjiRelation(id INTEGER NOT NULL, kind TEXT NOT NULL, seq INTEGER NOT NULL, text TEXT NOT NULL,"
          " PRIMARY KEY(id, kind, seq)) WITHOUT ROWID;",
          "DROP TABLE IF EXISTS Kanji; DROP TABLE IF EXISTS KanjiReading; DROP TABLE IF EXISTS KanjiMeaning;"
          "DROP TABLE IF EXISTS KanjiRelation;",
          ""}},
        {kKanjiVg,
         {"CREATE TABLE KanjiStroke(cp INTEGER NOT NULL, seq INTEGER NOT NULL, path TEXT NOT NULL, type TEXT NOT NULL,"
          " PRIMARY KEY(cp, seq)) WITHOUT ROWID;"
          "CREATE TABLE KanjiComponent(cp INTEGER NOT NULL, seq INTEGER NOT NULL, element TEXT NOT NULL,"
          " position TEXT NOT NULL, depth INTEGER NOT NULL, PRIMARY KEY(cp, seq)) WITHOUT ROWID;",
          "DROP TABLE IF EXISTS KanjiStroke; DROP TABLE IF EXISTS KanjiComponent;", ""}},
        {kTatoeba,
         {"CREATE TABLE TatoebaJPNExamples(ID INTEGER PRIMARY KEY, example TEXT NOT NULL);"
          "CREATE TABLE TatoebaENGTranslations(ID INTEGER NOT NULL, seq INTEGER NOT NULL, translation TEXT NOT NULL,"
          " PRIMARY KEY(ID, seq)) WITHOUT ROWID;"
          "CREATE TABLE TatoebaWords(word TEXT NOT NULL, ID INTEGER NOT NULL, PRIMARY KEY(word, ID)) WITHOUT ROWID;",
          "DROP TABLE IF EXISTS TatoebaJPNExamples; DROP TABLE IF EXISTS TatoebaENGTranslations;"
          "DROP TABLE IF EXISTS TatoebaWords;",
          "CREATE INDEX TatoebaExampleText ON TatoebaJPNExamples(example);"}},
        {kSynonyms,
         {"CREATE TABLE Synonym(groupId INTEGER NOT NULL, vocab INTEGER NOT NULL, seq INTEGER NOT NULL,"
          " word TEXT NOT NULL, variant INTEGER NOT NULL, PRIMARY KEY(groupId, seq)) WITHOUT ROWID;",
          "DROP TABLE IF EXISTS Synonym;", "CREATE INDEX SynonymWord ON Synonym(word, groupId, vocab);"}},
        {kUnidic,
         {"CREATE TABLE UniDic(id INTEGER PRIMARY KEY, surface TEXT NOT NULL, lemma TEXT NOT NULL, reading TEXT NOT NULL,"
          " pos TEXT NOT NULL, pos2 TEXT NOT NULL, pos3 TEXT NOT NULL, pos4 TEXT NOT NULL, conjType TEXT NOT NULL,"
          " conjForm TEXT NOT NULL, leftId INTEGER NOT NULL, rightId INTEGER NOT NULL, cost INTEGER NOT NULL,"
          " accent TEXT NOT NULL);"
          "CREATE TABLE Accent(word TEXT NOT NULL, reading TEXT NOT NULL, accent TEXT NOT NULL,"
          " PRIMARY KEY(word, reading)) WITHOUT ROWID;",
          "DROP TABLE IF EXISTS UniDic; DROP TABLE IF EXISTS Accent;",
          "CREATE INDEX UniDicSurface ON UniDic(surface, cost);"}},
    };
    return g;
}

// Throws before any SQL has run, so an unknown name leaves the database untouched.
const Group& groupOf(const std::string& dictionary) {
    auto it = groups().find(dictionary);
    if (it == groups().end()) throw std::invalid_argument("unknown dictionary " + dictionary);
    return it->second;
}

} // namespace

const std::vector<std::string>& dictionaryNames() {
    // Each name here needs an entry in groups(), because madeTables() in corpus_tables.cpp calls
    // recreate() for every one of them and would throw on a name without a group.
    static const std::vector<std::string> names{kJlpt, kJmdict, kTatoeba, kKanjidic, kKanjiVg, kSynonyms, kUnidic};
    return names;
}

void ensureMeta(SQLite::Database& db) {
    // The name is the primary key, so each dictionary has at most one row, which recordImport()
    // overwrites.
    db.exec("CREATE TABLE IF NOT EXISTS Dictionaries(name TEXT PRIMARY KEY, entries INTEGER NOT NULL,"
            " updated INTEGER NOT NULL, stamp TEXT NOT NULL)");
}

void recreate(SQLite::Database& db, const std::string& dictionary) {
    const Group& g = groupOf(dictionary);
    // The drops come first and use IF EXISTS, so this works on a new database as well as on a
    // filled one. SQLite removes a table's indexes along with the table, which leaves their names
    // free for createIndexes().
    db.exec(g.drops);
    db.exec(g.tables);
}

void createIndexes(SQLite::Database& db, const std::string& dictionary) {
    const Group& g = groupOf(dictionary);
    // Skips a group without index statements. The others use a plain CREATE INDEX, so a second
    // call without a recreate() in between throws.
    if (*g.indexes) db.exec(g.indexes);
}

void recordImport(SQLite::Database& db, const std::string& dictionary, long long entries, const std::string& stamp) {
    ensureMeta(db);
    // A repeated import replaces the dictionary's row: after imports of 100 and then 120 entries,
    // one row with 120 remains.
    SQLite::Statement st(db, "INSERT OR REPLACE INTO Dictionaries(name, entries, updated, stamp) VALUES(?, ?, ?, ?)");
    st.bind(1, dictionary);
    // The cast picks the 64-bit bind overload, as long long and int64_t are different types on
    // some platforms.
    st.bind(2, static_cast<int64_t>(entries));
    st.bind(3, static_cast<int64_t>(std::time(nullptr)));
    st.bind(4, stamp);
    st.exec();
}

std::string importStamp(SQLite::Database& db, const std::string& dictionary) {
    // Without the table, preparing the SELECT below would throw. On a database that lacks it this
    // call writes, so the connection must then be writable.
    ensureMeta(db);
    SQLite::Statement st(db, "SELECT stamp FROM Dictionaries WHERE name = ?");
    st.bind(1, dictionary);
    // A stamp recorded as an empty text cannot be told from a missing row.
    return st.executeStep() ? st.getColumn(0).getString() : std::string();
}

bool importOutdated(SQLite::Database& db, const std::string& dictionary) {
    // Only the word dictionary is ever outdated, and only if its entries table is there; a
    // database without JmEntry counts as never imported.
    if (dictionary != kJmdict || !db.tableExists("JmEntry")) return false;
    // Either missing table is enough: a database with JmEntry and JmSense but no JmWritingOrder is
    // outdated. Only the presence of the tables counts, not their rows.
    return !db.tableExists("JmSense") || !db.tableExists("JmWritingOrder");
}

long long importedEntries(SQLite::Database& db, const std::string& dictionary) {
    ensureMeta(db);
    SQLite::Statement st(db, "SELECT entries FROM Dictionaries WHERE name = ?");
    st.bind(1, dictionary);
    // Gives the count stored by recordImport() without counting the rows in the tables, so changes
    // made to them since are not seen.
    return st.executeStep() ? st.getColumn(0).getInt64() : 0;
}

} // namespace Search::Schema
