#pragma once
// The widths of a table's columns whose texts must stand whole: each column on one line where the
// row has room, else wrapped between words, never narrower than its longest word. Pure.
#include <vector>

namespace ColumnFit {

struct Need {
    float oneLine = 0.0f; // the widest text of the column on one line
    float least = 0.0f;   // its widest word (or control): the column wraps no narrower
};

struct Fit {
    bool whole = false;        // false: even wrapped, the columns do not stand side by side
    std::vector<float> widths; // each column's content width; `room` less the widths goes to `wide`
};

// `room` is what the row holds for the columns' contents (the table's width less its paddings);
// the columns that need the least extra width to stand on one line get it first, and whatever is
// left widens column `wide`.
Fit fit(const std::vector<Need>& needs, float room, int wide);

} // namespace ColumnFit
