#include "velto_app/ocr/rules/latin/doubled_letters.h"

#include <algorithm>
#include <cmath>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/rules/look_alikes/char_script.h"
#include "velto_app/ocr/rules/latin/latin_chars.h"
#include "velto_app/ocr/rules/symbols/symbol_check.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::DoubledLetters {

namespace {

using LatinChars::folded;
using LatinChars::in;

// Sizes in ems, the em being the line's text height.
// Two letters of a word stand no further apart than this.
constexpr double kLetterGap = 0.4;
// Twins differ in width by no more than this share of the wider (or a pixel and a half), in
// their top and bottom rows by this much of the em (or a pixel), and in ink by this share.
constexpr double kWidthSlack = 0.2;
constexpr double kRowSlack = 0.08;
constexpr double kInkShare = 0.85;
// Twins' ink in a column differs by no more than this share of their tallest column (or a pixel).
constexpr double kColumnSlack = 0.25;
// A kana or kanji is at least this wide.
constexpr double kJapaneseEm = 0.7;
// Twins' ink laid one over the other (a pixel's shift allowed): this share of it is in both.
constexpr double kSameShape = 0.6;

// How wide a character's ink may be, in ems, where the line shows it nowhere else.
struct Span {
    double least, most;
};
Span widthFor(char32_t c) {
    if (in(U"iljI1|", c)) return {0.04, 0.35};
    if (in(U"ftr", c)) return {0.15, 0.55};
    if (in(U"mwMW", c)) return {0.45, 1.05};
    return {0.25, 0.75};
}

bool near(double a, double b, double share, double floor) {
    return std::abs(a - b) <= std::max(floor, share * std::max(a, b));
}

// The run each blob is drawn by (-1 for none): blobs and runs paired in the order of the line,
// each inked run given one blob or more, each blob near its run's steps. The steps place a
// character only roughly, anywhere from its left edge to a little past its right, so a blob is
// not simply the nearest run's: where there are as many blobs as runs, each run takes one.
std::vector<long> ownersOf(const std::vector<Blob>& blobs, const std::vector<SymbolCheck::Run>& runs,
                           const std::vector<bool>& inked, double perStep, double em) {
    std::vector<std::size_t> order; // the inked runs
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (inked[r]) order.push_back(r);
    }
    const std::size_t n = blobs.size(), m = order.size();
    // A run left without a blob, or a blob without a run, costs this many columns.
    const double lone = std::max(4.0, em);
    const auto cost = [&](std::size_t b, std::size_t j) {
        const SymbolCheck::Run& run = runs[order[j]];
        const double from = run.first * perStep, to = (run.last + 1) * perStep;
        const double centre = (blobs[b].left + blobs[b].right) * 0.5;
        const double outside = centre < from ? from - centre : centre > to ? centre - to : 0.0;
        return outside + 0.25 * std::abs(centre - (from + to) * 0.5);
    };
    // best[i][j]: blobs before i placed, the last of them taken by inked run j - 1 (none at j = 0).
    constexpr double kNone = 1e18;
    const std::size_t width = m + 1;
    std::vector<double> best((n + 1) * width, kNone);
    std::vector<long> from((n + 1) * width, -1); // the state before, as i * width + j
    std::vector<bool> taken((n + 1) * width, false); // whether the step there gave the blob to a run
    best[0] = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j <= m; ++j) {
            const double here = best[i * width + j];
            if (here >= kNone) continue;
            const auto step = [&](std::size_t to, double add, bool take) {
                const std::size_t next = (i + 1) * width + to;
                if (here + add >= best[next]) return;
                best[next] = here + add;
                from[next] = static_cast<long>(i * width + j);
                taken[next] = take;
            };
            step(j, lone, false); // a blob of no run (a mark the reading lost)
            if (j > 0) step(j, cost(i, j - 1), true);
            for (std::size_t k = j; k < m; ++k) step(k + 1, cost(i, k) + lone * static_cast<double>(k - j), true);
        }
    }
    std::size_t end = 0;
    for (std::size_t j = 0; j <= m; ++j) {
        const double total = best[n * width + j] + lone * static_cast<double>(m - j);
        if (total < best[n * width + end] + lone * static_cast<double>(m - end)) end = j;
    }
    std::vector<long> owner(n, -1);
    for (long state = static_cast<long>(n * width + end); from[static_cast<std::size_t>(state)] >= 0;) {
        const long before = from[static_cast<std::size_t>(state)];
        const std::size_t i = static_cast<std::size_t>(state) / width, j = static_cast<std::size_t>(state) % width;
        if (taken[static_cast<std::size_t>(state)]) owner[i - 1] = static_cast<long>(order[j - 1]);
        state = before;
    }
    return owner;
}

