/*
 * Computes window positions and sizes from boxes alone and keeps no state. Callers pass and
 * receive client boxes; inside, each is widened by its frame to an outer box, moved or compared in
 * that form, and turned back on return. fitSize settles a size, and keepInside then moves a box of
 * that size into the work area. beside tries fixed places around the text, scores them by how much
 * they cover, and turns to a smaller window when each one covers part of the word. An empty work
 * area means that no limit is known.
 */
#include "velto_app/app/window_place.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace WindowPlace {

namespace {

// Room left between the words and the window beside them.
constexpr int kGap = 24;

// With a frame of 1, 30, 1, 1 a client at (100, 100) of 800x600 becomes an outer box at (99, 70)
// of 802x631. clientOf undoes exactly this.
Box outerOf(const Frame& f, const Box& client) {
    return Box{client.x - f.left, client.y - f.top, client.width + f.left + f.right, client.height + f.top + f.bottom};
}

Box clientOf(const Frame& f, const Box& outer) {
    return Box{outer.x + f.left, outer.y + f.top, outer.width - f.left - f.right, outer.height - f.top - f.bottom};
}

// The outer box moved inside the work area; one larger than the area keeps its top-left inside.
Box clampOuter(const Box& work, Box outer) {
    // The max must come last so that the top-left wins: for an area from 0 to 1920, a box 2000
    // wide at x = 50 goes to -80 by the min and back to 0 by the max.
    outer.x = std::max(work.x, std::min(work.right() - outer.width, outer.x));
    outer.y = std::max(work.y, std::min(work.bottom() - outer.height, outer.y));
    return outer;
}

// Boxes that merely touch share nothing and give 0. The cast comes before the multiplication, as
// the product of two int sides can overflow an int.
std::int64_t overlap(const Box& a, const Box& b) {
    if (a.empty() || b.empty()) return 0;
    const int w = std::min(a.right(), b.right()) - std::max(a.x, b.x);
    const int h = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? static_cast<std::int64_t>(w) * h : 0;
}

} // namespace

Box fitSize(const Box& work, const Frame& frame, int wantedWidth, int wantedHeight, int minWidth, int minHeight) {
    const int roomWidth = std::max(1, work.width - frame.left - frame.right);
    const int roomHeight = std::max(1, work.height - frame.top - frame.bottom);
    if (work.empty()) return Box{0, 0, std::max(minWidth, wantedWidth), std::max(minHeight, wantedHeight)};
    // The room is applied after the minimum and so overrules it: with 800 pixels of room, a
    // minimum of 1000 still gives 800.
    const int width = std::min(roomWidth, std::max(minWidth, wantedWidth));
    const int height = std::min(roomHeight, std::max(minHeight, wantedHeight));
    return Box{0, 0, width, height};
}

Box keepInside(const Box& work, const Frame& frame, const Box& client) {
    if (work.empty()) return client;
    return clientOf(frame, clampOuter(work, outerOf(frame, client)));
}

bool inside(const Box& work, const Frame& frame, const Box& client) {
    if (work.empty()) return true;
    const Box outer = outerOf(frame, client);
    return outer.x >= work.x - 1 && outer.y >= work.y - 1 && outer.right() <= work.right() + 1 &&
           outer.bottom() <= work.bottom() + 1;
}

