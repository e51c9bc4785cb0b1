/*
 * Turns a KANJIDIC2 XML file and kanjium's relation lists into rows for kanji, readings, meanings
 * and relations. The XML is decompressed and parsed whole, and its root element checked, before
 * the tables are recreated, so a file that is not KANJIDIC2 is refused while the old tables still
 * stand. Kanji rows go in first, then the relation lists, and the indexes last. The rows are tied
 * together by one id, the kanji's Unicode code point, which both halves compute for themselves
 * with Text::toUtf32.
 */
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <pugixml.hpp>

#include "brisktrace/brisktrace.h"
#include "velto_core/importers/archive.h"
#include "velto_core/importers/bad_lines.h"
#include "velto_core/importers/kanji_importers.h"
#include "velto_core/importers/text_util.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/corpus_schema.h"

namespace Import {

namespace {

// Reads lines of the form kanji, tab, comma-separated others. The table must already have been
// recreated, because rows are only added here.
void importRelations(SQLite::Database& db, const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    // Only the file name is searched, so a folder called "synonyms" does not decide the kind. The
    // name is stored as the row's kind, and without a match the file is refused before it is read.
    std::string kind = name.find("lookalike") != std::string::npos ? "lookalike"
                       : name.find("synonym") != std::string::npos ? "synonym"
                       : name.find("antonym") != std::string::npos ? "antonym"
                                                                    : "";
    if (kind.empty()) throw std::runtime_error(path + " is not a look-alike, synonym or antonym list");
    std::string text = Text::readTextFile(path);
    // A last line without a line break must have two columns and must not end in a comma:
    // "A<tab>B," means the list was cut before its next entry.
    Text::requireWholeLastLine(text, path, [](const std::string& l) {
        auto cols = Text::split(l, '\t');
        return cols.size() == 2 && !cols[1].empty() && cols[1].back() != ',';
    });
    SQLite::Statement ins(db, "INSERT OR IGNORE INTO KanjiRelation(id, kind, seq, text) VALUES(?, ?, ?, ?)");
    size_t bad = 0, good = 0;
    for (const auto& line : Text::split(text, '\n')) {
        if (line.empty()) continue;
        auto cols = Text::split(line, '\t');
        // split returns at least one field even for a line without tabs, so cols[0] exists.
        // toUtf32 accepts malformed bytes, which is why the line can be decoded before validUtf8
        // has judged it.
        std::u32string kanji = Text::toUtf32(cols[0]);
        if (cols.size() != 2 || kanji.size() != 1 || !Text::validUtf8(line)) {
            ++bad;
            continue;
        }
        ++good;
        int seq = 0;
        for (const auto& other : Text::split(cols[1], ',')) {
            // Empty entries use up no sequence number: "a,,b" stores a as 0 and b as 1.
            if (other.empty()) continue;
            ins.bind(1, static_cast<int64_t>(kanji[0]));
            ins.bind(2, kind);
            ins.bind(3, seq++);
            ins.bind(4, other);
            ins.exec();
            ins.reset();
        }
    }
    if (good == 0 && bad == 0) throw std::runtime_error(path + " is empty (no lines)");
    // Up to one bad line per twenty good ones is tolerated: with 1 bad line, 20 good ones pass (20
    // > 20 is false) and 19 do not. What is tolerated is passed on to BadLines.
    if (good == 0 || bad * 20 > good) throw std::runtime_error(path + " is damaged (" + std::to_string(bad) + " bad lines)");
    BadLines::note(path, bad);
}

// The first child of that name counts, and a missing one gives 0, since pugixml lets a null node
// be queried. A stored 0 for grade, jlpt or freq therefore also stands for "not given".
int childInt(const pugi::xml_node& node, const char* name) { return node.child(name).text().as_int(0); }

} // namespace

long long importKanjidic(SQLite::Database& db, const std::string& kanjidicXml, const std::vector<std::string>& relationFiles) {
    VELTO_TIMED_SCOPE();
    std::string xml = Archive::readDecompressed(kanjidicXml);
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default);
    if (!parsed) throw std::runtime_error(kanjidicXml + " is cut off or damaged: " + parsed.description());
    pugi::xml_node root = doc.child("kanjidic2");
    if (!root) throw std::runtime_error(kanjidicXml + " is not a KANJIDIC2 file");

