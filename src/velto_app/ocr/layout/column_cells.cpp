#include "velto_app/ocr/layout/column_cells.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/layout/sideways_reading.h"
#include "velto_app/ocr/layout/sideways_runs.h"

namespace Velto::OCR::ColumnCells {

namespace {

constexpr float kPitchPerInkWidth = 1.08f; // glyphs fill about nine tenths of their em
constexpr double kPitchFrom = 0.8;         // the em lies within these shares of the estimate
constexpr double kPitchTo = 1.25;
// A hand-lettered face (Kiloji) draws its glyphs far narrower than its em; when no grid in the
// usual range keeps its cuts out of the ink, a clean grid up to this share is the column's.
constexpr double kNarrowFacePitchTo = 1.5;
// The line's margin above and below its slots, of the pitch. A horizontal line's crop is about
// as tall as its glyphs and a seventh of them at each side; a quarter of the em keeps a
// column's tall marks and low small kana clear of the edge. A narrow face's glyphs are drawn
// small in their em: with the em's margins they stood smaller in the line than in any face the
// recogniser knows (中 read as ゃ, よ as ょ), so its line keeps the crop's margins.
constexpr int kMarginPerPitch = 4;
constexpr int kNarrowFaceMarginPerPitch = 6;
constexpr double kPitchStep = 0.03;        // pixels: a 0.03 drift over 30 characters is a pixel
constexpr double kOffsetStep = 0.25;
constexpr double kCutSlack = 0.1;          // of the pitch, around the cut's place on the grid
constexpr int kMinPitch = 6;
constexpr float kUncertainCrossing = 0.25f; // of the ink width: a cut crossing more is uncertain
constexpr float kSmallKanaSize = 0.75f;    // of the pitch: a full-size kana fills more
constexpr float kSmallKanaAspect = 1.6f;   // the longer side at most this many times the shorter
constexpr float kSmallKanaShift = 0.03f;   // of the pitch: its centre right of and above the cell's
constexpr float kBarBend = 1.5f;           // pixels a bar's rows may stray from its axis (rounding)
constexpr int kFaintBarContrast = Ink::kMinContrast / 4;
constexpr int kFaintBarFloorInk = 2;       // pixels per pitch: the most ink over the floor a faint bar has
constexpr float kFaintBarCrumbs = 0.5f;    // of a faint bar's pixels: the most other faint ink beside it
constexpr float kFaintBarOwnStroke = 0.4f; // of its height: a run over the floor this long is a stroke

struct InkBox {
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive; right < left when empty
    bool empty() const { return right < left; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// The ink columns' extent, ignoring columns with a stray pixel or two.
bool inkColumns(const Ink::Map& ink, int& left, int& right) {
    std::vector<int> counts(static_cast<std::size_t>(ink.width), 0);
    for (int y = 0; y < ink.height; ++y) {
        const std::uint8_t* row = ink.row(y);
        for (int x = 0; x < ink.width; ++x) counts[static_cast<std::size_t>(x)] += row[x];
    }
    const int floor = std::max(1, ink.height / 100);
    left = 0;
    while (left < ink.width && counts[static_cast<std::size_t>(left)] < floor) ++left;
    right = ink.width - 1;
    while (right >= left && counts[static_cast<std::size_t>(right)] < floor) --right;
    return right >= left;
}

cv::Vec3b backgroundColour(const cv::Mat& image, const Ink::Map& ink) {
    // The mean of the background pixels.
    double sum[3] = {0, 0, 0};
    long n = 0;
    for (int y = 0; y < image.rows; ++y) {
        const std::uint8_t* row = ink.row(y);
        const cv::Vec3b* px = image.ptr<cv::Vec3b>(y);
        for (int x = 0; x < image.cols; ++x) {
            if (row[x] != 0) continue;
            for (int c = 0; c < 3; ++c) sum[c] += px[x][c];
            ++n;
        }
    }
    if (n == 0) return {255, 255, 255};
    return {static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
            static_cast<std::uint8_t>(sum[2] / n)};
}

} // namespace

namespace {

struct Cutting {
    std::vector<Cell> cells;
    int pitch = 0;
    double exactPitch = 0;
    bool uncertain = false;
    bool narrowFace = false; // the grid is wider than the ink's usual share allows
};

// Ink summed over a window of rows around each row: a cut scored on it is drawn to the middle
// of a gap rather than to its edge.
std::vector<double> windowed(const std::vector<int>& rowInk, int radius) {
    const int n = static_cast<int>(rowInk.size());
    std::vector<long> prefix(static_cast<std::size_t>(n) + 1, 0);
    for (int y = 0; y < n; ++y) prefix[static_cast<std::size_t>(y) + 1] = prefix[static_cast<std::size_t>(y)] + rowInk[static_cast<std::size_t>(y)];
    std::vector<double> out(static_cast<std::size_t>(n));
    for (int y = 0; y < n; ++y) {
        const int a = std::max(0, y - radius), b = std::min(n, y + radius + 1);
        out[static_cast<std::size_t>(y)] = static_cast<double>(prefix[static_cast<std::size_t>(b)] - prefix[static_cast<std::size_t>(a)]);
    }
    return out;
}

struct Grid {
    double pitch = 0;
    double offset = 0; // the row of the cut above the first character
};

// Vertical text sets every character in an em square of its own, so the cuts between
// characters lie on a regular grid. The grid whose cuts cross the least ink is the column's;
// fitting all cuts at once keeps thin strokes, wide gaps inside a character (こ, 三) and tight
// serif spacing from pulling single cuts off the character boundaries. The ink width only
// bounds the pitch: it is the widest glyph's, a little less than the em.
// `fixed`: the pitch is known (the column's, for a piece of it), only the offset is searched.
Grid fitGrid(const std::vector<int>& rowInk, int first, int last, double estimate, int inkWidth, bool fixed) {
    const int radius = std::max(1, static_cast<int>(estimate / 8));
    const std::vector<double> around = windowed(rowInk, radius);
    const int rows = static_cast<int>(rowInk.size());
    const auto at = [&](const auto& values, double y) {
        const int row = static_cast<int>(std::lround(y));
        return row < 0 || row >= rows ? 0.0 : static_cast<double>(values[static_cast<std::size_t>(row)]);
    };
    const double windowArea = static_cast<double>(inkWidth) * (2 * radius + 1);
    Grid best{estimate, static_cast<double>(first) - 1};
    double bestScore = -1, bestCrossed = 0;
    // `clean`: only grids whose cuts cross no ink at all.
    const auto search = [&](double from, double to, bool clean) {
        for (double pitch = from; pitch <= to; pitch += kPitchStep) {
            for (double offset = first - pitch; offset <= first; offset += kOffsetStep) {
                int cuts = 0;
                for (double y = offset + pitch; y < last; y += pitch) ++cuts;
                if (cuts == 0) continue;
                // The ink crossed so far bounds the score from below: a grid that cannot win is
                // left as soon as it crosses too much.
                double crossed = 0, near = 0;
                bool beaten = false;
                for (double y = offset + pitch; y < last && !beaten; y += pitch) {
                    crossed += at(rowInk, y);
                    near += at(around, y);
                    beaten = bestScore >= 0 && 1000.0 * crossed / cuts >= bestScore;
                }
                if (beaten || (clean && crossed > 0)) continue;
                // The ink the cuts cross decides; among grids crossing as little, the one whose
                // cuts sit in the middle of the gaps, then the pitch nearest the estimate.
                const double score = 1000.0 * crossed / cuts + near / (cuts * windowArea) +
                                     1e-3 * std::abs(pitch - estimate) / estimate;
                if (bestScore < 0 || score < bestScore) {
                    bestScore = score;
                    bestCrossed = crossed;
                    best = {pitch, offset};
                }
            }
        }
    };
    if (fixed) {
        search(estimate, estimate, false);
        return best;
    }
    search(kPitchFrom * estimate, kPitchTo * estimate, false);
    // A wider grid must be clean: a column with brackets or marks that leave gaps a pitch and a
    // half apart would otherwise take it.
    if (bestCrossed > 0) search(kPitchTo * estimate + kPitchStep, kNarrowFacePitchTo * estimate, true);
    return best;
}

// `piece`: a part of a column between sideways runs, which may hold a single character; its
// pitch is estimated from `inkWidth`, the whole column's, or is `pitch` when that is given.
Cutting cutColumn(const cv::Mat& column, const Ink::Map& ink, bool piece = false, int inkWidth = 0, double pitch = 0) {
    Cutting out;
    if (column.empty() || column.type() != CV_8UC3) return out;
    int left = 0, right = 0;
    if (!inkColumns(ink, left, right)) return out;
    const double estimate = pitch > 0 ? pitch : (piece ? inkWidth : right - left + 1) * kPitchPerInkWidth;
    if (estimate < kMinPitch) return out;

    std::vector<int> rowInk(static_cast<std::size_t>(ink.height), 0);
    for (int y = 0; y < ink.height; ++y) {
        const std::uint8_t* row = ink.row(y);
        for (int x = left; x <= right; ++x) rowInk[static_cast<std::size_t>(y)] += row[x];
    }
    int first = 0;
    while (first < ink.height && rowInk[static_cast<std::size_t>(first)] == 0) ++first;
    if (first >= ink.height) return out;
    int last = ink.height - 1;
    while (last > first && rowInk[static_cast<std::size_t>(last)] == 0) --last;

    const Grid grid = fitGrid(rowInk, first, last, estimate, right - left + 1, pitch > 0);
    out.narrowFace = pitch <= 0 && grid.pitch > kPitchTo * estimate;
    // Each cut settles in the emptiest row near its place on the grid, the nearest among equals,
    // for characters a row off the grid after rounding.
    const int slack = std::max(1, static_cast<int>(grid.pitch * kCutSlack));
    std::vector<int> cuts;
    for (double y = grid.offset; ; y += grid.pitch) {
        const int expected = static_cast<int>(std::lround(y));
        if (expected > last) {
            cuts.push_back(std::min(ink.height, std::max(expected, last + 1)));
            break;
        }
        int cut = std::clamp(expected, 0, ink.height - 1);
        if (expected > first) {
            for (int r = std::max(0, expected - slack); r <= std::min(ink.height - 1, expected + slack); ++r) {
                const int a = rowInk[static_cast<std::size_t>(r)], b = rowInk[static_cast<std::size_t>(cut)];
                if (a < b || (a == b && std::abs(r - expected) < std::abs(cut - expected))) cut = r;
            }
        }
        if (cuts.empty() || cut > cuts.back()) cuts.push_back(cut);
    }
    // A cut between two characters that still crosses more ink than the edge of a stroke: two
    // glyphs touch there, or the grid is not the column's (a face set tighter or looser than
    // its ink suggests).
    const int crossing = std::max(2, static_cast<int>(kUncertainCrossing * (right - left + 1)));
    for (std::size_t k = 1; k + 1 < cuts.size(); ++k) {
        if (rowInk[static_cast<std::size_t>(cuts[k])] > crossing) out.uncertain = true;
    }
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const Cell c{cuts[k], cuts[k + 1]};
        bool any = false;
        for (int y = c.top; y < c.bottom && !any; ++y) any = rowInk[static_cast<std::size_t>(y)] > 0;
        if (any) out.cells.push_back(c); // cells with no ink (spaces) are dropped
    }
    if (out.cells.size() < 2 && !piece) out.cells.clear();
    out.pitch = static_cast<int>(std::lround(grid.pitch));
    out.exactPitch = grid.pitch;
    return out;
}

} // namespace

std::vector<Cell> findCells(const cv::Mat& column) {
    if (column.empty() || column.type() != CV_8UC3) return {};
    return cutColumn(column, Ink::mapOf(column)).cells;
}

namespace {

// A cell's ink laid out as its slot square: 1 ink, 0 background.
struct SquareInk {
    int size = 0;
    std::vector<std::uint8_t> cells;
    bool at(int x, int y) const { return cells[static_cast<std::size_t>(y) * size + x] != 0; }
};

InkBox boxOf(const SquareInk& square) {
    InkBox box{square.size, square.size, -1, -1};
    for (int y = 0; y < square.size; ++y) {
        for (int x = 0; x < square.size; ++x) {
            if (!square.at(x, y)) continue;
            box.left = std::min(box.left, x), box.right = std::max(box.right, x);
            box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
        }
    }
    if (box.right < 0) return InkBox{};
    return box;
}

// The largest 8-connected piece of ink: its box, its pixels, and all the square's ink pixels.
struct Piece {
    InkBox box;
    int pixels = 0;
    int allPixels = 0;
};

// The square's 8-connected pieces of ink.
std::vector<Piece> piecesOf(const SquareInk& square) {
    const int p = square.size;
    std::vector<int> label(square.cells.size(), 0);
    std::vector<int> stack;
    std::vector<Piece> out;
    int next = 0;
    for (int start = 0; start < p * p; ++start) {
        if (square.cells[static_cast<std::size_t>(start)] == 0 || label[static_cast<std::size_t>(start)] != 0) continue;
        ++next;
        Piece piece{InkBox{p, p, -1, -1}, 0, 0};
        stack.assign(1, start);
        label[static_cast<std::size_t>(start)] = next;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % p, y = at / p;
            ++piece.pixels;
            piece.box.left = std::min(piece.box.left, x), piece.box.right = std::max(piece.box.right, x);
            piece.box.top = std::min(piece.box.top, y), piece.box.bottom = std::max(piece.box.bottom, y);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= p || ny >= p) continue;
                    const std::size_t n = static_cast<std::size_t>(ny) * p + nx;
                    if (square.cells[n] == 0 || label[n] != 0) continue;
                    label[n] = next;
                    stack.push_back(static_cast<int>(n));
                }
            }
        }
        out.push_back(piece);
    }
    return out;
}

