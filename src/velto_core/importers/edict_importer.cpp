/*
 * Turns EDICT text into dictionary entries and writes them to the database. parseEdict splits the
 * lines, gathers those that belong together into groups, gives each group an id, and only then
 * takes the tags off its glosses and divides them into senses. importEdict puts the writings in
 * order, sorts the entries by id, recreates the tables and fills them, with the antonyms and
 * indexes coming last. Parsing comes before any table is touched, so a source that parseEdict
 * refuses throws while the database is still as it was.
 */
#include "velto_core/importers/edict_importer.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include "brisktrace/brisktrace.h"
#include "velto_core/importers/bad_lines.h"
#include "velto_core/importers/jmdict_antonyms.h"
#include "velto_core/importers/text_util.h"
#include "velto_core/importers/writing_order.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/corpus_schema.h"

namespace Import {

namespace {

// Codes that are kept, both for the entry as a whole and for the sense they stand in. A code found
// in none of the three tables makes its whole bracket group count as gloss text, so a new code has
// to be added to one of them.
const std::unordered_set<std::string>& posTags() {
    static const std::unordered_set<std::string> s{
        "adj-f", "adj-i", "adj-ix", "adj-kari", "adj-ku", "adj-na", "adj-nari", "adj-no", "adj-pn", "adj-shiku",
        "adj-t", "adv", "adv-to", "aux", "aux-adj", "aux-v", "conj", "cop", "cop-da", "ctr", "exp", "int", "n",
        "n-adv", "n-pr", "n-pref", "n-suf", "n-t", "num", "pn", "pref", "prt", "suf", "unc", "v-unspec", "v1",
        "v1-s", "v2a-s", "v2b-k", "v2b-s", "v2d-k", "v2d-s", "v2g-k", "v2g-s", "v2h-k", "v2h-s", "v2k-k", "v2k-s",
        "v2m-k", "v2m-s", "v2n-s", "v2r-k", "v2r-s", "v2s-s", "v2t-k", "v2t-s", "v2w-s", "v2y-k", "v2y-s", "v2z-s",
        "v4b", "v4g", "v4h", "v4k", "v4m", "v4n", "v4r", "v4s", "v4t", "v5aru", "v5b", "v5g", "v5k", "v5k-s", "v5m",
        "v5n", "v5r", "v5r-i", "v5s", "v5t", "v5u", "v5u-s", "v5uru", "vi", "vk", "vn", "vr", "vs", "vs-c", "vs-i",
        "vs-s", "vt", "vz"};
    return s;
}

// Notes on the word and its writings, with JMdict's wording.
const std::unordered_map<std::string, std::string>& infoTags() {
    // The wording on the right, not the code, is what goes into an entry's info and from there
    // into the database.
    static const std::unordered_map<std::string, std::string> m{
        {"uk", "word usually written using kana alone"},
        {"uK", "word usually written using kanji alone"},
        {"pol", "polite (teineigo) language"},
        {"hon", "honorific or respectful (sonkeigo) language"},
        {"hum", "humble (kenjougo) language"},
        {"col", "colloquial"},
        {"sl", "slang"},
        {"m-sl", "manga slang"},
        {"net-sl", "Internet slang"},
        {"arch", "archaic"},
        {"abbr", "abbreviation"},
        {"obs", "obsolete term"},
        {"vulg", "vulgar expression or word"},
        {"derog", "derogatory"},
        {"id", "idiomatic expression"},
        {"on-mim", "onomatopoeic or mimetic word"},
        {"fam", "familiar language"},
        {"fem", "female term or language"},
        {"male", "male term or language"},
        {"hist", "historical term"},
        {"dated", "dated term"},
        {"rare", "rare term"},
        {"joc", "jocular, humorous term"},
        {"poet", "poetical term"},
        {"yoji", "yojijukugo"},
        {"proverb", "proverb"},
        {"quote", "quotation"},
        {"euph", "euphemistic"},
        {"form", "formal or literary term"},
        {"sens", "sensitive"},
        {"chn", "children's language"},
        {"X", "rude or X-rated term (not displayed in educational software)"},
        {"iK", "word containing irregular kanji usage"},
        {"ik", "word containing irregular kana usage"},
        {"io", "irregular okurigana usage"},
        {"ateji", "ateji (phonetic) reading"},
        {"oK", "word containing out-dated kanji or kanji usage"},
        {"ok", "out-dated or obsolete kana usage"},
        {"rK", "rarely used kanji form"},
        {"rk", "rarely used kana form"},
        {"sK", "search-only kanji form"},
        {"sk", "search-only kana form"},
        {"gikun", "gikun (meaning as reading) or jukujikun (special kanji reading)"},
    };
    return m;
}

// Subject fields and name kinds: recognised so they are not taken for gloss text.
const std::unordered_set<std::string>& otherTags() {
    // Apart from "P", which marks the entry as common, these codes are dropped once recognised.
    static const std::unordered_set<std::string> s{
        "agric", "anat", "archeol", "archit", "art", "astron", "audvid", "aviat", "baseb", "biochem", "biol", "bot",
        "boxing", "Buddh", "bus", "cards", "chem", "chmyth", "Christn", "civeng", "cloth", "comp", "cryst", "dent",
        "ecol", "econ", "elec", "electr", "embryo", "engr", "ent", "figskt", "film", "finc", "fish", "food", "gardn",
        "genet", "geogr", "geol", "geom", "go", "golf", "gramm", "grmyth", "hanaf", "horse", "internet", "jpmyth",
        "kabuki", "law", "ling", "logic", "MA", "mahj", "manga", "math", "mech", "med", "met", "mil", "mining",
        "motor", "music", "noh", "ornith", "paleo", "pathol", "pharm", "phil", "photo", "physics", "physiol",
        "politics", "print", "prowres", "psy", "psyanal", "psych", "rail", "rommyth", "Shinto", "shinto", "shogi",
        "ski", "sports", "stat", "stockm", "sumo", "surg", "telec", "tradem", "tv", "vet", "vidg", "zool",
        "char", "company", "creat", "doc", "ev", "fict", "given", "group", "leg", "myth", "obj", "org",
        "organization", "oth", "person", "place", "product", "relig", "serv", "ship", "station", "surname",
        "unclass", "work", "P"};
    return s;
}

// Filled field by field over one entry. pos, info and common gather everything seen in the entry,
// while senseNumber and sensePos are reset after each gloss that is kept.
struct Tags {
    std::vector<std::string> pos;
    std::vector<std::string> info;
    bool common = false;
    // Of the fields since the last gloss: a sense number ("(2)") starts a new sense, with the
    // part-of-speech codes given there.
    bool senseNumber = false;
    std::vector<std::string> sensePos;
};

bool hasNote(const std::vector<std::string>& notes, const std::string& note) {
    return std::find(notes.begin(), notes.end(), note) != notes.end();
}

void addOnce(std::vector<std::string>& list, const std::string& value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// A token inside a leading "(...)" group that marks the group as tags, not gloss text.
bool isTagToken(const std::string& t) {
    if (t.empty()) return false;
    if (std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); })) return true;
    if (t.back() == ':') return true; // dialect or loanword source: "ksb:", "fre:"
    return posTags().count(t) || infoTags().count(t) || otherTags().count(t);
}