    Search::Schema::recreate(db, Search::Schema::kKanjidic);
    SQLite::Statement insKanji(db, "INSERT OR REPLACE INTO Kanji(id, literal, strokes, grade, jlpt, freq) VALUES(?, ?, ?, ?, ?, ?)");
    SQLite::Statement insReading(db, "INSERT OR IGNORE INTO KanjiReading(id, kind, seq, text) VALUES(?, ?, ?, ?)");
    SQLite::Statement insMeaning(db, "INSERT OR IGNORE INTO KanjiMeaning(id, seq, text) VALUES(?, ?, ?)");
    long long count = 0;
    for (pugi::xml_node ch : root.children("character")) {
        std::string literal = ch.child_value("literal");
        std::u32string cps = Text::toUtf32(literal);
        // The id is a single code point, so an entry whose literal is empty or longer than one
        // character is skipped and not counted.
        if (cps.size() != 1) continue;
        // For 日 this is 0x65E5, or 26085.
        const int64_t id = cps[0];
        pugi::xml_node misc = ch.child("misc");
        insKanji.bind(1, id);
        insKanji.bind(2, literal);
        insKanji.bind(3, childInt(misc, "stroke_count"));
        insKanji.bind(4, childInt(misc, "grade"));
        insKanji.bind(5, childInt(misc, "jlpt"));
        insKanji.bind(6, childInt(misc, "freq"));
        insKanji.exec();
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset must follow every exec before the next row is bound.
        insKanji.reset();
        // The counters live outside the rmgroup loop, so a kanji with several groups gets one
        // continuous numbering per kind instead of restarting at 0 in the second group.
        int onSeq = 0, kunSeq = 0, meaningSeq = 0, nanoriSeq = 0;
        pugi::xml_node rm = ch.child("reading_meaning");
        for (pugi::xml_node group : rm.children("rmgroup")) {
            for (pugi::xml_node r : group.children("reading")) {
                std::string type = r.attribute("r_type").value();
                // Other reading types, such as pinyin or Korean, have no kind here and are left
                // out.
                const char* kind = type == "ja_on" ? "on" : type == "ja_kun" ? "kun" : nullptr;
                if (!kind) continue;
                insReading.bind(1, id);
                insReading.bind(2, kind);
                // The first letter tells "on" from "kun", and each keeps its own count: on, kun,
                // on is numbered 0, 0, 1.
                insReading.bind(3, kind[0] == 'o' ? onSeq++ : kunSeq++);
                insReading.bind(4, r.text().get());
                insReading.exec();
                insReading.reset();
            }
            for (pugi::xml_node m : group.children("meaning")) {
                if (m.attribute("m_lang")) continue; // English meanings carry no language attribute
                insMeaning.bind(1, id);
                insMeaning.bind(2, meaningSeq++);
                insMeaning.bind(3, m.text().get());
                insMeaning.exec();
                insMeaning.reset();
            }
        }
        // Name readings are children of reading_meaning itself, beside the groups, and share the
        // reading table under a kind of their own.
        for (pugi::xml_node n : rm.children("nanori")) {
            insReading.bind(1, id);
            insReading.bind(2, "nanori");
            insReading.bind(3, nanoriSeq++);
            insReading.bind(4, n.text().get());
            insReading.exec();
            insReading.reset();
        }
        ++count;
    }
    if (count == 0) throw std::runtime_error(kanjidicXml + " holds no kanji");
    for (const auto& f : relationFiles) importRelations(db, f);
    Search::Schema::createIndexes(db, Search::Schema::kKanjidic);
    BT_INFO("Import: {} kanji from {}\n", count, kanjidicXml);
    return count;
}

} // namespace Import
