#include "velto_core/maintenance/corpus_check.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "velto_core/maintenance/file_safety.h"
#include "velto_core/search/corpus_schema.h"

namespace DictManagement {

namespace fs = std::filesystem;
namespace S = Search::Schema;

namespace {

struct Table {
    std::string name;
    std::vector<std::string> columns;
};

// Tables the programs do without: the senses, which older imports did not keep (the programs
// say so), and the pitch accents.
bool optionalTable(const std::string& table) { return table == "JmSense" || table == "Accent"; }

std::vector<std::string> tableNames(SQLite::Database& db) {
    std::vector<std::string> names;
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
        for (const std::string& dictionary : S::dictionaryNames()) {
            SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            S::recreate(db, dictionary);
            for (const std::string& name : tableNames(db)) out[dictionary].push_back({name, columnsOf(db, name)});
        }
        return out;
    }();
    return made;
}

long long rowCount(SQLite::Database& db, const std::string& table) {
    SQLite::Statement st(db, "SELECT count(*) FROM \"" + table + "\"");
    return st.executeStep() ? st.getColumn(0).getInt64() : 0;
}

// The rows of every table the programs read that db holds.
std::map<std::string, long long> rowCounts(SQLite::Database& db) {
    std::map<std::string, long long> counts;
    for (const auto& [dictionary, tables] : madeTables())
        for (const Table& t : tables)
            if (db.tableExists(t.name)) counts[t.name] = rowCount(db, t.name);
    return counts;
}

// The counts of the installed corpus; none when there is none or it cannot be read.
std::map<std::string, long long> installedCounts(const std::string& installed) {
    std::error_code ec;
    if (installed.empty() || !fs::is_regular_file(installed, ec)) return {};
    try {
        SQLite::Database db(installed, SQLite::OPEN_READONLY);
        return rowCounts(db);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

std::string dictionaryTablesProblem(SQLite::Database& db, const std::string& dictionary) {
    const auto found = madeTables().find(dictionary);
    if (found == madeTables().end()) return "no dictionary is called " + dictionary;
    std::vector<std::string> lacking;
    bool anyThere = false;
    for (const Table& t : found->second) {
        if (!db.tableExists(t.name)) {
            if (!optionalTable(t.name)) lacking.push_back(t.name);
            continue;
        }
        anyThere = true;
        const std::vector<std::string> columns = columnsOf(db, t.name);
        for (const std::string& column : t.columns)
            if (std::find(columns.begin(), columns.end(), column) == columns.end())
                return "its table " + t.name + " of " + dictionary + " lacks the column " + column;
    }
    if (lacking.empty() || (!anyThere && dictionary != S::kJmdict)) return {};
    std::string names;
    for (const auto& n : lacking) names += (names.empty() ? "" : ", ") + n;
    return "it lacks the " + std::string(lacking.size() == 1 ? "table " : "tables ") + names + " of " + dictionary;
}

std::string corpusSchemaProblem(SQLite::Database& db) {
    for (const std::string& dictionary : S::dictionaryNames())
        if (std::string problem = dictionaryTablesProblem(db, dictionary); !problem.empty()) return problem;
    SQLite::Statement words(db, "SELECT 1 FROM JmEntry LIMIT 1");
    if (!words.executeStep()) return "it holds no words";
    return {};
}

std::string corpusReplacementProblem(const std::string& incoming, const std::string& installed, bool wholeCheck) {
    if (std::string damage = databaseDamage(incoming, wholeCheck); !damage.empty()) {
        // An unreadable file is no database at all; a readable one with bad pages is damaged.
        if (damage.find("not a database") != std::string::npos) return "the corpus is not a usable database: " + damage;
        return "the corpus database is damaged: " + damage;
    }
    std::map<std::string, long long> counts;
    try {
        SQLite::Database db(incoming, SQLite::OPEN_READONLY);
        if (std::string problem = corpusSchemaProblem(db); !problem.empty()) return "the corpus is incomplete: " + problem;
        counts = rowCounts(db);
    } catch (const std::exception& e) {
        return std::string("the corpus is not a usable database: ") + e.what();
    }
    // A corpus that would take much of what the learner has is cut off or built without its
    // sources: the installed one stays.
    for (const auto& [table, before] : installedCounts(installed)) {
        const long long now = counts.count(table) ? counts.at(table) : 0;
        if (now * kKeptShareDenominator < before * kKeptShareNumerator)
            return "the corpus holds " + std::to_string(now) + " rows in " + table + " where the installed one holds " +
                   std::to_string(before) + "; it looks cut off";
    }
    return {};
}

bool dictionaryUsable(const std::string& path, const std::string& dictionary) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    try {
        SQLite::Database db(path, SQLite::OPEN_READONLY);
        const auto found = madeTables().find(dictionary);
        if (found == madeTables().end() || !dictionaryTablesProblem(db, dictionary).empty()) return false;
        const std::string& entries = found->second.front().name;
        if (!db.tableExists(entries)) return false;
        SQLite::Statement any(db, "SELECT 1 FROM \"" + entries + "\" LIMIT 1");
        return any.executeStep();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace DictManagement
