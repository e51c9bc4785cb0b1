// The widths a table's columns get so that their texts stand whole: on one line where the row
// has room, wrapped between words where it has not, and side by side only while that holds.
#include "velto_app/setup/column_fit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct FitCase {
    const char* what;
    std::vector<ColumnFit::Need> needs;
    float room;
    bool whole;
    std::vector<float> widths;
};

TEST(ColumnFit, ColumnsStandOnOneLineWrapOrGiveUpSideBySide) {
    // A name that never wraps, a switch, a count under a one-word title, a date under two words.
    const std::vector<ColumnFit::Need> row = {{150, 150}, {130, 130}, {150, 150}, {230, 140}};
    const FitCase cases[] = {
        {"room for every column on one line: the rest widens the name", row, 700, true, {190, 130, 150, 230}},
        {"just room on one line", row, 660, true, {150, 130, 150, 230}},
        {"one short: the date wraps, the name takes what is left", row, 659, true, {239, 130, 150, 140}},
        {"the widest words just fit", row, 570, true, {150, 130, 150, 140}},
        {"narrower than the widest words: not side by side", row, 569, false, {150, 130, 150, 140}},
        {"the cheapest column goes on one line first",
         {{100, 100}, {200, 120}, {160, 150}},
         385,
         true,
         {105, 120, 160}},
    };
    for (const FitCase& c : cases) {
        const ColumnFit::Fit fit = ColumnFit::fit(c.needs, c.room, 0);
        EXPECT_EQ(fit.whole, c.whole) << c.what;
        EXPECT_EQ(fit.widths, c.widths) << c.what;
    }
}

} // namespace
