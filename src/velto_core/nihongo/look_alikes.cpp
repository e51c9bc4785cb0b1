/*
 * Indexes kanji by their parts and by listed look-alike pairs, and ranks the kanji most like a
 * given one. load() reads the database and feeds addDecomposition and the listed pairs, while
 * addPairs takes the same kind of pairs from text; find() gathers candidates from both sources,
 * scores them and names the best. The maps are guarded by one non-recursive mutex that the public
 * methods take themselves, so none of those may be called with it held. Queries work at any time
 * and answer from what has been added so far.
 */
#include "velto_core/nihongo/look_alikes.h"

#include <algorithm>
#include <sstream>

#include "brisktrace/brisktrace.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/text/kana_proc.h"
#include "velto_core/text/unicode_convert.h"

namespace Nihongo {
namespace {

// A floor, not a fixed score: a listed pair sharing more than 0.9 of its parts keeps the higher
// value.
constexpr float kListedScore = 0.9f;   // a pair the kanji dictionary lists as look-alikes

// 0 stands for "not a single character", which addListed then ignores.
std::uint32_t codePointOf(const std::string& text) {
    const std::u32string cps = UnicodeConvert::detail::utf8ToUtf32(text);
    return cps.size() == 1 ? static_cast<std::uint32_t>(cps[0]) : 0;
}

// Stores the pair in both directions, without repeats, so one listing makes each kanji findable
// from the other. The map belongs to the index, so the caller must hold its mutex.
void addListed(std::map<std::uint32_t, std::vector<std::uint32_t>>& listed, std::uint32_t a, std::uint32_t b) {
    if (!a || !b || a == b) return;
    auto& la = listed[a];
    if (std::find(la.begin(), la.end(), b) == la.end()) la.push_back(b);
    auto& lb = listed[b];
    if (std::find(lb.begin(), lb.end(), a) == lb.end()) lb.push_back(a);
}

// How many numbers two sorted lists without repeats have in common.
std::size_t sharedCount(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    // Walks both lists once, always advancing the smaller side; unsorted input would miss matches.
    // {1,2,3} and {2,3,4} give 2.
    std::size_t count = 0;
    for (auto i = a.begin(), j = b.begin(); i != a.end() && j != b.end();) {
        if (*i < *j) ++i;
        else if (*j < *i) ++j;
        else {
            ++count;
            ++i;
            ++j;
        }
    }
    return count;
}

} // namespace

LookAlikes& LookAlikes::shared() {
    // Built on first use; the language makes that initialisation thread-safe.
    static LookAlikes instance;
    return instance;
}

std::string LookAlikes::literal(std::uint32_t codePoint) {
    return UnicodeConvert::detail::utf32ToUtf8(static_cast<char32_t>(codePoint));
}

// Writes the part list, the reverse index and the numbered list together, so find() can rely on
// m_parts and m_partsNumbered having the same kanji.
void LookAlikes::addDecomposition(KanjiComponents kanji) {
    if (!kanji.codePoint || kanji.components.empty()) return;
    std::lock_guard lock(m_mutex);
    std::vector<std::string> parts;
    // Empty parts, repeats and the kanji itself are dropped, as they would distort the part counts
    // that scores are made of. The given order is kept for display.
    for (std::string& c : kanji.components)
        if (!c.empty() && c != literal(kanji.codePoint) && std::find(parts.begin(), parts.end(), c) == parts.end())
            parts.push_back(std::move(c));
    if (parts.empty()) return;
    std::vector<std::uint32_t> numbered;
    for (const std::string& p : parts) {
        m_byPart[p].push_back(kanji.codePoint);
        // A new part takes the map's current size as its number, a known one keeps the number it
        // has: the first part is 0, the next new one 1.
        numbered.push_back(m_partNumbers.try_emplace(p, static_cast<std::uint32_t>(m_partNumbers.size())).first->second);
    }
    // sharedCount needs ascending order, and part numbers follow first appearance, not the order
    // in this kanji.
    std::sort(numbered.begin(), numbered.end());
    m_partsNumbered[kanji.codePoint] = std::move(numbered);
    m_parts[kanji.codePoint] = std::move(parts);
}

// "未<TAB>末,末,未" stores the one pair 未 and 末, both ways. Lines without a tab are skipped, and the
// lock is held until the stream ends.
void LookAlikes::addPairs(std::istream& lines) {
    std::string line;
    std::lock_guard lock(m_mutex);
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::uint32_t kanji = codePointOf(line.substr(0, tab));
        std::stringstream rest(line.substr(tab + 1));
        std::string other;
        while (std::getline(rest, other, ',')) addListed(m_listed, kanji, codePointOf(other));
    }
}

