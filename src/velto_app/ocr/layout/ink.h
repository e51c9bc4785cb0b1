#pragma once
// Which pixels of an image are ink: those far from the background, which is the most common
// brightness. Light text on a dark theme is ink as much as dark text on white.
#include <cstdint>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace Velto::OCR::Ink {

struct Map {
    std::vector<std::uint8_t> cells; // 1 ink, 0 background; rows packed
    int width = 0;
    int height = 0;
    int background = 0; // brightness 0..255
    const std::uint8_t* row(int y) const { return cells.data() + static_cast<std::size_t>(y) * width; }
};

// Brightness differences below this are background (anti-aliasing, textures, grey frames).
inline constexpr int kMinContrast = 64;

int brightness(const std::uint8_t* pixel, int channels);
// The background level of a histogram of 256 brightness levels: its most common level.
int commonLevel(const int* histogram);
Map mapOf(const cv::Mat& image);
// The same against a background known from elsewhere (the page around a tight crop of text,
// where the ink may cover more than the paper does).
Map mapOf(const cv::Mat& image, int background);
// The ink and its faint edges: pixels half as far from the background, where a hairline at a small
// size keeps only a few pixels of the full map.
Map faintOf(const cv::Mat& image);
// The ink's core: only pixels at least `share` of the way from the background to the strongest
// ink, so that strokes a pixel apart, joined by their anti-aliased edges, stay apart.
Map coreOf(const cv::Mat& image, float share);
// The rows of a map from its first ink to its last: [top, top + height); height 0 without ink.
struct RowSpan {
    int top = 0;
    int height = 0;
};
RowSpan inkRows(const Map& map);
// Ink pixels per column of a line, and the height of the rows that hold ink (the line's height
// where none does).
void columnProfile(const cv::Mat& line, std::vector<int>& columns, int& textHeight);

// One 8-connected piece of ink: its box (inclusive), its pixels and its label.
struct Piece {
    int left = 0, top = 0, right = -1, bottom = -1;
    int pixels = 0;
    int label = 0;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    float cx() const { return (left + right) * 0.5f; }
    float cy() const { return (top + bottom) * 0.5f; }
};

// The pieces of ink in columns [begin, end) of rows `rows`; `labels` receives each pixel's piece
// (1-based; 0 background), row by row over those columns.
std::vector<Piece> piecesIn(const Map& ink, int begin, int end, RowSpan rows, std::vector<int>& labels);
// Whether a piece found in columns [begin, end) over all the map's rows (its box relative to them)
// runs on past them: ink beside it just outside, where a cell's edge cut a neighbour's stroke.
bool runsOut(const Map& ink, int begin, int end, const Piece& piece);
// Whether `piece` of `labels` (as piecesIn gave them, rows `width` wide) closes round paper of its
// own: a ring (。, ゜), not a dot or a stroke. Paper counts as 4-connected, so it leaks out only
// through a gap the 8-connected ink leaves open.
bool enclosesPaper(const Piece& piece, const std::vector<int>& labels, int width);
// The columns of a character within its cell [begin, end): its largest piece of ink and the pieces
// standing in its columns. A cell cut loose takes in a neighbour's stroke, which stands apart from
// them by paper; the whole cell where the map holds no ink there.
std::pair<int, int> ownColumns(const Map& map, int begin, int end);

} // namespace Velto::OCR::Ink