// Strips the leading tag groups of one "/"-field and returns the gloss text left.
std::string stripTags(std::string_view field, Tags& tags) {
    // Takes one bracket group per pass until something else leads the field. "(n) (1) (uk) dog"
    // yields "dog" with pos n, a sense number and the kana note, while "(of a person) tall" comes
    // back whole because its bracket holds no known code.
    while (true) {
        size_t i = 0;
        while (i < field.size() && field[i] == ' ') ++i;
        field.remove_prefix(i);
        if (field.empty() || field.front() != '(') break;
        size_t close = field.find(')');
        if (close == std::string_view::npos) break;
        std::string inner(field.substr(1, close - 1));
        std::vector<std::string> tokens;
        size_t start = 0;
        // The bound is inclusive so that empty brackets or a trailing comma yield an empty token,
        // which isTagToken rejects. With no token at all, all_of would be true and "()" would be
        // stripped as a tag group.
        while (start <= inner.size()) {
            size_t comma = inner.find(',', start);
            if (comma == std::string::npos) comma = inner.size();
            tokens.push_back(inner.substr(start, comma - start));
            start = comma + 1;
        }
        // All tokens are checked before any is recorded, so a group with one unknown token leaves
        // tags unchanged and stays in the gloss.
        if (!std::all_of(tokens.begin(), tokens.end(), isTagToken)) break;
        for (const auto& t : tokens) {
            // Tokens that match no branch, such as subject fields and language sources ending in a
            // colon, vanish with their group.
            if (t == "P") tags.common = true;
            else if (std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); }))
                tags.senseNumber = true;
            else if (posTags().count(t)) {
                addOnce(tags.pos, t);
                addOnce(tags.sensePos, t);
            }
            else if (auto it = infoTags().find(t); it != infoTags().end()) addOnce(tags.info, it->second);
        }
        field.remove_prefix(close + 1);
    }
    std::string gloss(field);
    while (!gloss.empty() && gloss.back() == ' ') gloss.pop_back();
    return gloss;
}

