/*
 * Checks an open database against the tables and columns that an import would make. The expected
 * layout is not written out here: it is read back from in-memory databases built with recreate(),
 * so it follows any change to the SQL in corpus_schema.cpp. That layout is worked out once, on
 * first use, and shared by all the functions below.
 */
#include "velto_core/search/corpus_tables.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "velto_core/search/corpus_schema.h"

namespace Search::Schema {

namespace {

struct Table {
    std::string name;
    std::vector<std::string> columns;
};

// Tables a dictionary may be read without: a corpus built before the word dictionary stored
// its writings' order reads in the file's order until the next update.
bool optionalTable(const std::string& table) {
    // Excuses only a missing table; an optional table that is present must still have all its
    // columns.
    return table == "JmSense" || table == "Accent" || table == "JmWritingOrder";
}

std::vector<std::string> tableNames(SQLite::Database& db) {
    std::vector<std::string> names;
    // In a freshly built database the rowid order is the order of creation, which entriesTable()
    // relies on.
    SQLite::Statement st(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
    while (st.executeStep()) names.push_back(st.getColumn(0).getString());
    return names;
}

std::vector<std::string> columnsOf(SQLite::Database& db, const std::string& table) {
    std::vector<std::string> columns;
    SQLite::Statement st(db, "SELECT name FROM pragma_table_info(?)");
    st.bind(1, table);
    while (st.executeStep()) columns.push_back(st.getColumn(0).getString());
    return columns;
}

// Each dictionary's tables as its import makes them, in the order made (its entries first).
const std::map<std::string, std::vector<Table>>& madeTables() {
    static const std::map<std::string, std::vector<Table>> made = [] {
        std::map<std::string, std::vector<Table>> out;
        for (const std::string& dictionary : dictionaryNames()) {
            // A new database for each dictionary, so that tableNames() sees that dictionary's
            // tables alone.
            SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            recreate(db, dictionary);
            for (const std::string& name : tableNames(db)) out[dictionary].push_back({name, columnsOf(db, name)});
        }
        return out;
    }();
    return made;
}

const std::vector<Table>& tablesOf(const std::string& dictionary) {
    const auto found = madeTables().find(dictionary);
    if (found == madeTables().end()) throw std::invalid_argument("unknown dictionary " + dictionary);
    return found->second;
}

} // namespace

std::string tablesProblem(SQLite::Database& db, const std::string& dictionary) {
    std::vector<std::string> lacking;
    bool anyThere = false;
    for (const Table& t : tablesOf(dictionary)) {
        if (!db.tableExists(t.name)) {
            if (!optionalTable(t.name)) lacking.push_back(t.name);
            continue;
        }
        // An optional table counts too: with Accent there but UniDic missing, UNIDIC is lacking
        // rather than absent.
        anyThere = true;
        const std::vector<std::string> columns = columnsOf(db, t.name);
        for (const std::string& column : t.columns)
            if (std::find(columns.begin(), columns.end(), column) == columns.end())
                return "its table " + t.name + " of " + dictionary + " lacks the column " + column;
    }
    // With no table at all, JLPT gives an empty answer, while JMDICT goes on to list its required
    // tables.
    if (lacking.empty() || (!anyThere && dictionary != kJmdict)) return {};
    std::string names;
    for (const auto& n : lacking) names += (names.empty() ? "" : ", ") + n;
    return "it lacks the " + std::string(lacking.size() == 1 ? "table " : "tables ") + names + " of " + dictionary;
}

std::string entriesTable(const std::string& dictionary) { return tablesOf(dictionary).front().name; }

std::vector<std::string> readTables() {
    std::vector<std::string> tables;
    // Goes by the map's sorted names, not by the update order, and includes the optional tables.
    for (const auto& [dictionary, made] : madeTables())
        for (const Table& t : made) tables.push_back(t.name);
    return tables;
}

} // namespace Search::Schema
