#pragma once
// Grammar constructions a learner meets (〜ている, 〜なければならない, 〜かもしれない ...)
// found in a text by their written shapes.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Grammar {

struct ConstructionMatch {
    std::string text;          // the matched bytes, as they stand in the searched text
    std::string name;          // the construction's name, e.g. "te-iru"
    std::string description;   // what it means; ends with its short label in parentheses
    std::string explanation;   // how it is built and used
    std::size_t start = 0;     // code points of the searched text, end exclusive
    std::size_t end = 0;
};

struct Construction {
    std::vector<std::string> shapes;   // written forms, any of which marks the construction
    std::string name;
    std::string description;
    std::string explanation;
};

// The built-in table.
const std::vector<Construction>& constructionTable();

class ConstructionFinder {
public:
    ConstructionFinder();
    // Every construction in the text, ordered by start, longer first at the same start. A
    // construction matched inside a longer match of the same construction is not repeated.
    std::vector<ConstructionMatch> find(std::string_view text) const;

private:
    const std::vector<Construction>& m_table;
};

} // namespace Grammar