// kanji is empty for a word written in kana alone; reading is filled in every line that splitLine
// accepts.
struct Line {
    std::string kanji;
    std::string reading;
    std::string glossPart; // everything from the first "/" on: the grouping key
};

// "見る [みる] /(v1) to see/" gives kanji 見る, reading みる and the rest from the slash on. "ああ /(adv)
// like that/" has no brackets, so its head becomes the reading. On false, out is left as it was,
// since it is written only after the last check.
bool splitLine(const std::string& line, Line& out) {
    size_t space = line.find(' ');
    if (space == std::string::npos || space == 0) return false;
    std::string head = line.substr(0, space);
    size_t pos = space + 1;
    std::string reading;
    if (pos < line.size() && line[pos] == '[') {
        size_t close = line.find(']', pos);
        if (close == std::string::npos) return false;
        reading = line.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        if (pos >= line.size() || line[pos] != ' ') return false;
        ++pos;
    }
    // Three bytes is the least that can hold something between two slashes: "/a/" passes and "//"
    // does not.
    if (pos >= line.size() || line[pos] != '/' || line.back() != '/' || line.size() - pos < 3) return false;
    if (reading.empty()) {
        out.kanji.clear();
        out.reading = head;
    } else {
        out.kanji = head;
        out.reading = reading;
    }
    out.glossPart = line.substr(pos);
    return true;
}

// 32-bit FNV-1a, where the multiplication wraps by design. Entry ids are derived from it, so a
// change here would renumber the dictionary and break ids saved elsewhere.
std::uint32_t fnv1a(const std::string& s) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

} // namespace

// A code without a known wording is returned unchanged.
std::string edictTagDescription(const std::string& code) {
    auto it = infoTags().find(code);
    return it == infoTags().end() ? code : it->second;
}