// The share of two blobs' ink that lies in both, laid one over the other (a pixel's shift allowed).
double overlapOf(const Ink::Map& map, const Blob& a, const Blob& b) {
    double best = 0.0;
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            int both = 0;
            for (int y = a.top; y <= a.bottom; ++y) {
                const int yb = y + dy;
                if (yb < 0 || yb >= map.height) continue;
                for (int x = a.left; x < a.right; ++x) {
                    const int xb = x + b.left - a.left + dx;
                    if (xb < b.left || xb >= b.right) continue;
                    both += map.row(y)[x] != 0 && map.row(yb)[xb] != 0 ? 1 : 0;
                }
            }
            best = std::max(best, static_cast<double>(both) / (a.pixels + b.pixels - both));
        }
    }
    return best;
}

// Whether two blobs hold alike ink in each column, laid one over the other (a pixel's shift
// allowed): an o and a c, or a stem and a kana's first stroke, differ in a column or two.
bool sameColumns(const Ink::Map& map, const Blob& a, const Blob& b) {
    const auto columnOf = [&](const Blob& blob, int x) {
        if (x < blob.left || x >= blob.right) return 0;
        int count = 0;
        for (int y = blob.top; y <= blob.bottom; ++y) count += map.row(y)[x] != 0 ? 1 : 0;
        return count;
    };
    int tallest = 0;
    for (int x = a.left; x < a.right; ++x) tallest = std::max(tallest, columnOf(a, x));
    const int slack = std::max(1, static_cast<int>(kColumnSlack * tallest));
    // Whether a column has ink in the middle third of the blob's rows: an o's right side, not a c's.
    const auto middleOf = [&](const Blob& blob, int x) {
        if (x < blob.left || x >= blob.right) return false;
        const int third = (blob.bottom - blob.top + 1) / 3;
        for (int y = blob.top + third; y <= blob.bottom - third; ++y) {
            if (map.row(y)[x] != 0) return true;
        }
        return false;
    };
    for (int dx = -1; dx <= 1; ++dx) {
        bool alike = true;
        int otherMiddle = 0;
        for (int x = a.left - 2; x < a.right + 2 && alike; ++x) {
            const int xb = x + b.left - a.left + dx;
            alike = std::abs(columnOf(a, x) - columnOf(b, xb)) <= slack;
            otherMiddle += middleOf(a, x) != middleOf(b, xb) ? 1 : 0;
        }
        if (alike && otherMiddle <= 1) return true;
    }
    return false;
}

} // namespace

std::vector<Blob> blobsIn(const Ink::Map& map, int begin, int end) {
    std::vector<Blob> out;
    const Ink::RowSpan rows = Ink::inkRows(map);
    if (rows.height <= 0) return out;
    begin = std::clamp(begin, 0, map.width);
    end = std::clamp(end, begin, map.width);
    Blob current;
    bool open = false;
    for (int x = begin; x <= end; ++x) {
        int count = 0, top = -1, bottom = -1;
        for (int y = rows.top; x < end && y < rows.top + rows.height; ++y) {
            if (map.row(y)[x] == 0) continue;
            ++count;
            if (top < 0) top = y;
            bottom = y;
        }
        // No ink at all: one glyph may come near to parting where a stroke is thin.
        if (count == 0) {
            if (open) out.push_back(current);
            open = false;
            continue;
        }
        if (!open) current = {x, x, top, bottom, 0}, open = true;
        current.right = x + 1;
        current.top = std::min(current.top, top);
        current.bottom = std::max(current.bottom, bottom);
        current.pixels += count;
    }
    return out;
}

bool drawnTwice(const Ink::Map& map, const Blob& a, const Blob& b, char32_t code, double em, double reference) {
    if (em <= 0.0 || b.left - a.right > kLetterGap * em) return false;
    const double slack = std::max(1.0, kRowSlack * em);
    if (!near(a.width(), b.width(), kWidthSlack, 1.5)) return false;
    if (std::abs(a.top - b.top) > slack || std::abs(a.bottom - b.bottom) > slack) return false;
    if (std::min(a.pixels, b.pixels) < kInkShare * std::max(a.pixels, b.pixels)) return false;
    const auto fits = [&](const Blob& blob) {
        if (reference > 0.0) return near(blob.width(), reference, kWidthSlack, 1.5);
        const Span span = widthFor(code);
        return blob.width() >= span.least * em && blob.width() <= span.most * em;
    };
    if (!fits(a) || !fits(b)) return false;
    const double same = overlapOf(map, a, b);
    BT_DEBUG("Doubled letters: {} twins overlap {:.2f}\n", UnicodeConvert::detail::utf32ToUtf8(code), same);
    return same >= kSameShape && sameColumns(map, a, b);
}

