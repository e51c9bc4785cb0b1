/*
 * Orders boxes by grouping them into lines or columns and then sorting inside each group. The
 * majority direction picks the axis, a sort by centre across that axis brings neighbours together,
 * and one sweep cuts the sorted list where a centre strays too far from the group's running mean.
 * The groups are then joined in sweep order.
 */
#include "velto_app/text/popup_text.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace PopupText {

std::vector<std::size_t> readingOrder(const std::vector<TextBox>& boxes)
{
    const std::size_t n = boxes.size();
    std::vector<std::size_t> result;
    if (n == 0)
        return result;

    const std::size_t verticalCount =
        static_cast<std::size_t>(std::count_if(boxes.begin(), boxes.end(), [](const TextBox& b) { return b.vertical; }));
    // A strict majority is needed: 3 vertical boxes of 5 give 5 < 6 and columns, while 2 of 4 give
    // 4 < 4 and lines.
    const bool verticalPage = n < 2 * verticalCount;

    // Centre and size across the reading direction: columns are told apart by x, lines by y.
    auto centre = [&](std::size_t i) {
        const TextBox& b = boxes[i];
        return verticalPage ? b.x + 0.5f * b.width : b.y + 0.5f * b.height;
    };
    auto size = [&](std::size_t i) { return verticalPage ? boxes[i].width : boxes[i].height; };

    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return verticalPage ? centre(a) > centre(b) : centre(a) < centre(b);
    });

    std::vector<std::vector<std::size_t>> groups;
    std::size_t i = 0;
    while (i < n) {
        std::vector<std::size_t> group{order[i]};
        float mean = centre(order[i]);
        float largest = size(order[i]);
        int count = 1;
        std::size_t j = i + 1;
        for (; j < n; ++j) {
            const std::size_t candidate = order[j];
            // The candidate's own size counts before the test, so a wide box can join thin ones.
            largest = std::max(largest, size(candidate));
            if (std::fabs(centre(candidate) - mean) > 0.6f * largest)
                break;
            ++count;
            mean = (mean * static_cast<float>(count - 1) + centre(candidate)) / static_cast<float>(count);
            group.push_back(candidate);
        }
        groups.push_back(std::move(group));
        // j is at least i + 1, so the sweep advances every time.
        i = j;
    }

    result.reserve(n);
    for (auto& group : groups) {
        std::stable_sort(group.begin(), group.end(), [&](std::size_t a, std::size_t b) {
            return verticalPage ? boxes[a].y < boxes[b].y : boxes[a].x < boxes[b].x;
        });
        result.insert(result.end(), group.begin(), group.end());
    }
    return result;
}

} // namespace PopupText
