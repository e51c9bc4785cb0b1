#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <pugixml.hpp>

#include "brisktrace/brisktrace.h"
#include "velto_core/importers/archive.h"
#include "velto_core/importers/kanji_importers.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/corpus_schema.h"

namespace Import {

namespace {

struct Stroke {
    int number;
    std::string path;
    std::string type;
};

struct Component {
    std::string element;
    std::string position;
    int depth;
};

// "kvg:065e5-s12" -> 12
int strokeNumber(const char* id) {
    const char* s = std::strrchr(id, 's');
    return s ? std::atoi(s + 1) : 0;
}

// KanjiVG nests a character's groups a few levels deep; a file nested far deeper is damaged
// or hostile, and is refused before the walk's own stack grows with it.
constexpr size_t kMaxGroupNesting = 64;

// The strokes and named parts below node, in document order. The walk keeps its own stack, so
// a deeply nested file costs heap, never the thread's stack.
void walk(const pugi::xml_node& node, std::vector<Stroke>& strokes, std::vector<Component>& parts,
          const std::string& file) {
    struct Level {
        pugi::xml_node next; // the next child to visit at this level
        int depth;           // the component depth of that child
    };
    std::vector<Level> stack{{node.first_child(), 0}};
    while (!stack.empty()) {
        const pugi::xml_node child = stack.back().next;
        if (!child) {
            stack.pop_back();
            continue;
        }
        stack.back().next = child.next_sibling();
        const int depth = stack.back().depth;
        const std::string name = child.name();
        if (name == "path") {
            strokes.push_back({strokeNumber(child.attribute("id").value()), child.attribute("d").value(),
                               child.attribute("kvg:type").value()});
        } else if (name == "g") {
            const char* element = child.attribute("kvg:element").value();
            int next = depth;
            if (*element) {
                // The character's own group is depth 0; its parts come below it.
                if (depth > 0) parts.push_back({element, child.attribute("kvg:position").value(), depth});
                next = depth + 1;
            }
            if (stack.size() >= kMaxGroupNesting)
                throw std::runtime_error(file + " is damaged: its groups nest deeper than " +
                                         std::to_string(kMaxGroupNesting) + " levels");
            stack.push_back({child.first_child(), next});
        }
    }
}

// "kanji/065e5.svg" -> 0x65e5; files with a variant suffix ("065e5-Kaisho.svg") give 0.
unsigned codePointOf(const std::string& name) {
    size_t slash = name.find_last_of('/');
    std::string base = name.substr(slash == std::string::npos ? 0 : slash + 1);
    if (base.size() != 9 || base.compare(5, 4, ".svg") != 0) return 0;
    // The digits live in a string of their own: strtoul's end pointer points into it.
    const std::string digits = base.substr(0, 5);
    char* end = nullptr;
    unsigned long cp = std::strtoul(digits.c_str(), &end, 16);
    return (end == digits.c_str() + digits.size()) ? static_cast<unsigned>(cp) : 0;
}

} // namespace

long long importKanjiVg(SQLite::Database& db, const std::string& archivePath) {
    VELTO_TIMED_SCOPE();
    Search::Schema::recreate(db, Search::Schema::kKanjiVg);
    SQLite::Statement insStroke(db, "INSERT OR REPLACE INTO KanjiStroke(cp, seq, path, type) VALUES(?, ?, ?, ?)");
    SQLite::Statement insPart(db, "INSERT OR REPLACE INTO KanjiComponent(cp, seq, element, position, depth) VALUES(?, ?, ?, ?, ?)");
    long long count = 0;
    Archive::eachTarFile(archivePath, [&](const std::string& name, const std::string& content) {
        unsigned cp = codePointOf(name);
        if (cp == 0) return;
        pugi::xml_document doc;
        auto parsed = doc.load_buffer(content.data(), content.size(), pugi::parse_default | pugi::parse_doctype);
        if (!parsed) throw std::runtime_error(archivePath + ": " + name + " is damaged: " + parsed.description());
        std::vector<Stroke> strokes;
        std::vector<Component> parts;
        for (pugi::xml_node g : doc.child("svg").children("g")) {
            std::string id = g.attribute("id").value();
            if (id.rfind("kvg:StrokePaths", 0) == 0) walk(g, strokes, parts, archivePath + ": " + name);
        }
        if (strokes.empty()) return;
        std::stable_sort(strokes.begin(), strokes.end(), [](const Stroke& a, const Stroke& b) { return a.number < b.number; });
        for (size_t i = 0; i < strokes.size(); ++i) {
            insStroke.bind(1, static_cast<int64_t>(cp));
            insStroke.bind(2, static_cast<int>(i));
            insStroke.bind(3, strokes[i].path);
            insStroke.bind(4, strokes[i].type);
            insStroke.exec();
            insStroke.reset();
        }
        for (size_t i = 0; i < parts.size(); ++i) {
            insPart.bind(1, static_cast<int64_t>(cp));
            insPart.bind(2, static_cast<int>(i));
            insPart.bind(3, parts[i].element);
            insPart.bind(4, parts[i].position);
            insPart.bind(5, parts[i].depth);
            insPart.exec();
            insPart.reset();
        }
        ++count;
    });
    if (count == 0) throw std::runtime_error(archivePath + " holds no KanjiVG stroke files");
    BT_INFO("Import: stroke order of {} characters from {}\n", count, archivePath);
    return count;
}

} // namespace Import