namespace {

// The window beside `word`, made narrower (right, left) or shorter (below, above) to the room
// there, never below the least client size; the one with the most room that stands clear of the
// word, or an empty box when none does.
Box shrunkBeside(const Box& work, const Frame& frame, int w, int h, const Box& word, int leastWidth, int leastHeight) {
    const int leastOuterWidth = leastWidth + frame.left + frame.right;
    const int leastOuterHeight = leastHeight + frame.top + frame.bottom;
    // These are outer sizes. For an area from 0 to 1920 and a word from x = 900 to 1300, a window
    // 800 wide gets 1920 - 1324 = 596 on the right and min(800, 876) = 800 on the left. A word
    // near an edge can make the room negative; the least-size test in the loop drops such a side.
    const int right = std::min(w, work.right() - (word.right() + kGap));
    const int left = std::min(w, word.x - kGap - work.x);
    const int below = std::min(h, work.bottom() - (word.bottom() + kGap));
    const int above = std::min(h, word.y - kGap - work.y);
    const std::array<Box, 4> candidates{Box{word.right() + kGap, word.y - frame.top, right, h},
                                        Box{word.x - kGap - left, word.y - frame.top, left, h},
                                        Box{word.x - frame.left, word.bottom() + kGap, w, below},
                                        Box{word.x - frame.left, word.y - kGap - above, w, above}};
    Box best{};
    std::int64_t bestArea = 0;
    for (const Box& c : candidates) {
        if (c.width < leastOuterWidth || c.height < leastOuterHeight) continue;
        const Box placed = clampOuter(work, c);
        const std::int64_t area = static_cast<std::int64_t>(placed.width) * placed.height;
        // Clamping can push a candidate back over the word, so the overlap is measured after it.
        // On equal areas the earlier candidate stays: right, left, below, above.
        if (overlap(placed, word) == 0 && area > bestArea) {
            best = placed;
            bestArea = area;
        }
    }
    return best;
}

} // namespace

Box beside(const Box& work, const Frame& frame, int width, int height, const Box& word, const Box& words,
           int pointerX, int pointerY, int leastWidth, int leastHeight) {
    const Box size{0, 0, width, height};
    const Box outerSize = outerOf(frame, size);
    const int w = outerSize.width, h = outerSize.height;
    if (word.empty() && words.empty()) {
        const Box at{pointerX - frame.left, pointerY - frame.top, w, h};
        return clientOf(frame, work.empty() ? at : clampOuter(work, at));
    }
    // From here on both references name a box that is not empty, whichever of the two was given.
    const Box& one = word.empty() ? words : word;
    const Box& all = words.empty() ? word : words;
    // The candidates in the order of preference: around the words, then around the word alone
    // (where the words fill the screen, covering other words rather than the one explained).
    std::array<Box, 8> candidates{};
    std::size_t n = 0;
    for (const Box* around : {&all, &one}) {
        const Box& b = *around;
        // Beside the text, the client's top edge lines up with the word, not with the whole block,
        // so the window stays level with what it explains.
        const Box right{b.right() + kGap, one.y - frame.top, w, h};
        const Box left{b.x - kGap - w, one.y - frame.top, w, h};
        // With an area from 0 to 1920 and words from 300 to 1000, the right has 920 pixels and the
        // left 300, so the right goes first.
        const bool rightFirst = work.empty() || work.right() - b.right() >= b.x - work.x;
        candidates[n++] = rightFirst ? right : left;
        candidates[n++] = rightFirst ? left : right;
        candidates[n++] = Box{one.x - frame.left, b.bottom() + kGap, w, h};
        candidates[n++] = Box{one.x - frame.left, b.y - kGap - h, w, h};
    }
    Box best{};
    // -1 means nothing chosen yet, so the first candidate is always taken.
    std::int64_t bestWord = -1, bestWords = -1;
    for (const Box& c : candidates) {
        const Box placed = work.empty() ? c : clampOuter(work, c);
        const std::int64_t onWord = overlap(placed, one), onWords = overlap(placed, all);
        // Strict comparisons keep the earlier candidate on a tie, which is what makes the order of
        // the array a preference. Covering the other words counts only between places that cover
        // the word equally.
        if (bestWord < 0 || onWord < bestWord || (onWord == bestWord && onWords < bestWords)) {
            best = placed;
            bestWord = onWord;
            bestWords = onWords;
        }
    }
    if (bestWord > 0 && leastWidth > 0 && leastHeight > 0 && !work.empty()) {
        // The least size is capped by the wanted one, so shrinking never asks for more than the
        // caller did. If no side qualifies, the full-size place that covers least is used after
        // all.
        const Box smaller = shrunkBeside(work, frame, w, h, one, std::min(leastWidth, width), std::min(leastHeight, height));
        if (!smaller.empty()) return clientOf(frame, smaller);
    }
    return clientOf(frame, best);
}

} // namespace WindowPlace