std::vector<EdictEntry> parseEdict(const std::string& text, const std::string& sourceName) {
    VELTO_TIMED_SCOPE();
    if (text.empty()) throw std::runtime_error(sourceName + " is empty");
    Text::requireWholeLastLine(text, sourceName, [](const std::string& l) {
        Line parsed;
        return splitLine(l, parsed);
    });

    // Lines with the same glosses that share a writing or a reading are one JMdict entry.
    struct Group {
        std::vector<std::string> kanji, readings;
        std::string glossPart;
    };
    std::vector<Group> groups;
    // Holds positions in groups rather than pointers, because groups moves its elements when it
    // grows.
    std::unordered_map<std::string, std::vector<size_t>> byGloss;
    size_t lineNo = 0, bad = 0, good = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // On a last line without a break, end - start is far too large, and substr cuts it to what
        // is left.
        std::string line = text.substr(start, end - start);
        // A last line without a line break ends the text (end + 1 would start it over).
        start = end == std::string::npos ? text.size() : end + 1;
        // Blank and header lines count too, so the number in a warning is the line's place in the
        // file.
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (lineNo == 1 && line.find("EDICT") != std::string::npos) continue; // the header line
        Line l;
        if (!Text::validUtf8(line) || !splitLine(line, l)) {
            // Only the first three are logged, but bad goes on counting for the checks after the
            // loop.
            if (++bad <= 3) BT_WARN("Import: {} line {} is not an EDICT entry\n", sourceName, lineNo);
            continue;
        }
        ++good;
        // "見る [みる] /(v1) to see/" and "観る [みる] /(v1) to see/" have the same gloss part and share
        // みる, so they become one group with two writings and one reading. Equal glosses alone are
        // not enough: synonyms that share neither stay apart. The first group that fits, in file
        // order, takes the line.
        auto& candidates = byGloss[l.glossPart];
        Group* target = nullptr;
        for (size_t gi : candidates) {
            Group& g = groups[gi];
            bool shares = std::find(g.readings.begin(), g.readings.end(), l.reading) != g.readings.end() ||
                          (!l.kanji.empty() && std::find(g.kanji.begin(), g.kanji.end(), l.kanji) != g.kanji.end());
            if (shares) {
                target = &g;
                break;
            }
        }
        if (!target) {
            // Taken before the push, so this is the index the new group is about to get.
            candidates.push_back(groups.size());
            groups.push_back(Group{{}, {}, l.glossPart});
            target = &groups.back();
        }
        if (!l.kanji.empty()) addOnce(target->kanji, l.kanji);
        addOnce(target->readings, l.reading);
    }
    if (good == 0) throw std::runtime_error(sourceName + " holds no EDICT entries");
    BadLines::note(sourceName, bad);
    // A few odd lines are tolerated; a file that is mostly not EDICT is refused.
    if (bad * 100 > good) throw std::runtime_error(sourceName + " is damaged: " + std::to_string(bad) + " of " +
                                                   std::to_string(lineNo) + " lines are not EDICT entries");

    // Ids from each entry's headword (first writing and first reading), so that the learner's
    // word lists and notes keep pointing at an entry when an update edits its meanings. Entries
    // sharing a headword are told apart by their place among them in the file; a rare clash
    // of two headwords' hashes is settled in headword order, the same way every time.
    std::vector<std::string> keys(groups.size());
    // front() is valid here because a group gets a reading in the same pass that creates it.
    for (size_t i = 0; i < groups.size(); ++i)
        keys[i] = (groups[i].kanji.empty() ? std::string() : groups[i].kanji.front()) + "\t" + groups[i].readings.front();
    std::vector<size_t> order(groups.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorting positions leaves groups in file order. The sort must be stable, since entries with
    // equal keys are numbered by their order in the file.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::unordered_set<std::uint32_t> used;
    used.reserve(groups.size() * 2);
    std::vector<EdictEntry> entries(groups.size());
    size_t sameHeadword = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        const size_t idx = order[k];
        // Counts up within a run of equal keys. Three entries with one headword hash the plain
        // key, the key with a tab and 1, and the key with a tab and 2.
        sameHeadword = (k > 0 && keys[order[k - 1]] == keys[idx]) ? sameHeadword + 1 : 0;
        const std::string key = sameHeadword == 0 ? keys[idx] : keys[idx] + "\t" + std::to_string(sameHeadword);
        // Masked to 31 bits, an id also fits a signed 32-bit integer. Zero is passed over because
        // readers of ids take it as no entry, and a value already used is stepped on until a free
        // one turns up.
        std::uint32_t h = fnv1a(key) & 0x7fffffffu;
        while (h == 0 || used.count(h)) h = (h * 16777619u + 1u) & 0x7fffffffu;
        used.insert(h);
        Group& g = groups[idx];
        EdictEntry& e = entries[idx];
        e.id = h;
        e.kanji = std::move(g.kanji);
        e.readings = std::move(g.readings);
        Tags tags;
        // A view into the group's own string, which is not moved from and outlives the loop. p
        // starts at 1 to pass the opening slash.
        std::string_view rest(g.glossPart);
        size_t p = 1;
        bool firstSenseKana = false;
        while (p < rest.size()) {
            size_t slash = rest.find('/', p);
            if (slash == std::string_view::npos) break;
            std::string gloss = stripTags(rest.substr(p, slash - p), tags);
            p = slash + 1;
            // A field of tags alone, such as "(P)", adds no gloss, yet what it set stays in tags
            // and applies to the next gloss.
            if (gloss.empty()) continue;
            // Read at the first gloss, while tags.info holds only the notes met so far. Later
            // senses add theirs to the same list, after which they could not be told apart.
            if (e.glosses.empty()) firstSenseKana = hasNote(tags.info, edictTagDescription("uk"));
            // "/(n) (1) dog/(2) spy/hound/(P)/" gives the glosses dog, spy, hound and two senses:
            // the first starts at gloss 0 with n, the second at gloss 1 and takes over n. hound
            // has no number, so it stays in the second sense.
            if (e.senses.empty() || tags.senseNumber) {
                // A sense that names no part of speech has the one before it.
                if (tags.sensePos.empty() && !e.senses.empty()) tags.sensePos = e.senses.back().pos;
                e.senses.push_back({e.glosses.size(), std::move(tags.sensePos)});
            }
            tags.senseNumber = false;
            // Also drops codes on a gloss that began no sense, so they do not leak into the next
            // one. The entry's own pos still has them.
            tags.sensePos.clear();
            e.glosses.push_back(std::move(gloss));
        }
        e.pos = std::move(tags.pos);
        e.info = std::move(tags.info);
        // The note on the word holds when any sense carries it (見る is kana as an auxiliary);
        // the headword follows the first sense alone.
        if (firstSenseKana) e.info.push_back(kFirstSenseUsuallyKana);
        e.common = tags.common;
    }
    return entries;
}

