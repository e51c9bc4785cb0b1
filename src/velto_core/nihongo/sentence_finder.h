#pragma once
// Example sentences by what they hold: every given character, and optionally a share of their
// dictionary words that a learner at a JLPT level already knows. Reads the main database's
// Tatoeba sentences and JLPT word lists.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velto_core/text/token.h"

namespace SQLite { class Database; }
namespace Search { class DictSearch; }

namespace Nihongo::SentenceFinder {

// Word -> JLPT level (5 easiest .. 1). A word listed at several levels keeps its last row's.
using JlptLevels = std::unordered_map<std::string, unsigned>;
JlptLevels readJlptLevels(SQLite::Database& db);

// The characters of the text, one UTF-8 text per code point, in order, repeats kept.
std::vector<std::string> needles(std::string_view containing);
// The text as a LIKE pattern that matches only itself: '%', '_' and the escape '\' escaped.
std::string likeLiteral(std::string_view text);
// The sentence query with one condition per needle (parameters 1..count).
std::string query(std::size_t needleCount);

struct Share {
    std::size_t known = 0;   // dictionary words known at the floor
    std::size_t words = 0;   // dictionary words of the sentence
    float ratio() const { return words ? static_cast<float>(known) / static_cast<float>(words) : 0.f; }
};
// Whether a word is glue (a particle, copula or auxiliary). The JLPT lists leave these out, yet
// every learner knows them, so they would make nearly every sentence look hard: they count
// neither as known nor as unknown.
using GlueFn = std::function<bool(const Tokenizer::Token& word)>;

// The dictionary words of a split sentence (the tokens the dictionary knows, less glue) and how
// many of them are listed at `floor` or an easier level. A word counts by its text as written
// or, when inflected, by its dictionary form.
Share knownShare(const std::vector<Tokenizer::Token>& words, const JlptLevels& levels, std::uint32_t floor,
                 const GlueFn& glue = {});

struct Criteria {
    std::string containing;       // every character must appear
    std::uint32_t jlptFloor = 0;  // words at this level or easier are known
    float knownRatio = 0;         // > 0: the least share of known dictionary words
    std::uint64_t maxResults = 20;
};

struct Tally {
    std::uint64_t scanned = 0;
    std::uint64_t matched = 0;
};

// A sentence that passed; `ratio` is its known share, or negative when no share was asked for.
using MatchFn = std::function<void(const std::string& sentence, float ratio)>;

// Scans the sentences in the order the database gives them until `maxResults` have matched.
// The search splits sentences into words when a share is asked for.
Tally find(SQLite::Database& db, const JlptLevels& levels, Search::DictSearch& search, const Criteria& criteria,
           const MatchFn& matched);

} // namespace Nihongo::SentenceFinder
