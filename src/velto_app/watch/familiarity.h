#pragma once
// How well the learner knows a word: from the days it was looked up on and whether it is saved
// as a flashcard. The reading strip colours its words by it.
#include <string>

namespace VeltoUI {

enum class Familiarity : int { New = 0, Learning = 1, Known = 2 };

struct FamiliarityRule {
    int learningDays = 2;
    int knownDays = 5;
};

Familiarity familiarityOf(int lookupDays, bool saved, const FamiliarityRule& rule);
// "new", "learning" or "known", for the log; any other value is "new".
const char* familiarityName(Familiarity familiarity);
// The four lines shown while the pointer rests on the strip's colour legend.
std::string familiarityLegend(const FamiliarityRule& rule);

} // namespace VeltoUI
