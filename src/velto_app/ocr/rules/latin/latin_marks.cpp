#include "velto_app/ocr/rules/latin/latin_marks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/rules/latin/latin_chars.h"
#include "velto_app/ocr/rules/symbols/symbol_check.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::LatinMarks {

namespace {

using LatinChars::folded;
using LatinChars::halfWidth;
using LatinChars::in;

// Sizes in ems, the em being the line's text height.
// A dot's or colon's blob is no wider or taller than this.
constexpr double kSmall = 0.22;
// A dot sits this near the baseline.
constexpr double kOnBaseline = 0.1;
// A colon's upper blob: its bottom this far over the baseline at least, its top at most.
constexpr double kColonLow = 0.2;
constexpr double kColonHigh = 0.8;
// A colon's blobs stand one over the other: their centres this near across.
constexpr double kStacked = 0.12;
// A slash is at least this tall, and leans right by at least this much across its height.
constexpr double kSlashHeight = 0.5;
constexpr double kLean = 0.22;
// A character of the reading may be a mark's when its steps centre this near it (they place
// a character only roughly).
constexpr double kAtMark = 0.5;
// A blob that is no mark belongs to the character whose steps centre nearest to it, this near.
constexpr double kOwnInk = 0.35;

struct Blob {
    int left = 0, top = 0, width = 0, height = 0, label = 0;
    double centre() const { return left + width * 0.5; }
    int bottom() const { return top + height - 1; }
    bool overlapsAcross(const Blob& o) const { return left < o.left + o.width && o.left < left + width; }
};

// The most common bottom of the letters, allowing a pixel or so: the Latin's baseline.
int baselineOf(const std::vector<Blob>& blobs, double em) {
    std::vector<int> bottoms;
    for (const Blob& b : blobs) {
        if (b.height >= 0.3 * em && b.height <= 0.95 * em) bottoms.push_back(b.bottom());
    }
    if (bottoms.size() < 2) return -1;
    const int slack = std::max(1, static_cast<int>(std::lround(0.04 * em)));
    int best = -1, most = 0;
    for (int b : bottoms) {
        const auto near = std::count_if(bottoms.begin(), bottoms.end(), [&](int o) { return std::abs(o - b) <= slack; });
        if (near > most || (near == most && b > best)) best = b, most = static_cast<int>(near);
    }
    return best;
}

// How far a blob's ink moves right per row going up, over the middle of its height (a slash's
// ends are cut square or round); 0 unless every row is a thin cut through one stroke, as a
// slash's are and the rows of a 2's foot, a v's arms or an r's shoulder are not.
// `labels` hold the pieces' labels over columns [left, left + stride) of the rows from `top`.
double leanOf(const Blob& b, const std::vector<int>& labels, int left, int stride, int top) {
    std::vector<double> ys, xs;
    const int thin = std::max(2, b.width * 3 / 5);
    const int from = b.top + b.height / 5, to = b.top + b.height - b.height / 5;
    for (int y = b.top; y < b.top + b.height; ++y) {
        const int* row = labels.data() + static_cast<std::ptrdiff_t>(y - top) * stride;
        double sum = 0.0;
        int count = 0, first = -1, last = -1;
        for (int x = b.left; x < b.left + b.width; ++x) {
            if (row[x - left] != b.label) continue;
            sum += x, ++count;
            if (first < 0) first = x;
            last = x;
        }
        if (count == 0 || last - first + 1 > thin) return 0.0;
        if (y < from || y >= to) continue;
        ys.push_back(y);
        xs.push_back(sum / count);
    }
    if (ys.size() < 3) return 0.0;
    double my = 0.0, mx = 0.0;
    for (std::size_t i = 0; i < ys.size(); ++i) my += ys[i], mx += xs[i];
    my /= static_cast<double>(ys.size());
    mx /= static_cast<double>(xs.size());
    double sxy = 0.0, syy = 0.0;
    for (std::size_t i = 0; i < ys.size(); ++i) sxy += (ys[i] - my) * (xs[i] - mx), syy += (ys[i] - my) * (ys[i] - my);
    return syy > 0.0 ? -sxy / syy : 0.0;
}

struct Found {
    std::vector<Mark> marks;
    std::vector<double> letters; // centres of the blobs that are no marks
    double em = 0.0;
};

Found find(const Ink::Map& map, int from, int to) {
    Found out;
    const int em = Ink::inkRows(map).height;
    if (em <= 0 || map.width <= 0) return out;
    out.em = em;
    // The letters either side of the marks' columns, whole.
    const int begin = std::clamp(from - em / 2, 0, map.width), end = std::clamp(to + em / 2, begin, map.width);
    const Ink::RowSpan rows = Ink::inkRows(map);
    std::vector<int> labels;
    std::vector<Blob> blobs;
    for (const Ink::Piece& p : Ink::piecesIn(map, begin, end, rows, labels)) {
        blobs.push_back({begin + p.left, rows.top + p.top, p.width(), p.height(), p.label});
    }
    const auto inside = [&](const Blob& b) { return b.centre() >= from && b.centre() < to; };
    const int baseline = baselineOf(blobs, em);
    if (baseline < 0) return out;
    const auto small = [&](const Blob& b) { return std::max(b.width, b.height) <= kSmall * em; };
    const auto onBaseline = [&](const Blob& b) { return std::abs(b.bottom() - baseline) <= kOnBaseline * em; };
    // Whether a blob other than `b` and `partner` stands over or under it, or ends just over it
    // a little to the side (a thin stroke's end cut off by the ink's threshold).
    const int side = static_cast<int>(std::lround(kSmall * em));
    const auto alone = [&](const Blob& b, const Blob* partner) {
        const Blob wider{b.left - side, b.top, b.width + 2 * side, b.height, b.label};
        return std::none_of(blobs.begin(), blobs.end(), [&](const Blob& o) {
            if (o.label == b.label || (partner != nullptr && o.label == partner->label)) return false;
            return o.overlapsAcross(b) || (o.overlapsAcross(wider) && o.bottom() < b.top && o.bottom() >= b.top - side);
        });
    };
    std::vector<bool> used(blobs.size(), false);
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        const Blob& b = blobs[i];
        if (!inside(b) || !small(b) || !onBaseline(b)) continue;
        const Blob* upper = nullptr;
        std::size_t upperIndex = 0;
        for (std::size_t j = 0; j < blobs.size(); ++j) {
            const Blob& u = blobs[j];
            if (j == i || !small(u) || std::abs(u.centre() - b.centre()) > kStacked * em) continue;
            if (u.bottom() <= baseline - kColonLow * em && u.top >= baseline - kColonHigh * em) upper = &u, upperIndex = j;
        }
        if (upper != nullptr && alone(b, upper) && alone(*upper, &b)) {
            out.marks.push_back({U':', (b.centre() + upper->centre()) * 0.5});
            used[i] = used[upperIndex] = true;
        } else if (upper == nullptr && alone(b, nullptr) && b.height <= 1.5 * b.width + 1) {
            out.marks.push_back({U'.', b.centre()});
            used[i] = true;
        }
    }
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        const Blob& b = blobs[i];
        if (used[i] || !inside(b) || b.height < kSlashHeight * em || b.height > 1.1 * em) continue;
        const double lean = leanOf(b, labels, begin, end - begin, rows.top);
        if (lean >= kLean) {
            out.marks.push_back({U'/', b.centre()});
            used[i] = true;
        }
    }
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        if (!used[i] && blobs[i].height >= 0.15 * em) out.letters.push_back(blobs[i].centre());
    }
    std::sort(out.marks.begin(), out.marks.end(), [](const Mark& a, const Mark& b) { return a.centre < b.centre; });
    // A thin stroke the threshold cut in two is one mark.
    const auto pieceOfOne = [&](const Mark& a, const Mark& b) { return a.code == b.code && b.centre - a.centre < kStacked * em; };
    out.marks.erase(std::unique(out.marks.begin(), out.marks.end(), pieceOfOne), out.marks.end());
    return out;
}

