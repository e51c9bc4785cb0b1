#include "velto_app/ocr/column_cells.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "velto_app/ocr/ink.h"

namespace Velto::OCR::ColumnCells {

namespace {

constexpr float kPitchPerInkWidth = 1.08f; // glyphs fill about nine tenths of their em
constexpr float kSearchFrom = 0.7f;        // a cut is looked for between 0.7 and 1.3 pitches
constexpr float kSearchTo = 1.3f;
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

std::vector<Cell> findCells(const cv::Mat& column) {
    std::vector<Cell> cells;
    if (column.empty() || column.type() != CV_8UC3) return cells;
    const Ink::Map ink = Ink::mapOf(column);
    int left = 0, right = 0;
    if (!inkColumns(ink, left, right)) return cells;
    const int pitch = static_cast<int>(std::lround((right - left + 1) * kPitchPerInkWidth));
    if (pitch < kMinPitch) return cells;

    std::vector<int> rowInk(static_cast<std::size_t>(ink.height), 0);
    for (int y = 0; y < ink.height; ++y) {
        const std::uint8_t* row = ink.row(y);
        for (int x = left; x <= right; ++x) rowInk[static_cast<std::size_t>(y)] += row[x];
    }
    int first = 0;
    while (first < ink.height && rowInk[static_cast<std::size_t>(first)] == 0) ++first;
    int last = ink.height - 1;
    while (last > first && rowInk[static_cast<std::size_t>(last)] == 0) --last;
    if (first >= ink.height) return cells;

    // The first cut sits in the gap above the first ink; each next one in the emptiest row
    // about a pitch further down, the nearest to a whole pitch among equals.
    int cut = std::max(0, first - 1);
    while (cut <= last) {
        const int expected = cut + pitch;
        if (expected > last) {
            cells.push_back({cut, std::min(ink.height, std::max(last + 2, cut + pitch))});
            break;
        }
        const int from = cut + static_cast<int>(kSearchFrom * pitch);
        const int to = std::min(ink.height - 1, cut + static_cast<int>(std::ceil(kSearchTo * pitch)));
        int best = std::min(expected, ink.height - 1);
        for (int y = from; y <= to; ++y) {
            const int a = rowInk[static_cast<std::size_t>(y)];
            const int b = rowInk[static_cast<std::size_t>(best)];
            if (a < b || (a == b && std::abs(y - expected) < std::abs(best - expected))) best = y;
        }
        cells.push_back({cut, best});
        cut = best;
        // Skip the empty rows of a blank cell (a full-width space) to the next ink.
        int next = cut;
        while (next <= last && rowInk[static_cast<std::size_t>(next)] == 0) ++next;
        if (next - cut > pitch) cut = std::max(cut, next - 1);
    }
    // Cells with no ink (spaces) are dropped.
    std::vector<Cell> inked;
    for (const Cell& c : cells) {
        bool any = false;
        for (int y = c.top; y < c.bottom && !any; ++y) any = rowInk[static_cast<std::size_t>(y)] > 0;
        if (any && c.bottom > c.top) inked.push_back(c);
    }
    if (inked.size() < 2) return {};
    return inked;
}

cv::Mat columnAsLine(const cv::Mat& column) {
    const std::vector<Cell> cells = findCells(column);
    if (cells.empty()) return {};
    const Ink::Map ink = Ink::mapOf(column);
    int left = 0, right = 0;
    if (!inkColumns(ink, left, right)) return {};
    const int inkWidth = right - left + 1;
    const int pitch = static_cast<int>(std::lround(inkWidth * kPitchPerInkWidth));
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