Piece largestPiece(const SquareInk& square) {
    Piece best;
    int all = 0;
    for (const Piece& piece : piecesOf(square)) {
        all += piece.pixels;
        if (piece.pixels > best.pixels) best = piece;
    }
    best.allPixels = all;
    return best;
}

// The box around the pieces that make the glyph, leaving out the crumbs a cut took from the
// neighbouring characters (a piece of less than a tenth of the largest one's ink).
InkBox glyphBox(const SquareInk& square) {
    const std::vector<Piece> pieces = piecesOf(square);
    int largest = 0;
    for (const Piece& piece : pieces) largest = std::max(largest, piece.pixels);
    InkBox box{square.size, square.size, -1, -1};
    for (const Piece& piece : pieces) {
        if (piece.pixels * 10 < largest) continue;
        box.left = std::min(box.left, piece.box.left), box.right = std::max(box.right, piece.box.right);
        box.top = std::min(box.top, piece.box.top), box.bottom = std::max(box.bottom, piece.box.bottom);
    }
    return box.right < 0 ? InkBox{} : box;
}

// Small punctuation in the top right of its cell (the vertical 、 and 。): the cell's main
// piece of ink is small and up right, whatever crumbs of the neighbouring character the
// cut left at its edge.
bool smallMark(const SquareInk& square, float& cx, float& cy) {
    const Piece piece = largestPiece(square);
    if (piece.pixels == 0 || piece.pixels * 10 < piece.allPixels * 6) return false;
    const float p = static_cast<float>(square.size);
    const float w = static_cast<float>(piece.box.width()), h = static_cast<float>(piece.box.height());
    cx = (piece.box.left + piece.box.right) / 2.0f, cy = (piece.box.top + piece.box.bottom) / 2.0f;
    return w < 0.45f * p && h < 0.45f * p && cx > 0.55f * p && cy < 0.45f * p;
}

