/*
 * Builds the morpheme table from MeCab-style CSV sources and joins pitch accents to it from a
 * separate tab-separated list. The accents are read first into a map keyed by word and hiragana
 * reading, because every morpheme row looks its accent up while it is inserted. After the rows,
 * the whole accent map is written to a table of its own, and the indexes come last. Damage is
 * handled differently in the two sources: a few bad accent lines are tolerated, but one bad CSV
 * row stops the import.
 */
#include <algorithm>
#include <cerrno>
#include <map>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <iconv.h>

#include "brisktrace/brisktrace.h"
#include "velto_core/importers/bad_lines.h"
#include "velto_core/importers/text_util.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/corpus_schema.h"

namespace Import {

namespace {

// IPADIC's sources are EUC-JP; a file that already is UTF-8 is taken as it is.
std::string toUtf8FromEucJp(const std::string& data, const std::string& path) {
    // Plain ASCII also passes this test and needs no conversion.
    if (Text::validUtf8(data)) return data;
    iconv_t cd = iconv_open("UTF-8", "EUC-JP");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no EUC-JP converter for " + path);
    // EUC-JP spends two or three bytes on a character that needs at most three in UTF-8, so twice
    // the input size is enough for a single iconv call.
    std::string out(data.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(data.data());
    size_t inLeft = data.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    // Saved first, because iconv_close may overwrite errno. EINVAL means the input ended in the
    // middle of a character.
    int err = errno;
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1))
        throw std::runtime_error(path + " is damaged (" + (err == EINVAL ? "cut off inside a character" : "not EUC-JP text") + ")");
    out.resize(out.size() - outLeft);
    return out;
}

struct Row {
    std::string surface, lemma, reading, pos, pos2, pos3, pos4, conjType, conjForm;
    int leftId = 0, rightId = 0, cost = 0;
};

using AccentMap = std::map<std::pair<std::string, std::string>, std::string>;

// The accent list is optional: an empty path gives an empty map, and the import goes on without
// accents.
AccentMap readAccents(const std::string& path) {
    AccentMap accents;
    if (path.empty()) return accents;
    std::string text = Text::readTextFile(path);
    Text::requireWholeLastLine(text, path, [](const std::string& l) {
        auto cols = Text::split(l, '\t');
        return cols.size() == 3 && !cols[2].empty() && cols[2].back() != ',';
    });
    size_t bad = 0;
    for (const auto& line : Text::split(text, '\n')) {
        if (line.empty()) continue;
        auto cols = Text::split(line, '\t');
        if (cols.size() != 3 || cols[0].empty() || !Text::validUtf8(line)) {
            ++bad;
            continue;
        }
        // Readings are stored as hiragana because the morpheme rows convert theirs the same way;
        // otherwise the lookup would miss. A repeated word and reading keeps the last line's
        // accent.
        accents[{cols[0], Text::katakanaToHiragana(cols[1])}] = cols[2];
    }
    if (accents.empty() && bad == 0) throw std::runtime_error(path + " is empty (no accent lines)");
    // At most one bad line per hundred distinct entries is accepted, so a list with fewer than 100
    // entries may have none.
    if (accents.empty() || bad * 100 > accents.size()) throw std::runtime_error(path + " is damaged (" + std::to_string(bad) + " bad lines)");
    BadLines::note(path, bad);
    return accents;
}

} // namespace

