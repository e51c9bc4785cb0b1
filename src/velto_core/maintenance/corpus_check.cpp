/*
 * Judges whether a database can serve the programs and whether it may replace the installed one.
 * Problems come back as text, with an empty string for none, so the checks chain and the first
 * problem found is reported. corpusReplacementProblem goes from file damage to schema to row
 * counts, each step relying on the one before. dictionaryUsable asks the narrower question about a
 * single dictionary and answers yes or no.
 */
#include "velto_core/maintenance/corpus_check.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "velto_core/maintenance/file_safety.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/search/corpus_tables.h"

namespace DictManagement {

namespace fs = std::filesystem;
namespace S = Search::Schema;

namespace {

// The name is pasted into the SQL because a table name cannot be bound as a parameter; it must
// come from the schema's own lists.
long long rowCount(SQLite::Database& db, const std::string& table) {
    SQLite::Statement st(db, "SELECT count(*) FROM \"" + table + "\"");
    return st.executeStep() ? st.getColumn(0).getInt64() : 0;
}

// The rows of every table the programs read that db holds.
std::map<std::string, long long> rowCounts(SQLite::Database& db) {
    std::map<std::string, long long> counts;
    // A table that db lacks gets no entry, rather than a count of 0.
    for (const std::string& table : S::readTables())
        if (db.tableExists(table)) counts[table] = rowCount(db, table);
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
        // Empty counts leave the replacement check nothing to compare, so an unreadable installed
        // corpus does not block a new one.
        return {};
    }
}

} // namespace

std::string dictionaryTablesProblem(SQLite::Database& db, const std::string& dictionary) {
    const auto& names = S::dictionaryNames();
    if (std::find(names.begin(), names.end(), dictionary) == names.end()) return "no dictionary is called " + dictionary;
    return S::tablesProblem(db, dictionary);
}

std::string corpusSchemaProblem(SQLite::Database& db) {
    for (const std::string& dictionary : S::dictionaryNames())
        if (std::string problem = dictionaryTablesProblem(db, dictionary); !problem.empty()) return problem;
    // Comes after the loop, which reports a missing word table as a problem; on its own this query
    // would throw for one.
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
        // A table the installed corpus has and the new one lacks counts as 0 rows. Tables only the
        // new one has are not compared.
        const long long now = counts.count(table) ? counts.at(table) : 0;
        // Cross-multiplied to stay in whole numbers. With 1000 rows before, 800 pass (4000 < 4000
        // is false) and 799 are refused (3995 < 4000). A table that was empty refuses nothing.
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
        if (!dictionaryTablesProblem(db, dictionary).empty()) return false;
        const std::string entries = S::entriesTable(dictionary);
        // A wholly absent dictionary passes the check above without a problem, so its entries
        // table is looked for here.
        if (!db.tableExists(entries)) return false;
        SQLite::Statement any(db, "SELECT 1 FROM \"" + entries + "\" LIMIT 1");
        return any.executeStep();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace DictManagement