void settle(RecText& read, const cv::Mat& line, const float* scores, int steps, int classes,
            const std::vector<std::string>& characters) {
    const std::u32string text = UnicodeConvert::detail::utf8ToUtf32(read.text);
    // Letters and digits of Latin: beside another half-width character.
    const auto latin = [&](std::size_t k) {
        if (!LatinChars::alnum(folded(text[k]))) return false;
        const bool before = k > 0 && LatinChars::halfWidth(folded(text[k - 1]));
        const bool after = k + 1 < text.size() && LatinChars::halfWidth(folded(text[k + 1]));
        return before || after;
    };
    bool any = false;
    for (std::size_t k = 0; k < text.size() && !any; ++k) any = latin(k);
    if (!any || line.empty() || steps <= 0) return;
    const std::vector<SymbolCheck::Run> runs = SymbolCheck::runsOf(scores, steps, classes);
    const std::vector<long> runOf = SymbolCheck::runOfEach(text, runs, characters);
    const Ink::Map map = Ink::mapOf(line);
    const double em = Ink::inkRows(map).height;
    const std::vector<Blob> blobs = blobsIn(map, 0, map.width);
    if (blobs.empty()) return;
    const double perStep = static_cast<double>(line.cols) / steps;
    std::vector<bool> inked(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t c = static_cast<std::size_t>(runs[r].classIndex);
        inked[r] = c == 0 || c > characters.size() || characters[c - 1] != " ";
    }
    const std::vector<long> owner = ownersOf(blobs, runs, inked, perStep, em);
    const auto blobsOf = [&](long run) {
        std::vector<Blob> out;
        for (std::size_t b = 0; b < blobs.size(); ++b) {
            if (owner[b] == run) out.push_back(blobs[b]);
        }
        return out;
    };
    // The character's width where a run of it holds one blob alone: the median of them.
    const auto referenceOf = [&](char32_t c) {
        std::vector<int> widths;
        for (std::size_t j = 0; j < text.size(); ++j) {
            if (folded(text[j]) != c || runOf[j] < 0) continue;
            const std::vector<Blob> own = blobsOf(runOf[j]);
            if (own.size() == 1) widths.push_back(own[0].width());
        }
        if (widths.empty()) return 0.0;
        std::nth_element(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2), widths.end());
        return static_cast<double>(widths[widths.size() / 2]);
    };
    std::vector<std::size_t> twice; // characters read twice, in the order of the line
    for (std::size_t k = 0; k < text.size(); ++k) {
        // An o, c and e differ by an opening a pixel or two wide, too little to tell twins by.
        if (!latin(k) || runOf[k] < 0 || in(U"oce", folded(text[k]))) continue;
        const std::vector<Blob> own = blobsOf(runOf[k]);
        if (own.size() != 2) continue;
        const char32_t c = folded(text[k]);
        const double reference = referenceOf(c);
        BT_DEBUG("Doubled letters: {} at {} holds blobs {}-{} and {}-{} (reference {:.1f}, em {:.0f})\n",
                 UnicodeConvert::detail::utf32ToUtf8(text[k]), k, own[0].left, own[0].right, own[1].left, own[1].right,
                 reference, em);
        // A kana or kanji beside it keeps its em: the twin may be its first stroke (に, い, け).
        // (Before the line's first character, k - 1 wraps past its end and counts as nothing.)
        const auto keepsItsEm = [&](std::size_t j) {
            if (j >= text.size() || !CharScript::japanese(text[j]) || runOf[j] < 0) return true;
            const std::vector<Blob> its = blobsOf(runOf[j]);
            return !its.empty() && its.back().right - its.front().left >= kJapaneseEm * em;
        };
        if (!keepsItsEm(k - 1) || !keepsItsEm(k + 1)) continue;
        // The same character read beside it stands for a third of them, alike, or for none of these.
        const auto thirdTwin = [&](std::size_t j) {
            if (j >= text.size() || folded(text[j]) != c || runOf[j] < 0) return true;
            // Its blob nearest to them (a mark the reading lost may have gone to it too).
            const std::vector<Blob> its = blobsOf(runOf[j]);
            if (its.empty()) return false;
            return j < k ? drawnTwice(map, its.back(), own[0], c, em, reference)
                         : drawnTwice(map, own[1], its.front(), c, em, reference);
        };
        if (!thirdTwin(k - 1) || !thirdTwin(k + 1)) continue;
        if (drawnTwice(map, own[0], own[1], c, em, reference)) twice.push_back(k);
    }
    if (twice.empty()) return;
    std::u32string out = text;
    const bool weighed = read.choices.size() == text.size();
    for (auto it = twice.rbegin(); it != twice.rend(); ++it) {
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(*it), text[*it]);
        if (!weighed) continue;
        const std::vector<CharChoice> twin = read.choices[*it];
        read.choices.insert(read.choices.begin() + static_cast<std::ptrdiff_t>(*it), twin);
    }
    BT_DEBUG("Doubled letters: \"{}\" read as \"{}\"\n", read.text, UnicodeConvert::detail::utf32ToUtf8(out));
    read.text = UnicodeConvert::detail::utf32ToUtf8(out);
}

} // namespace Velto::OCR::DoubledLetters
