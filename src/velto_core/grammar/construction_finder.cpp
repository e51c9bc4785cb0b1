/*
 * Searches a text for the written shapes of each construction and reports where they stand. Shapes
 * and text are both compared as code points, so the reported positions count characters and not
 * bytes. The converted shapes are shared by all finders and run parallel to constructionTable, so
 * one index serves both lists. Matches are gathered construction by construction and sorted into
 * text order at the end.
 */
#include "velto_core/grammar/construction_finder.h"

#include <algorithm>

#include "velto_core/metrics/metrics.h"
#include "velto_core/text/unicode_convert.h"

namespace Grammar {

namespace {
// The shapes as code points, converted once.
const std::vector<std::vector<std::u32string>>& compiledShapes() {
    static const std::vector<std::vector<std::u32string>> shapes = [] {
        std::vector<std::vector<std::u32string>> out;
        for (const Construction& c : constructionTable()) {
            out.emplace_back();
            for (const std::string& s : c.shapes) out.back().push_back(UnicodeConvert::detail::utf8ToUtf32(s));
        }
        return out;
    }();
    return shapes;
}
} // namespace

// Converting the shapes here spares the first find that work.
ConstructionFinder::ConstructionFinder() : m_table(constructionTable()) { compiledShapes(); }

std::vector<ConstructionMatch> ConstructionFinder::find(std::string_view text) const {
    static Velto::Metrics::Site site{"Grammar::ConstructionFinder::find"};
    Velto::Metrics::ScopedTimer timer(site);
    using UnicodeConvert::detail::utf32ToUtf8;
    using UnicodeConvert::detail::utf8ToUtf32;
    std::vector<ConstructionMatch> out;
    if (text.empty()) return out;
    const std::u32string t = utf8ToUtf32(text);
    const auto& shapes = compiledShapes();
    for (std::size_t ci = 0; ci < m_table.size(); ++ci) {
        const Construction& c = m_table[ci];
        // Longest shape at each position; a later start inside an earlier match is skipped.
        std::size_t coveredUntil = 0;
        for (std::size_t pos = 0; pos < t.size(); ++pos) {
            std::size_t best = 0;
            for (const std::u32string& s : shapes[ci]) {
                // Near the end of the text compare sees a shortened piece, which cannot equal a
                // longer shape. An empty shape never beats best.
                if (s.size() > best && t.compare(pos, s.size(), s) == 0) best = s.size();
            }
            // coveredUntil starts afresh for each construction, so different constructions may
            // overlap. After a match of 4 code points at 2, the same construction can match again
            // from 6.
            if (best == 0 || pos < coveredUntil) continue;
            out.push_back(ConstructionMatch{utf32ToUtf8(t.substr(pos, best)), c.name, c.description, c.explanation,
                                            pos, pos + best});
            coveredUntil = pos + best;
        }
    }
    // A match over 3 to 7 comes before one over 3 to 5; equal spans keep the table's order because
    // the sort is stable.
    std::stable_sort(out.begin(), out.end(), [](const ConstructionMatch& a, const ConstructionMatch& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.end > b.end;
    });
    return out;
}

} // namespace Grammar
