/*
 * Grades a word by comparing the days it was looked up on with two limits, and words the legend
 * that explains the grades. Both paths read the rule through learnDays() and knownDays(), so the
 * legend quotes the limits really applied. Nothing is stored between calls.
 */
#include "velto_app/watch/familiarity.h"

#include <algorithm>

#include "velto_app/ui_text/ui_text.h"

namespace VeltoUI {

namespace {
// A known threshold below the learning one counts as the learning one.
int learnDays(const FamiliarityRule& rule) { return std::max(rule.learningDays, 0); }
int knownDays(const FamiliarityRule& rule) { return std::max(rule.knownDays, learnDays(rule)); }
} // namespace

Familiarity familiarityOf(int lookupDays, bool saved, const FamiliarityRule& rule) {
    const int learn = learnDays(rule);
    const int known = knownDays(rule);
    // Tested first because such a count also passes the learning limit. With limits 2 and 5, one
    // day is New, or Learning if saved, and five days are Known.
    if (known != 0 && lookupDays >= known) return Familiarity::Known;
    if (lookupDays >= learn || saved) return Familiarity::Learning;
    return Familiarity::New;
}

const char* familiarityName(Familiarity familiarity) {
    switch (static_cast<int>(familiarity)) {
    case static_cast<int>(Familiarity::Learning): return "learning";
    case static_cast<int>(Familiarity::Known): return "known";
    default: return "new";
    }
}

std::string familiarityLegend(const FamiliarityRule& rule) {
    std::string legend = Text::tr("card.familiarity.new");
    legend += '\n';
    legend += Text::plural("card.familiarity.learning", learnDays(rule));
    legend += '\n';
    legend += Text::plural("card.familiarity.known", knownDays(rule));
    legend += '\n';
    legend += Text::tr("card.familiarity.note");
    return legend;
}

} // namespace VeltoUI