// What the recogniser gives for a mark it took for a letter or digit (a slash's thin stroke, a
// colon's two dots as one stroke or as the round ends of a 3 or 5) or for a sign.
bool likeMark(char32_t mark, char32_t c) {
    if (!LatinChars::alnum(c)) return true;
    if (mark == U'/') return in(U"lIjJf1it", c);
    if (mark == U':') return in(U"lIij135", c);
    return false;
}

// The same mark, as the reading may give it.
bool sameMark(char32_t mark, char32_t c) {
    if (mark == U'.') return in(U".。．", c);
    if (mark == U':') return in(U":：", c);
    return folded(c) == mark;
}

} // namespace

std::vector<Mark> marksIn(const cv::Mat& line, int from, int to) { return find(Ink::mapOf(line), from, to).marks; }

void settle(RecText& read, const cv::Mat& line, const float* scores, int steps, int classes,
            const std::vector<std::string>& characters) {
    const std::u32string text = UnicodeConvert::detail::utf8ToUtf32(read.text);
    // Spans of half-width characters (and spaces and full-width forms read between them)
    // holding two half-width letters or digits or more: full-width digits in Japanese text
    // take full-width marks, which the recogniser reads.
    struct Span {
        std::size_t from, to;
    };
    std::vector<Span> spans;
    for (std::size_t i = 0; i < text.size();) {
        if (!halfWidth(folded(text[i]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        int alnum = 0;
        while (end < text.size() && (halfWidth(folded(text[end])) || text[end] == U' ')) {
            alnum += LatinChars::alnum(text[end]) ? 1 : 0;
            ++end;
        }
        while (end > i && text[end - 1] == U' ') --end;
        if (alnum >= 2) spans.push_back({i, end});
        i = std::max(end, i + 1);
    }
    if (spans.empty() || line.empty() || steps <= 0) return;
    const std::vector<SymbolCheck::Run> runs = SymbolCheck::runsOf(scores, steps, classes);
    const std::vector<long> runOf = SymbolCheck::runOfEach(text, runs, characters);
    const double perStep = static_cast<double>(line.cols) / steps;
    constexpr double kUnplaced = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> centre(text.size(), kUnplaced);
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (runOf[k] < 0) continue;
        const SymbolCheck::Run& run = runs[static_cast<std::size_t>(runOf[k])];
        centre[k] = (run.first + run.last + 1) * 0.5 * perStep;
    }
    std::u32string out = text;
    struct Insert {
        std::size_t before;
        char32_t code;
    };
    std::vector<Insert> inserts; // in the order of the line
    Ink::Map map;                 // made for the first span
    for (const Span& s : spans) {
        if (std::isnan(centre[s.from]) || std::isnan(centre[s.to - 1])) continue;
        if (map.width == 0) map = Ink::mapOf(line);
        const Found found = find(map, static_cast<int>(centre[s.from]) - 1, static_cast<int>(centre[s.to - 1]) + 2);
        const double em = found.em;
        std::vector<bool> claimed(text.size(), false);
        // Each blob that is no mark belongs to the character whose steps centre nearest to it.
        std::vector<int> owned(text.size(), 0);
        for (double c : found.letters) {
            std::size_t best = text.size();
            for (std::size_t k = s.from; k < s.to; ++k) {
                if (!std::isnan(centre[k]) && (best == text.size() || std::abs(centre[k] - c) < std::abs(centre[best] - c))) best = k;
            }
            if (best < text.size() && std::abs(centre[best] - c) <= kOwnInk * em) ++owned[best];
        }
        const auto ownInk = [&](std::size_t k) { return owned[k] > 0; };
        // First each mark the recogniser read as itself: the nearest pairs of a mark and the same
        // character, so that another mark near it is not taken for it.
        struct Pair {
            double distance;
            std::size_t mark, k;
        };
        std::vector<Pair> pairs;
        for (std::size_t j = 0; j < found.marks.size(); ++j) {
            for (std::size_t k = s.from; k < s.to; ++k) {
                if (std::isnan(centre[k]) || !sameMark(found.marks[j].code, out[k])) continue;
                const double d = std::abs(centre[k] - found.marks[j].centre);
                if (d <= kAtMark * em) pairs.push_back({d, j, k});
            }
        }
        std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.distance < b.distance; });
        std::vector<bool> matched(found.marks.size(), false);
        for (const Pair& p : pairs) {
            if (!matched[p.mark] && !claimed[p.k]) matched[p.mark] = claimed[p.k] = true;
        }
        for (std::size_t j = 0; j < found.marks.size(); ++j) {
            if (matched[j]) continue;
            const Mark& m = found.marks[j];
            // A space or sign beside the mark read is the room around it, not another.
            const auto besideSame = [&](std::size_t k) {
                return m.code != U'/' && ((k > 0 && sameMark(m.code, out[k - 1])) || (k + 1 < out.size() && sameMark(m.code, out[k + 1])));
            };
            // The nearest character, and the nearest that may be this mark: a letter or sign alike
            // with no ink of its own.
            std::size_t nearest = text.size(), alike = text.size();
            const auto nearer = [&](std::size_t k, std::size_t than) {
                return than == text.size() || std::abs(centre[k] - m.centre) < std::abs(centre[than] - m.centre);
            };
            for (std::size_t k = s.from; k < s.to; ++k) {
                if (std::isnan(centre[k])) continue;
                if (nearer(k, nearest)) nearest = k;
                if (claimed[k] || std::abs(centre[k] - m.centre) > kAtMark * em) continue;
                if (!ownInk(k) && likeMark(m.code, folded(out[k])) && !besideSame(k) && nearer(k, alike)) alike = k;
            }
            if (nearest == text.size()) continue;
            BT_DEBUG("Latin marks: a {} at column {:.0f} read nowhere (nearest {} at {:.0f})\n",
                     UnicodeConvert::detail::utf32ToUtf8(m.code), m.centre,
                     UnicodeConvert::detail::utf32ToUtf8(out[nearest]), centre[nearest]);
            // The mark read as a letter, or a space read in its room.
            if (alike < text.size()) {
                out[alike] = m.code;
                claimed[alike] = true;
                continue;
            }
            // Left out: it goes between the two characters around it, both of the span.
            const std::size_t before = m.centre > centre[nearest] ? nearest + 1 : nearest;
            if (before <= s.from || before >= s.to) continue;
            if (std::isnan(centre[before - 1]) || std::isnan(centre[before])) continue;
            if (!(centre[before - 1] < m.centre && m.centre < centre[before])) continue;
            // Beside a mark the recogniser did read, the picture's blob is most likely that one
            // (but a slash of "//" may have gone into the other).
            const auto fits = [&](char32_t c) {
                return LatinChars::alnum(folded(c)) || c == U' ' || (m.code == U'/' && in(U"/:", c));
            };
            if (!fits(out[before - 1]) || !fits(out[before])) continue;
            inserts.push_back({before, m.code});
        }
    }
    if (out == text && inserts.empty()) return;
    const bool weighed = read.choices.size() == text.size();
    for (auto it = inserts.rbegin(); it != inserts.rend(); ++it) {
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(it->before), it->code);
        if (weighed) {
            read.choices.insert(read.choices.begin() + static_cast<std::ptrdiff_t>(it->before), std::vector<CharChoice>{});
        }
    }
    BT_DEBUG("Latin marks: \"{}\" read as \"{}\"\n", read.text, UnicodeConvert::detail::utf32ToUtf8(out));
    read.text = UnicodeConvert::detail::utf32ToUtf8(out);
}

} // namespace Velto::OCR::LatinMarks