long long importUniDic(SQLite::Database& db, const std::vector<std::string>& csvFiles, const std::string& accentsPath) {
    VELTO_TIMED_SCOPE();
    AccentMap accents = readAccents(accentsPath);
    // Readings per word, to give a conjugated form the accent of its only dictionary reading.
    std::unordered_map<std::string, std::string> onlyReading;
    // A second reading empties the word's entry, and a third finds it already there and leaves it
    // empty. 日本 with にほん and にっぽん ends as "", which the lookup below treats as ambiguous.
    for (const auto& [key, accent] : accents) {
        auto [it, fresh] = onlyReading.emplace(key.first, key.second);
        if (!fresh) it->second.clear();
    }

    // Sorted on a copy, so the row ids do not depend on the order in which the caller lists the
    // files.
    std::vector<std::string> files = csvFiles;
    std::sort(files.begin(), files.end());
    Search::Schema::recreate(db, Search::Schema::kUnidic);
    SQLite::Statement ins(db, "INSERT INTO UniDic(id, surface, lemma, reading, pos, pos2, pos3, pos4, conjType, conjForm,"
                              " leftId, rightId, cost, accent) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    int64_t id = 0;
    for (const auto& path : files) {
        std::string text = toUtf8FromEucJp(Text::readTextFile(path), path);
        // The last line needs 13 fields when it has no line break, although 11 are enough
        // elsewhere: a cut between two fields would otherwise leave a shorter row that looks
        // complete.
        Text::requireWholeLastLine(text, path, [](const std::string& l) { return splitCsvLine(l).size() >= 13; });
        size_t lineNo = 0;
        for (const auto& line : Text::split(text, '\n')) {
            ++lineNo;
            if (line.empty()) continue;
            auto f = splitCsvLine(line);
            if (f.size() < 11) throw std::runtime_error(path + " line " + std::to_string(lineNo) + " is damaged");
            Row r;
            r.surface = f[0];
            try {
                r.leftId = std::stoi(f[1]);
                r.rightId = std::stoi(f[2]);
                r.cost = std::stoi(f[3]);
            } catch (const std::exception&) {
                throw std::runtime_error(path + " line " + std::to_string(lineNo) + " is damaged (not a number)");
            }
            r.pos = f[4];
            r.pos2 = f[5];
            r.pos3 = f[6];
            r.pos4 = f[7];
            r.conjType = f[8];
            r.conjForm = f[9];
            // "*" marks an empty field. A row without a dictionary form is its own lemma, and one
            // without a reading gets an empty string.
            r.lemma = f[10] == "*" ? f[0] : f[10];
            r.reading = f.size() > 11 && f[11] != "*" ? Text::katakanaToHiragana(f[11]) : std::string();
            std::string accent;
            // The exact lemma and reading are tried first. A conjugated row usually misses: 食べ has
            // lemma 食べる but reading たべ. If the list knows 食べる only as たべる, that entry's accent is
            // used; with several readings the accent stays empty. The key taken from onlyReading
            // came out of accents, so operator[] finds it and adds nothing.
            if (auto it = accents.find({r.lemma, r.reading}); it != accents.end()) accent = it->second;
            else if (auto only = onlyReading.find(r.lemma); only != onlyReading.end() && !only->second.empty() && r.conjForm != "*")
                accent = accents[{r.lemma, only->second}];
            // Counts across all files from 1, so the final id is also the number of rows that is
            // returned.
            ins.bind(1, ++id);
            ins.bind(2, r.surface);
            ins.bind(3, r.lemma);
            ins.bind(4, r.reading);
            ins.bind(5, r.pos);
            ins.bind(6, r.pos2);
            ins.bind(7, r.pos3);
            ins.bind(8, r.pos4);
            ins.bind(9, r.conjType);
            ins.bind(10, r.conjForm);
            ins.bind(11, r.leftId);
            ins.bind(12, r.rightId);
            ins.bind(13, r.cost);
            ins.bind(14, accent);
            ins.exec();
            ins.reset();
        }
    }
    if (id == 0) throw std::runtime_error("the morpheme dictionary sources hold no rows");
    SQLite::Statement insAccent(db, "INSERT INTO Accent(word, reading, accent) VALUES(?, ?, ?)");
    // All accents are written, including those no morpheme matched, ordered by word and then
    // reading as the map holds them.
    for (const auto& [key, accent] : accents) {
        insAccent.bind(1, key.first);
        insAccent.bind(2, key.second);
        insAccent.bind(3, accent);
        insAccent.exec();
        insAccent.reset();
    }
    Search::Schema::createIndexes(db, Search::Schema::kUnidic);
    BT_INFO("Import: {} morphemes and {} accents\n", id, accents.size());
    return id;
}

} // namespace Import