// A small kana as vertical text sets it: a glyph of about two thirds of the em in the cell's
// top right, where horizontal text has it in the bottom left (ゃ, ッ). About as wide as high:
// an upright corner bracket (a face without vertical forms) is as small and as high up.
bool smallKana(const InkBox& box, int p) {
    const float size = static_cast<float>(p);
    const float cx = (box.left + box.right) / 2.0f, cy = (box.top + box.bottom) / 2.0f;
    return box.width() < kSmallKanaSize * size && box.height() < kSmallKanaSize * size &&
           std::min(box.width(), box.height()) > 0.25f * size &&
           std::max(box.width(), box.height()) < kSmallKanaAspect * std::min(box.width(), box.height()) &&
           cx > (0.5f + kSmallKanaShift) * size &&
           cy < (0.5f - kSmallKanaShift) * size;
}

// How far both ends of a stroke stand off its middle to the same side (the median of the rows'
// middles over a fifth of the stroke at each end and at its middle); 0 when they stand to either
// side, as a slanted bar's do, or in line, as a bar's whose serif swells one end.
float bentBy(const std::vector<float>& middles) {
    const std::size_t n = middles.size();
    if (n < 5) return 0.0f;
    const std::size_t band = std::max<std::size_t>(1, n / 5);
    const auto medianFrom = [&](std::size_t from) {
        std::vector<float> v(middles.begin() + static_cast<std::ptrdiff_t>(from),
                             middles.begin() + static_cast<std::ptrdiff_t>(from + band));
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(band / 2), v.end());
        return v[band / 2];
    };
    const float middle = medianFrom(n / 2 - band / 2);
    const float top = medianFrom(0) - middle, bottom = medianFrom(n - band) - middle;
    if (top * bottom <= 0.0f) return 0.0f;
    return std::min(std::abs(top), std::abs(bottom));
}

