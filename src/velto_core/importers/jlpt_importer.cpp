/*
 * Fills the JLPT table from CSV word lists, one list per level. The level comes from the file's
 * name, not from its rows. The table is recreated first, then each file is checked and its lines
 * inserted through one prepared statement, and the indexes come last. A wrong name, a missing
 * header or a damaged line ends the import with std::runtime_error.
 */
#include <filesystem>
#include <stdexcept>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "brisktrace/brisktrace.h"
#include "velto_core/importers/text_util.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/corpus_schema.h"

namespace Import {

// Splits one line in a single pass, with `quoted` deciding whether a comma separates or is text.
// The line a,"b,""c""",d gives three fields: a, then b,"c", then d. An empty line still gives one
// empty field, so the result is never empty.
std::vector<std::string> splitCsvLine(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote; the extra step over its second
            // half keeps that from closing the field.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            // Opens the next field at once, so a trailing comma yields an empty last field.
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

long long importJlpt(SQLite::Database& db, const std::vector<std::string>& csvFiles) {
    VELTO_TIMED_SCOPE();
    Search::Schema::recreate(db, Search::Schema::kJlpt);
    SQLite::Statement ins(db, "INSERT INTO JLPT(word, reading, level) VALUES(?, ?, ?)");
    long long count = 0;
    for (const auto& path : csvFiles) {
        std::string name = std::filesystem::path(path).filename().string();
        if (name.size() < 2 || (name[0] != 'n' && name[0] != 'N') || name[1] < '1' || name[1] > '5')
            throw std::runtime_error(path + " is not a JLPT list (expected n1.csv .. n5.csv)");
        const int level = name[1] - '0';
        std::string text = Text::readTextFile(path);
        if (text.empty()) throw std::runtime_error(path + " is empty");
        // The last line counts as whole from five fields on, though the loop below reads just the
        // first two.
        Text::requireWholeLastLine(text, path, [](const std::string& l) { return splitCsvLine(l).size() >= 5; });
        auto lines = Text::split(text, '\n');
        if (lines.empty() || lines[0].rfind("expression,reading", 0) != 0)
            throw std::runtime_error(path + " is damaged (no \"expression,reading\" header)");
        for (size_t i = 1; i < lines.size(); ++i) {
            if (lines[i].empty()) continue;
            auto f = splitCsvLine(lines[i]);
            // An empty reading is accepted, an empty word is not. The message uses i + 1 because i
            // counts from 0 at the header.
            if (f.size() < 2 || f[0].empty() || !Text::validUtf8(f[0]))
                throw std::runtime_error(path + " line " + std::to_string(i + 1) + " is damaged");
            ins.bind(1, f[0]);
            ins.bind(2, f[1]);
            ins.bind(3, level);
            ins.exec();
            // SQLite takes new bindings only after a reset, so this must come before the next row.
            ins.reset();
            ++count;
        }
    }
    if (count == 0) throw std::runtime_error("the JLPT lists hold no words");
    Search::Schema::createIndexes(db, Search::Schema::kJlpt);
    BT_INFO("Import: {} JLPT words\n", count);
    return count;
}

} // namespace Import
