#include "velto_app/ocr/column_cells.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "velto_app/ocr/ink.h"

namespace Velto::OCR::ColumnCells {

namespace {

constexpr float kPitchPerInkWidth = 1.08f; // glyphs fill about nine tenths of their em
constexpr double kPitchFrom = 0.8;         // the em lies within these shares of the estimate
constexpr double kPitchTo = 1.25;
constexpr double kPitchStep = 0.03;        // pixels: a 0.03 drift over 30 characters is a pixel
constexpr double kOffsetStep = 0.25;
constexpr double kCutSlack = 0.1;          // of the pitch, around the cut's place on the grid
constexpr int kMinPitch = 6;

struct InkBox {
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive; right < left when empty
    bool empty() const { return right < left; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

InkBox inkBox(const Ink::Map& ink, int x0, int x1, int y0, int y1) {
    InkBox box{x1, y1, -1, -1};
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* row = ink.row(y);
        for (int x = x0; x < x1; ++x) {
            if (row[x] == 0) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    if (box.right < 0) return InkBox{};
    return box;
}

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
Grid fitGrid(const std::vector<int>& rowInk, int first, int last, double estimate) {
    const std::vector<double> cost = windowed(rowInk, std::max(1, static_cast<int>(estimate / 8)));
    const int rows = static_cast<int>(rowInk.size());
    const auto costAt = [&](double y) {
        const int row = static_cast<int>(std::lround(y));
        return row < 0 || row >= rows ? 0.0 : cost[static_cast<std::size_t>(row)];
    };
    Grid best{estimate, static_cast<double>(first) - 1};
    double bestScore = -1;
    for (double pitch = kPitchFrom * estimate; pitch <= kPitchTo * estimate; pitch += kPitchStep) {
        for (double offset = first - pitch; offset <= first; offset += kOffsetStep) {
            double sum = 0;
            int cuts = 0;
            for (double y = offset + pitch; y < last; y += pitch, ++cuts) sum += costAt(y);
            if (cuts == 0) continue;
            // Among equally clean grids the pitch nearest the estimate wins.
            const double score = sum / cuts + 1e-3 * std::abs(pitch - estimate);
            if (bestScore < 0 || score < bestScore) {
                bestScore = score;
                best = {pitch, offset};
            }
        }
    }
    return best;
}

Cutting cutColumn(const cv::Mat& column) {
    Cutting out;
    if (column.empty() || column.type() != CV_8UC3) return out;
    const Ink::Map ink = Ink::mapOf(column);
    int left = 0, right = 0;
    if (!inkColumns(ink, left, right)) return out;
    const double estimate = (right - left + 1) * kPitchPerInkWidth;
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

    const Grid grid = fitGrid(rowInk, first, last, estimate);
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
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const Cell c{cuts[k], cuts[k + 1]};
        bool any = false;
        for (int y = c.top; y < c.bottom && !any; ++y) any = rowInk[static_cast<std::size_t>(y)] > 0;
        if (any) out.cells.push_back(c); // cells with no ink (spaces) are dropped
    }
    if (out.cells.size() < 2) out.cells.clear();
    out.pitch = static_cast<int>(std::lround(grid.pitch));
    return out;
}

} // namespace

std::vector<Cell> findCells(const cv::Mat& column) {
    return cutColumn(column).cells;
}

cv::Mat columnAsLine(const cv::Mat& column) {
    const Cutting cutting = cutColumn(column);
    const std::vector<Cell>& cells = cutting.cells;
    if (cells.empty()) return {};
    const Ink::Map ink = Ink::mapOf(column);
    int left = 0, right = 0;
    if (!inkColumns(ink, left, right)) return {};
    const int pitch = cutting.pitch;
    const int centre = (left + right) / 2;
    const int margin = std::max(2, pitch / 4);
    const int lineHeight = pitch + 2 * margin;

    const cv::Vec3b background = backgroundColour(column, ink);
    cv::Mat line(lineHeight, margin * 2 + pitch * static_cast<int>(cells.size()), CV_8UC3,
                 cv::Scalar(background[0], background[1], background[2]));
    int slotLeft = margin;
    for (const Cell& cell : cells) {
        const int x0 = std::max(0, centre - pitch / 2);
        const int x1 = std::min(column.cols, x0 + pitch);
        const InkBox box = inkBox(ink, x0, x1, cell.top, cell.bottom);
        // The cell's ink, as a p x p square with the ink where the cell had it.
        cv::Mat square(pitch, pitch, CV_8UC3, cv::Scalar(background[0], background[1], background[2]));
        const int cellHeight = std::min(cell.bottom - cell.top, pitch);
        const int offsetY = std::max(0, (pitch - (cell.bottom - cell.top)) / 2);
        const int srcTop = cell.top + std::max(0, ((cell.bottom - cell.top) - pitch) / 2);
        column(cv::Rect(x0, srcTop, x1 - x0, cellHeight)).copyTo(square(cv::Rect(0, offsetY, x1 - x0, cellHeight)));

        if (!box.empty()) {
            const float w = static_cast<float>(box.width()), h = static_cast<float>(box.height());
            const float cx = (box.left + box.right) / 2.0f - x0;
            const float cy = (box.top + box.bottom) / 2.0f - srcTop + offsetY;
            if (h > 0.55f * pitch && w < 0.3f * pitch) {
                // A vertical bar alone in its cell is the long-vowel mark set vertically.
                cv::Mat turned;
                cv::transpose(square, turned);
                square = turned;
            } else if (w < 0.45f * pitch && h < 0.45f * pitch && cx > 0.55f * pitch && cy < 0.45f * pitch) {
                // Small punctuation in the top right: where horizontal text keeps it, bottom left.
                cv::Mat moved(pitch, pitch, CV_8UC3, cv::Scalar(background[0], background[1], background[2]));
                const int dx = static_cast<int>(std::lround(pitch - 1 - 2 * cx));
                const int dy = static_cast<int>(std::lround(pitch - 1 - 2 * cy));
                for (int y = 0; y < pitch; ++y) {
                    for (int x = 0; x < pitch; ++x) {
                        const int sx = x - dx, sy = y - dy;
                        if (sx >= 0 && sy >= 0 && sx < pitch && sy < pitch) moved.at<cv::Vec3b>(y, x) = square.at<cv::Vec3b>(sy, sx);
                    }
                }
                square = moved;
            }
        }
        square.copyTo(line(cv::Rect(slotLeft, margin, pitch, pitch)));
        slotLeft += pitch;
    }
    return line;
}

} // namespace Velto::OCR::ColumnCells