long long importEdict(SQLite::Database& db, const std::string& edictPath, const std::string& antonymsJson) {
    VELTO_TIMED_SCOPE();
    std::vector<EdictEntry> entries = parseEdict(Text::readTextFile(edictPath), edictPath);
    const nlohmann::json jmdict = antonymsJson.empty() ? nlohmann::json() : readJmdictWritings(antonymsJson);
    // The ids are already set at this point, so they follow the first writing in the file and not
    // the order chosen here. The returned text is stored in JmWritingOrder at the end.
    const char* orderedBy = orderWritings(entries, antonymsJson.empty() ? nullptr : &jmdict);
    // Rows go in key order: appending to a B-tree is much cheaper than inserting at random places.
    std::sort(entries.begin(), entries.end(), [](const EdictEntry& a, const EdictEntry& b) { return a.id < b.id; });
    Search::Schema::recreate(db, Search::Schema::kJmdict);
    SQLite::Statement insEntry(db, "INSERT INTO JmEntry(id, common, pos, info, glossCount) VALUES(?, ?, ?, ?, ?)");
    SQLite::Statement insKanji(db, "INSERT INTO JmKanji(id, seq, text) VALUES(?, ?, ?)");
    SQLite::Statement insReading(db, "INSERT INTO JmReading(id, seq, text) VALUES(?, ?, ?)");
    SQLite::Statement insGloss(db, "INSERT INTO JmGloss(id, seq, text) VALUES(?, ?, ?)");
    SQLite::Statement insSense(db, "INSERT INTO JmSense(id, seq, gloss, pos) VALUES(?, ?, ?, ?)");
    SQLite::Statement insWord(db, "INSERT OR IGNORE INTO JmGlossWord(word, id) VALUES(?, ?)");
    std::vector<std::pair<std::string, std::uint32_t>> glossWords;
    // A stepped statement must be reset before it can be bound again. Resetting keeps the old
    // bindings, so each row has to bind all of its parameters anew.
    auto run = [](SQLite::Statement& st) {
        st.exec();
        st.reset();
    };
    for (const auto& e : entries) {
        insEntry.bind(1, static_cast<int64_t>(e.id));
        insEntry.bind(2, e.common ? 1 : 0);
        insEntry.bind(3, Text::join(e.pos, " "));
        // The notes contain spaces and commas ("jocular, humorous term"), so a control character
        // separates them, while the codes above need only a space.
        insEntry.bind(4, Text::join(e.info, "\x1f"));
        insEntry.bind(5, static_cast<int>(e.glosses.size()));
        run(insEntry);
        auto list = [&](SQLite::Statement& st, const std::vector<std::string>& values) {
            for (size_t i = 0; i < values.size(); ++i) {
                st.bind(1, static_cast<int64_t>(e.id));
                st.bind(2, static_cast<int>(i));
                st.bind(3, values[i]);
                run(st);
            }
        };
        list(insKanji, e.kanji);
        list(insReading, e.readings);
        list(insGloss, e.glosses);
        // An entry of one sense needs no rows: its glosses are that sense.
        for (size_t i = 0; e.senses.size() > 1 && i < e.senses.size(); ++i) {
            insSense.bind(1, static_cast<int64_t>(e.id));
            insSense.bind(2, static_cast<int>(i));
            // The position of the sense's first gloss, equal to seq in JmGloss. A sense runs up to
            // the next one's first gloss, or to the entry's last.
            insSense.bind(3, static_cast<int64_t>(e.senses[i].firstGloss));
            insSense.bind(4, Text::join(e.senses[i].pos, " "));
            run(insSense);
        }
        // The set keeps a word that occurs in several glosses of the entry down to one row.
        std::set<std::string> words;
        for (const auto& g : e.glosses)
            for (auto& w : Text::glossWords(g)) words.insert(std::move(w));
        for (auto& w : words) glossWords.emplace_back(w, e.id);
    }
    // Collected over all entries and sorted by word, then id, so that these rows are also inserted
    // in key order.
    std::sort(glossWords.begin(), glossWords.end());
    for (const auto& [w, id] : glossWords) {
        insWord.bind(1, w);
        insWord.bind(2, static_cast<int64_t>(id));
        run(insWord);
    }
    if (!antonymsJson.empty()) attachAntonyms(db, entries, antonymsJson);
    SQLite::Statement insOrder(db, "INSERT INTO JmWritingOrder(decidedBy) VALUES(?)");
    insOrder.bind(1, orderedBy);
    run(insOrder);
    // Built once over the full tables, which costs less than updating the indexes at every insert.
    Search::Schema::createIndexes(db, Search::Schema::kJmdict);
    BT_INFO("Import: {} words from {}\n", entries.size(), edictPath);
    return static_cast<long long>(entries.size());
}

} // namespace Import