bool LookAlikes::load(const std::string& databasePath, const std::atomic<bool>* stop) {
    bool found = false;
    try {
        Search::DictSearch search(databasePath);
        // Every kanji block, one code point at a time: a background load, so plain lookups do.
        for (const auto& [first, last] : {std::pair<std::uint32_t, std::uint32_t>{0x4E00, 0x9FFF}, {0x3400, 0x4DBF}}) {
            for (std::uint32_t cp = first; cp <= last; ++cp) {
                // Leaves the inner loop only; the second block then stops at its first code point,
                // as long as the flag stays set.
                if (stop && stop->load(std::memory_order_relaxed)) break;
                if (search.KANJI_SVG) {
                    Search::StringList parts = search.KANJI_SVG->components_for_code_point(cp);
                    if (!parts.empty()) {
                        // Takes the mutex itself, so it has to come before the lock further down
                        // in this loop body.
                        addDecomposition(KanjiComponents{cp, std::move(parts)});
                        found = true;
                    }
                }
                if (!search.KANJIDICT || !search.KANJIDICT->id_by_code_point(cp)) continue;
                const Search::StringList listed = search.KANJIDICT->lookalikes_by_id(cp);
                const int jlpt = search.KANJIDICT->jlpt_by_id(cp);
                // Taken after the dictionary lookups and released with each code point, so a
                // find() on another thread waits for map writes, not for the database.
                std::lock_guard lock(m_mutex);
                for (const std::string& t : listed) addListed(m_listed, cp, codePointOf(t));
                if (jlpt > 0) m_jlpt[cp] = jlpt;
                found = found || !listed.empty();
            }
        }
    } catch (const std::exception& e) {
        BT_WARN("Look-alikes: {} not read: {}\n", databasePath, e.what());
    }
    // Set after an exception or an early stop as well: it means the attempt is over, not that
    // anything was found.
    m_loaded.store(true);
    return found;
}

// Copies under the lock, so the caller can go through the result while the index is still growing.
std::vector<KanjiComponents> LookAlikes::pool() const {
    std::lock_guard lock(m_mutex);
    std::vector<KanjiComponents> out;
    for (const auto& [cp, parts] : m_parts) out.push_back(KanjiComponents{cp, parts});
    return out;
}

std::vector<LookAlike> LookAlikes::find(std::uint32_t codePoint, std::size_t max) const {
    std::lock_guard lock(m_mutex);
    // A common part (口, 亻) is shared by thousands of kanji: every candidate is scored from its
    // part counts first, and only the few kept get their names and part lists.
    std::vector<std::uint32_t> candidates;
    // A kanji without a decomposition can still have listed look-alikes, and the other way round.
    const auto own = m_parts.find(codePoint);
    if (own != m_parts.end())
        for (const std::string& p : own->second)
            if (auto it = m_byPart.find(p); it != m_byPart.end())
                candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    const auto listed = m_listed.find(codePoint);
    if (listed != m_listed.end()) candidates.insert(candidates.end(), listed->second.begin(), listed->second.end());
    // A kanji sharing several parts was added once for each; sorting lets unique() remove the
    // repeats.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    auto isListed = [&](std::uint32_t other) {
        return listed != m_listed.end() &&
               std::find(listed->second.begin(), listed->second.end(), other) != listed->second.end();
    };
    // Dereferences `own`, so it may be called only when the kanji has a decomposition.
    auto isOwnPart = [&](const std::string& part) {
        return std::find(own->second.begin(), own->second.end(), part) != own->second.end();
    };
    struct Scored {
        float score;
        std::uint32_t codePoint;
    };
    std::vector<Scored> scored;
    const auto ownNumbered = m_partsNumbered.find(codePoint);
    for (std::uint32_t other : candidates) {
        if (other == codePoint) continue;
        float score = 0;
        const auto theirs = m_partsNumbered.find(other);
        if (ownNumbered != m_partsNumbered.end() && theirs != m_partsNumbered.end()) {
            const std::size_t shared = sharedCount(ownNumbered->second, theirs->second);
            // Shared parts over all distinct parts of the two (Jaccard).
            const std::size_t unionSize = ownNumbered->second.size() + theirs->second.size() - shared;
            // Parts {1,2,3} against {2,3,4}: 2 shared of 4 distinct gives 0.5, or 0.9 if the pair
            // is listed too.
            score = unionSize ? static_cast<float>(shared) / static_cast<float>(unionSize) : 0.f;
        }
        if (isListed(other)) score = std::max(score, kListedScore);
        if (score > 0) scored.push_back({score, other});
    }
    // The code point breaks ties, so equal scores come out in the same order each time;
    // partial_sort alone does not promise that.
    const auto moreAlike = [](const Scored& x, const Scored& y) {
        if (x.score != y.score) return x.score > y.score;
        return x.codePoint < y.codePoint;
    };
    const std::size_t kept = std::min(max, scored.size());
    std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(kept), scored.end(), moreAlike);

    std::vector<LookAlike> out;
    out.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        LookAlike a{scored[i].codePoint, literal(scored[i].codePoint), scored[i].score, {}, {}};
        const auto theirs = m_parts.find(a.codePoint);
        // For a listed look-alike where either kanji has no decomposition, both part lists stay
        // empty.
        if (own != m_parts.end() && theirs != m_parts.end())
            for (const std::string& p : theirs->second) (isOwnPart(p) ? a.sharedParts : a.otherParts).push_back(p);
        out.push_back(std::move(a));
    }
    return out;
}

int LookAlikes::jlptLevel(std::uint32_t codePoint) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_jlpt.find(codePoint);
    return it == m_jlpt.end() ? 0 : it->second;
}

} // namespace Nihongo