int medianOf(std::vector<int> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// An upright corner bracket as a face without vertical forms draws it: a stem with a short head
// reaching right from its top (「) or a foot reaching left from its bottom (」), to that side
// only, its middle straight. At small sizes the head is too short for the width test that bars
// otherwise get. `froms` and `tos` are the rows' ink extents from the top.
bool uprightBracket(const std::vector<int>& froms, const std::vector<int>& tos) {
    const std::size_t n = froms.size();
    if (n < 6) return false;
    const int left = medianOf(froms), right = medianOf(tos);
    // Further than the stem is wide and by three pixels or more, from the very end row: a serif's
    // swell tapers off over its last rows and reaches no further than the stem's width, or two
    // pixels where the stem is thinned to one.
    const int reach = std::max(3, right - left + 2);
    const std::size_t end = std::max<std::size_t>(1, n / 4);
    // How the rows [a, b) stand off the stem: farthest to the left and to the right.
    const auto offStem = [&](std::size_t a, std::size_t b, int& outLeft, int& outRight) {
        outLeft = 0, outRight = 0;
        for (std::size_t i = a; i < b; ++i) {
            outLeft = std::max(outLeft, left - froms[i]);
            outRight = std::max(outRight, tos[i] - right);
        }
    };
    int topLeft = 0, topRight = 0, middleLeft = 0, middleRight = 0, bottomLeft = 0, bottomRight = 0;
    offStem(0, end, topLeft, topRight);
    offStem(end, n - end, middleLeft, middleRight);
    offStem(n - end, n, bottomLeft, bottomRight);
    if (middleLeft > 1 || middleRight > 1) return false;
    // At small sizes antialiasing widens a one-pixel stem to two: a head as long as the stem is
    // wide still tells, where its two end rows reach that far and the next one is back on the stem
    // (a stroke meeting the stem at a corner, where a serif tapers).
    const int shortReach = std::max(2, right - left + 1);
    const bool shortHead = tos[0] - right >= shortReach && tos[1] - right >= shortReach && tos[2] - right <= 0;
    const bool shortFoot =
        left - froms[n - 1] >= shortReach && left - froms[n - 2] >= shortReach && left - froms[n - 3] <= 0;
    const bool head = (tos[0] - right >= reach || shortHead) && topLeft <= 1 && bottomLeft <= 1 && bottomRight <= 1;
    const bool foot =
        (left - froms[n - 1] >= reach || shortFoot) && bottomRight <= 1 && topLeft <= 1 && topRight <= 1;
    return head || foot;
}

enum class Form {
    Upright,     // read as it stands
    Bar,         // the long-vowel mark set vertically: lies down
    SmallMark,   // small punctuation in the top right: moves to the bottom left
    SmallKana,   // a small kana set vertically, in the top right: moves to the bottom left
    Bracket,     // a corner bracket set vertically: turns back a quarter
};

// Whether the ink is a tall thin stroke (a bar's or another's) and, if it is, whether it is a bar:
// one straight stroke, every row of it inked. An exclamation mark has its dot apart; an upright
// corner bracket (a face without vertical forms) a head or a foot much wider than its stem.
std::optional<bool> barOf(const SquareInk& square, const InkBox& box) {
    const int p = square.size;
    const float w = static_cast<float>(box.width()), h = static_cast<float>(box.height());
    if (!(h > 0.55f * p && w < 0.3f * p)) return std::nullopt;
    std::vector<int> spans, froms, tos;
    std::vector<float> middles;
    for (int y = box.top; y <= box.bottom; ++y) {
        int from = box.right + 1, to = box.left - 1;
        for (int x = box.left; x <= box.right; ++x) {
            if (square.at(x, y)) from = std::min(from, x), to = std::max(to, x);
        }
        if (to < from) return false;
        spans.push_back(to - from + 1);
        froms.push_back(from);
        tos.push_back(to);
        middles.push_back((from + to) / 2.0f);
    }
    // A bar runs straight, upright or a little slanted; a stroke bent in its middle is a
    // kana (a narrow face's く, which lying down would read as へ).
    if (bentBy(middles) > std::max(kBarBend, 0.4f * w)) return false;
    if (uprightBracket(froms, tos)) return false;
    const int typical = medianOf(spans);
    // A serif face's bar swells a little at its ends; a bracket's foot is a stroke of its own.
    return !(w > 2.5f * typical + 1 && w >= 0.2f * p);
}

// A thin face's bar at a small size (a mincho's hairline between its thicker ends, a pixel wide and
// shared between two pixel columns) keeps only its ends, or one, over the ink floor: the cell's ink
// at a quarter of the floor (`pixels` its pixels on `background`) is a bar, where the ink over the
// floor has no long stroke of its own (an exclamation mark's stroke, whose dot the faint ink joins
// to it, or a bracket's stem).
bool faintBar(const SquareInk& square, const cv::Mat& pixels, int background) {
    const int p = square.size;
    // A character's strokes hold far more ink over the floor than a hairline's ends.
    if (std::count(square.cells.begin(), square.cells.end(), 1) > kFaintBarFloorInk * p) return false;
    SquareInk faint{p, std::vector<std::uint8_t>(square.cells.size(), 0)};
    for (int y = 0; y < p; ++y) {
        const std::uint8_t* row = pixels.ptr<std::uint8_t>(y);
        for (int x = 0; x < p; ++x) {
            const int contrast = std::abs(Ink::brightness(row + 3 * x, 3) - background);
            faint.cells[static_cast<std::size_t>(y) * p + x] = contrast >= kFaintBarContrast ? 1 : 0;
        }
    }
    // The stroke is the faint ink's largest piece; the anti-aliased edges of the neighbours' strokes
    // the cell's cuts passed near are crumbs beside it, a second stroke (リ) is not.
    const Piece stroke = largestPiece(faint);
    const float crumbs = static_cast<float>(stroke.allPixels - stroke.pixels);
    if (stroke.pixels == 0 || crumbs > kFaintBarCrumbs * static_cast<float>(stroke.pixels)) return false;
    const InkBox& box = stroke.box;
    if (barOf(faint, box) != std::optional<bool>(true)) return false;
    int run = 0, longest = 0;
    for (int y = box.top; y <= box.bottom; ++y) {
        bool any = false;
        for (int x = box.left; x <= box.right && !any; ++x) any = square.at(x, y);
        run = any ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return static_cast<float>(longest) < kFaintBarOwnStroke * static_cast<float>(box.height());
}

// The vertical forms that horizontal text draws differently, told from the ink's shape.
Form formOf(const SquareInk& square) {
    const int p = square.size;
    const InkBox box = boxOf(square);
    if (box.empty()) return Form::Upright;
    const float w = static_cast<float>(box.width()), h = static_cast<float>(box.height());
    const float cy = (box.top + box.bottom) / 2.0f;
    // The rows of a column of the box that hold ink, as [from, to]; to < from when none.
    const auto inkRows = [&](int x, int& from, int& to) {
        from = box.bottom + 1, to = box.top - 1;
        for (int y = box.top; y <= box.bottom; ++y) {
            if (square.at(x, y)) from = std::min(from, y), to = std::max(to, y);
        }
    };
    if (const std::optional<bool> bar = barOf(square, box)) return *bar ? Form::Bar : Form::Upright;
    float markX = 0, markY = 0;
    if (smallMark(square, markX, markY)) return Form::SmallMark;
    if (w > 0.4f * p && h > 0.15f * p && h < 0.55f * p && h < 0.8f * w && std::abs(cy - p / 2.0f) > 0.08f * p) {
        // ﹁ is a stroke along the top of its ink with a leg down at the right end, in the cell's
        // lower half; ﹂ a stroke along the bottom with a leg up at the left end, in the upper
        // half. Away from its leg the ink keeps to the one stroke's band.
        const bool opening = cy > p / 2.0f;
        const int band = std::max(2, static_cast<int>(std::lround(0.35f * h)));
        const int legWidth = std::max(1, static_cast<int>(std::lround(0.25f * w)));
        bool bracket = true;
        for (int x = box.left; x <= box.right && bracket; ++x) {
            int from = 0, to = 0;
            inkRows(x, from, to);
            const bool leg = opening ? x > box.right - legWidth : x < box.left + legWidth;
            if (!leg && to >= from) bracket = opening ? to < box.top + band : from > box.bottom - band;
        }
        // The leg reaches across the ink's height.
        bool legSpans = false;
        for (int k = 0; k < legWidth && !legSpans; ++k) {
            int from = 0, to = 0;
            inkRows(opening ? box.right - k : box.left + k, from, to);
            legSpans = to - from + 1 >= 0.7f * h;
        }
        if (bracket && legSpans) return Form::Bracket;
    }
    if (smallKana(glyphBox(square), p)) return Form::SmallKana;
    return Form::Upright;
}

} // namespace

namespace {

// A thin mark of a light face on a dark theme (a 1-pixel ring of 。) keeps only a few pixels,
// in pieces, over the ink floor: a cell with so little ink is looked at again at half the
// floor, and a small mark found there is taken (`square` then holds that ink).
bool faintMark(const cv::Mat& column, const Ink::Map& ink, SquareInk& square, int x0, int srcTop, int offsetY,
               int rows) {
    const int pitch = square.size;
    if (std::count(square.cells.begin(), square.cells.end(), 1) >= pitch) return false;
    SquareInk faint{pitch, std::vector<std::uint8_t>(square.cells.size(), 0)};
    const int x1 = std::min(column.cols, x0 + pitch);
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* px = column.ptr<std::uint8_t>(srcTop + y);
        for (int x = x0; x < x1; ++x) {
            const int contrast = std::abs(Ink::brightness(px + 3 * x, 3) - ink.background);
            faint.cells[static_cast<std::size_t>(offsetY + y) * pitch + (x - x0)] = contrast >= Ink::kMinContrast / 2 ? 1 : 0;
        }
    }
    float cx = 0, cy = 0;
    if (!smallMark(faint, cx, cy)) return false;
    square = std::move(faint);
    return true;
}

// A cell's pixels as a pitch-wide square, upright in the form horizontal text has it.
cv::Mat slotOf(const cv::Mat& column, const Ink::Map& ink, const Cell& cell, int pitch, int centre,
               const cv::Scalar& paper) {
    const int x0 = std::max(0, centre - pitch / 2);
    const int x1 = std::min(column.cols, x0 + pitch);
    // The cell's pixels as a p x p square with the ink where the cell had it. A cell cut
    // short by the crop's edge keeps its place on the grid: the last one its top, the
    // first its bottom.
    const int height = cell.bottom - cell.top;
    const int cellHeight = std::min(height, pitch);
    int offsetY = std::max(0, (pitch - height) / 2);
    if (height < pitch && cell.bottom >= column.rows) offsetY = 0;
    else if (height < pitch && cell.top <= 0) offsetY = pitch - height;
    const int srcTop = cell.top + std::max(0, (height - pitch) / 2);
    cv::Mat square(pitch, pitch, CV_8UC3, paper);
    column(cv::Rect(x0, srcTop, x1 - x0, cellHeight)).copyTo(square(cv::Rect(0, offsetY, x1 - x0, cellHeight)));
    SquareInk squareInk{pitch, std::vector<std::uint8_t>(static_cast<std::size_t>(pitch) * pitch, 0)};
    for (int y = 0; y < cellHeight; ++y) {
        const std::uint8_t* row = ink.row(srcTop + y);
        for (int x = x0; x < x1; ++x) squareInk.cells[static_cast<std::size_t>(offsetY + y) * pitch + (x - x0)] = row[x];
    }

    Form form = formOf(squareInk);
    // A faint bar first: the ink over the floor of a hairline bar may be its end alone, small and high.
    if (form == Form::Upright && faintBar(squareInk, square, ink.background)) form = Form::Bar;
    if (form == Form::Upright && faintMark(column, ink, squareInk, x0, srcTop, offsetY, cellHeight)) form = Form::SmallMark;
    switch (form) {
    case Form::Bar: {
        cv::Mat turned;
        cv::transpose(square, turned);
        square = turned;
        break;
    }
    case Form::Bracket: {
        cv::Mat turned;
        cv::rotate(square, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
        square = turned;
        break;
    }
    case Form::SmallMark:
    case Form::SmallKana: {
        // Mirrored through the square's centre: top right to bottom left, as horizontal
        // text has it.
        cv::Mat moved(pitch, pitch, CV_8UC3, paper);
        float cx = 0, cy = 0;
        if (form == Form::SmallMark) {
            smallMark(squareInk, cx, cy);
        } else {
            const InkBox box = glyphBox(squareInk);
            cx = (box.left + box.right) / 2.0f, cy = (box.top + box.bottom) / 2.0f;
        }
        const int dx = static_cast<int>(std::lround(pitch - 1 - 2 * cx));
        const int dy = static_cast<int>(std::lround(pitch - 1 - 2 * cy));
        for (int y = 0; y < pitch; ++y) {
            for (int x = 0; x < pitch; ++x) {
                const int sx = x - dx, sy = y - dy;
                if (sx >= 0 && sy >= 0 && sx < pitch && sy < pitch) moved.at<cv::Vec3b>(y, x) = square.at<cv::Vec3b>(sy, sx);
            }
        }
        square = moved;
        break;
    }
    case Form::Upright: break;
    }
    return square;
}

// The rows of a map from `from` to `to`.
Ink::Map rowsOf(const Ink::Map& ink, int from, int to) {
    Ink::Map out;
    out.width = ink.width;
    out.height = to - from;
    out.background = ink.background;
    out.cells.assign(ink.cells.begin() + static_cast<std::ptrdiff_t>(from) * ink.width,
                     ink.cells.begin() + static_cast<std::ptrdiff_t>(to) * ink.width);
    return out;
}

} // namespace

namespace {

// The parts of a column set upright and those set sideways, top to bottom.
struct Part {
    Cell rows;
    bool sideways = false;
    std::vector<Cell> cells;
};

// What the parts of a column are laid out with as a line.
struct Layout {
    const cv::Mat& column;
    const Ink::Map& ink;
    int pitch = 0;
    int centre = 0;
    cv::Scalar paper;
    int marginPerPitch = kMarginPerPitch;
};

// `sideways` (when given) receives the columns of the line each sideways part fills.
cv::Mat lineOf(const std::vector<Part>& parts, const Layout& layout, std::vector<Span>* sideways = nullptr) {
    const cv::Mat& column = layout.column;
    const int pitch = layout.pitch;
    const int margin = std::max(2, pitch / layout.marginPerPitch);
    const int lineHeight = pitch + 2 * margin;
    int width = margin * 2;
    for (const Part& part : parts) {
        width += part.sideways ? part.rows.bottom - part.rows.top : pitch * static_cast<int>(part.cells.size());
    }
    cv::Mat line(lineHeight, width, CV_8UC3, layout.paper);
    int slotLeft = margin;
    for (const Part& part : parts) {
        if (part.sideways) {
            // Turned back a quarter: the letters stand on the line, the run's middle on the
            // slots' middle.
            const int height = part.rows.bottom - part.rows.top;
            cv::Mat strip(height, lineHeight, CV_8UC3, layout.paper);
            const int x0 = layout.centre - lineHeight / 2;
            const int from = std::max(0, x0), to = std::min(column.cols, x0 + lineHeight);
            if (to > from) {
                column(cv::Rect(from, part.rows.top, to - from, height)).copyTo(strip(cv::Rect(from - x0, 0, to - from, height)));
            }
            cv::Mat turned;
            cv::rotate(strip, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
            turned.copyTo(line(cv::Rect(slotLeft, 0, height, lineHeight)));
            if (sideways != nullptr) sideways->push_back({slotLeft, slotLeft + height});
            slotLeft += height;
            continue;
        }
        for (const Cell& cell : part.cells) {
            slotOf(column, layout.ink, cell, pitch, layout.centre, layout.paper)
                .copyTo(line(cv::Rect(slotLeft, margin, pitch, pitch)));
            slotLeft += pitch;
        }
    }
    return line;
}

} // namespace

cv::Mat columnAsLine(const cv::Mat& column, bool* uncertain, const LineReader* read, std::vector<Span>* sideways,
                     int* cells) {
    if (uncertain != nullptr) *uncertain = false;
    if (cells != nullptr) *cells = 0;
    if (sideways != nullptr) sideways->clear();
    if (column.empty() || column.type() != CV_8UC3) return {};
    const Ink::Map ink = Ink::mapOf(column);
    Cutting cutting = cutColumn(column, ink);
    if (uncertain != nullptr) *uncertain = cutting.uncertain;
    if (cutting.cells.empty()) return {};
    int left = 0, right = 0;
    if (!inkColumns(ink, left, right)) return {};
    const cv::Vec3b background = backgroundColour(column, ink);
    Layout layout{column, ink, cutting.pitch, (left + right) / 2,
                  cv::Scalar(background[0], background[1], background[2]),
                  cutting.narrowFace ? kNarrowFaceMarginPerPitch : kMarginPerPitch};
    // Rows of the column cut on a grid of their own, offset to the column's rows.
    const auto cut = [&](const Cell& rows, double pitch) {
        Cutting piece = cutColumn(column.rowRange(rows.top, rows.bottom), rowsOf(ink, rows.top, rows.bottom), true,
                                  right - left + 1, pitch);
        for (Cell& c : piece.cells) c.top += rows.top, c.bottom += rows.top;
        return piece;
    };
    std::vector<Cell> runs = SidewaysRuns::find(ink, left, right, cutting.pitch);
    if (read != nullptr && *read) {
        // Stretches the shape alone cannot settle are read turned back, and upright when that
        // reads as sure Latin: the one that reads better is the column's.
        std::vector<Cell> confirmed;
        for (const SidewaysRuns::Candidate& candidate : SidewaysRuns::candidates(ink, left, right, cutting.pitch, runs)) {
            Cell stretch = candidate.whole;
            RecText turned = (*read)(lineOf({{stretch, true, {}}}, layout));
            if (!SidewaysReading::sureLatin(turned) && candidate.trimmed.bottom > candidate.trimmed.top) {
                stretch = candidate.trimmed;
                turned = (*read)(lineOf({{stretch, true, {}}}, layout));
            }
            if (!SidewaysReading::sureLatin(turned)) continue;
            const Cutting upright = cut(stretch, cutting.exactPitch);
            const RecText asItStands =
                upright.cells.empty() ? RecText{} : (*read)(lineOf({{stretch, false, upright.cells}}, layout));
            if (SidewaysReading::readsSideways(turned, asItStands)) confirmed.push_back(stretch);
        }
        if (!confirmed.empty()) {
            runs.insert(runs.end(), confirmed.begin(), confirmed.end());
            std::sort(runs.begin(), runs.end(), [](const Cell& a, const Cell& b) { return a.top < b.top; });
        }
    }
    std::vector<Part> parts;
    if (runs.empty()) {
        parts.push_back({{0, column.rows}, false, cutting.cells});
    } else {
        // Each upright piece between the runs is cut on a grid of its own: a run is as long as
        // its letters, which puts the characters after it off the first grid. The pitch is the
        // longest piece's, where the most characters show it.
        int from = 0;
        for (const Cell& run : runs) {
            if (run.top > from) parts.push_back({{from, run.top}, false, {}});
            parts.push_back({run, true, {}});
            from = run.bottom;
        }
        if (column.rows > from) parts.push_back({{from, column.rows}, false, {}});
        double pitch = cutting.exactPitch;
        std::size_t mostCells = 0;
        for (const Part& part : parts) {
            if (part.sideways) continue;
            const Cutting free = cut(part.rows, 0);
            if (free.cells.size() > mostCells) mostCells = free.cells.size(), pitch = free.exactPitch;
        }
        cutting.uncertain = false;
        cutting.pitch = static_cast<int>(std::lround(pitch));
        for (Part& part : parts) {
            if (part.sideways) continue;
            const Cutting piece = cut(part.rows, pitch);
            part.cells = piece.cells;
            cutting.uncertain = cutting.uncertain || piece.uncertain;
        }
    }
    if (uncertain != nullptr) *uncertain = cutting.uncertain;
    if (cells != nullptr) {
        for (const Part& part : parts) *cells += static_cast<int>(part.cells.size());
    }
    layout.pitch = cutting.pitch;
    return lineOf(parts, layout, sideways);
}

} // namespace Velto::OCR::ColumnCells
