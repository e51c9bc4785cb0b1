/*
 * Gives each column its least width, then hands the spare room out, cheapest column first, until
 * one no longer fits; what is left goes to one chosen column.
 */
#include "velto_app/setup/column_fit.h"

#include <algorithm>
#include <numeric>

namespace ColumnFit {

Fit fit(const std::vector<Need>& needs, float room, int wide) {
    Fit result;
    float sumLeast = 0.0f;
    for (const Need& n : needs) {
        result.widths.push_back(std::max(n.least, 0.0f));
        sumLeast += result.widths.back();
    }
    result.whole = sumLeast <= room;
    if (!result.whole) return result;
    float spare = room - sumLeast;
    std::vector<std::size_t> order(needs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The cheapest first: as many columns as the room allows stand on one line.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return needs[a].oneLine - result.widths[a] < needs[b].oneLine - result.widths[b];
    });
    for (const std::size_t i : order) {
        const float more = std::max(needs[i].oneLine - result.widths[i], 0.0f);
        // Later columns need at least as much, so the loop can end. With 30 spare and needs of 20
        // and 40, the first gets 20, the second nothing, and 10 is left for `wide`.
        if (more > spare) break;
        result.widths[i] += more;
        spare -= more;
    }
    if (wide >= 0 && wide < static_cast<int>(result.widths.size())) result.widths[static_cast<std::size_t>(wide)] += spare;
    return result;
}

} // namespace ColumnFit
