#pragma once
// Kanji that look alike: from the component decompositions of the stroke-order data (kanji
// sharing most of their parts) and the look-alike lists of the kanji dictionary. One index
// per process is shared; it loads on a worker thread and guards itself.
#include <atomic>
#include <cstdint>
#include <istream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Nihongo {

struct KanjiComponents {
    std::uint32_t codePoint = 0;
    std::vector<std::string> components;   // every element of the decomposition, outermost first
};

struct LookAlike {
    std::uint32_t codePoint = 0;
    std::string kanji;
    float score = 0;                        // 0..1, higher looks more alike
    std::vector<std::string> sharedParts;   // parts both kanji have
    std::vector<std::string> otherParts;    // parts only the look-alike has
};

class LookAlikes {
public:
    static LookAlikes& shared();

    // Reads the decompositions and look-alike lists of the main database at `databasePath`;
    // true when it found any. The index is loaded afterwards either way. A set `stop` ends
    // the reading early (the program is closing); what was read so far stays.
    bool load(const std::string& databasePath, const std::atomic<bool>* stop = nullptr);
    // Adds look-alike lists in the "kanji<TAB>kanji,kanji" form.
    void addPairs(std::istream& lines);
    void addDecomposition(KanjiComponents kanji);
    void markLoaded() { m_loaded.store(true); }
    bool loaded() const { return m_loaded.load(); }

    // The decomposed kanji, by code point.
    std::vector<KanjiComponents> pool() const;
    // At most `max` look-alikes, most alike first (then by code point).
    std::vector<LookAlike> find(std::uint32_t codePoint, std::size_t max) const;
    // The kanji's JLPT level as the kanji dictionary gives it; 0 when it has none.
    int jlptLevel(std::uint32_t codePoint) const;
    static std::string literal(std::uint32_t codePoint);

private:
    mutable std::mutex m_mutex;
    std::atomic<bool> m_loaded{false};
    std::map<std::uint32_t, std::vector<std::string>> m_parts;           // decompositions
    std::map<std::uint32_t, std::vector<std::uint32_t>> m_listed;        // look-alike lists, both ways
    std::map<std::string, std::vector<std::uint32_t>> m_byPart;          // part -> kanji with it
    // The same decompositions as sorted part numbers: scoring compares thousands of candidates
    // per kanji, and numbers compare far faster than part names.
    std::map<std::string, std::uint32_t> m_partNumbers;
    std::map<std::uint32_t, std::vector<std::uint32_t>> m_partsNumbered;
    std::map<std::uint32_t, int> m_jlpt;
};

} // namespace Nihongo
