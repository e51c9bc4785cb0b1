/*
 * Tells ink from background by brightness and measures the shapes the ink makes. The background is
 * the commonest level unless the caller gives one, and ink is whatever differs from it enough,
 * darker or lighter, so both light and dark themes work. The resulting map feeds the row and
 * column measures and the flood fill that splits ink into connected pieces. The later piece tests
 * rely on that fill's labels and window, so they need the same column range it was given.
 */
#include "velto_app/ocr/layout/ink.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace Velto::OCR::Ink {

// The weights add up to 256, so the shift brings the sum back to 0..255: white gives 255 * 256 >>
// 8 = 255. A fourth channel is ignored.
int brightness(const std::uint8_t* pixel, int channels) {
    if (channels < 3) return pixel[0];
    // B, G, R weighted as the eye weighs them.
    return (pixel[0] * 29 + pixel[1] * 150 + pixel[2] * 77) >> 8;
}

int commonLevel(const int* histogram) {
    // The mode over a small window of levels, so that a slightly noisy background still
    // has one clear peak.
    int best = 0, bestCount = -1;
    // Levels 250 and 252 with 30 pixels each beat level 200 with 50, as the window around 250
    // holds 60. Ties keep the lowest level, so a lone peak can be reported up to two levels low:
    // pure white gives 253.
    for (int v = 0; v < 256; ++v) {
        int count = 0;
        for (int d = -2; d <= 2; ++d) {
            if (v + d >= 0 && v + d < 256) count += histogram[v + d];
        }
        if (count > bestCount) {
            bestCount = count;
            best = v;
        }
    }
    return best;
}

namespace {

// Brightness of every pixel, rows packed, with the histogram of the levels.
std::vector<std::uint8_t> levelsOf(const cv::Mat& image, std::array<int, 256>& histogram) {
    const int channels = image.channels();
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(image.cols) * image.rows);
    for (int y = 0; y < image.rows; ++y) {
        const std::uint8_t* src = image.ptr<std::uint8_t>(y);
        std::uint8_t* dst = levels.data() + static_cast<std::size_t>(y) * image.cols;
        for (int x = 0; x < image.cols; ++x, src += channels) {
            dst[x] = static_cast<std::uint8_t>(brightness(src, channels));
            // Counts are only added, so the caller must pass a zeroed histogram.
            ++histogram[dst[x]];
        }
    }
    return levels;
}

// The levels must come from this same image, as the cells take over their row-packed order.
Map mapAgainst(const cv::Mat& image, const std::vector<std::uint8_t>& levels, int background,
               int contrast = kMinContrast) {
    Map map;
    map.width = image.cols;
    map.height = image.rows;
    map.background = background;
    map.cells.resize(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i)
        map.cells[i] = std::abs(levels[i] - background) >= contrast ? 1 : 0;
    return map;
}

} // namespace

// An empty image, or one not 8 bits deep, gives a default map instead of an error.
Map mapOf(const cv::Mat& image) {
    if (image.empty() || image.depth() != CV_8U) return {};
    std::array<int, 256> histogram{};
    const std::vector<std::uint8_t> levels = levelsOf(image, histogram);
    return mapAgainst(image, levels, commonLevel(histogram.data()));
}

// Half the usual contrast against the same background: marks what mapOf marks plus paler strokes.
Map faintOf(const cv::Mat& image) {
    if (image.empty() || image.depth() != CV_8U) return {};
    std::array<int, 256> histogram{};
    const std::vector<std::uint8_t> levels = levelsOf(image, histogram);
    return mapAgainst(image, levels, commonLevel(histogram.data()), kMinContrast / 2);
}

// Keeps only the strongest ink by scaling the threshold to the image. With background 250, darkest
// level 50 and share 0.5, the strongest difference is 200 and a pixel needs 100, unless
// kMinContrast is higher. That floor keeps faint noise on a blank image from becoming ink.
Map coreOf(const cv::Mat& image, float share) {
    if (image.empty() || image.depth() != CV_8U) return {};
    std::array<int, 256> histogram{};
    const std::vector<std::uint8_t> levels = levelsOf(image, histogram);
    const int background = commonLevel(histogram.data());
    int strongest = 0;
    for (int v = 0; v < 256; ++v) {
        if (histogram[static_cast<std::size_t>(v)] > 0) strongest = std::max(strongest, std::abs(v - background));
    }
    const int contrast = std::max(kMinContrast, static_cast<int>(share * static_cast<float>(strongest)));
    return mapAgainst(image, levels, background, contrast);
}

// For a background known beforehand: in a crop filled mostly by strokes, the commonest level would
// be the ink's own. The histogram is filled but not used.
Map mapOf(const cv::Mat& image, int background) {
    if (image.empty() || image.depth() != CV_8U) return {};
    std::array<int, 256> histogram{};
    return mapAgainst(image, levelsOf(image, histogram), background);
}

// Ink on rows 3 to 9 gives {3, 7}; a map without ink leaves bottom at -1 and gives a default span.
RowSpan inkRows(const Map& map) {
    int top = map.height, bottom = -1;
    for (int y = 0; y < map.height; ++y) {
        const std::uint8_t* row = map.row(y);
        if (std::any_of(row, row + map.width, [](std::uint8_t v) { return v != 0; })) top = std::min(top, y), bottom = y;
    }
    return bottom < top ? RowSpan{} : RowSpan{top, bottom - top + 1};
}

// Cells are 0 or 1, so summing them counts ink pixels per column. Without ink, the text height
// falls back to the full height of the map.
void columnProfile(const cv::Mat& line, std::vector<int>& columns, int& textHeight) {
    const Map map = mapOf(line);
    columns.assign(static_cast<std::size_t>(map.width), 0);
    int top = map.height, bottom = -1;
    for (int y = 0; y < map.height; ++y) {
        const std::uint8_t* row = map.row(y);
        int count = 0;
        for (int x = 0; x < map.width; ++x) {
            columns[static_cast<std::size_t>(x)] += row[x];
            count += row[x];
        }
        if (count > 0) top = std::min(top, y), bottom = y;
    }
    textHeight = bottom >= top ? bottom - top + 1 : map.height;
}

// Flood fill over columns [begin, end) and the given rows, which must lie inside the map. Piece
// boxes and labels are relative to that window, and labels is packed at end - begin per row. Label
// 0 means paper; a piece's label is its index in the result plus one.
std::vector<Piece> piecesIn(const Map& ink, int begin, int end, RowSpan rows, std::vector<int>& labels) {
    const int w = end - begin, h = rows.height;
    labels.assign(static_cast<std::size_t>(w) * h, 0);
    std::vector<Piece> out;
    std::vector<int> stack;
    const auto inkAt = [&](int x, int y) { return ink.row(rows.top + y)[begin + x] != 0; };
    for (int y0 = 0; y0 < h; ++y0) {
        for (int x0 = 0; x0 < w; ++x0) {
            if (!inkAt(x0, y0) || labels[static_cast<std::size_t>(y0) * w + x0] != 0) continue;
            Piece piece{x0, y0, x0, y0, 0, static_cast<int>(out.size()) + 1};
            labels[static_cast<std::size_t>(y0) * w + x0] = piece.label;
            stack.assign(1, y0 * w + x0);
            while (!stack.empty()) {
                const int at = stack.back();
                stack.pop_back();
                const int x = at % w, y = at / w;
                ++piece.pixels;
                piece.left = std::min(piece.left, x), piece.right = std::max(piece.right, x);
                piece.top = std::min(piece.top, y), piece.bottom = std::max(piece.bottom, y);
                // Diagonal neighbours count, so a thin slanting stroke stays one piece.
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h || !inkAt(nx, ny)) continue;
                        int& label = labels[static_cast<std::size_t>(ny) * w + nx];
                        if (label != 0) continue;
                        // Labelled when pushed, not when popped, so no pixel enters the stack
                        // twice or is counted twice.
                        label = piece.label;
                        stack.push_back(ny * w + nx);
                    }
                }
            }
            out.push_back(piece);
        }
    }
    return out;
}

// True when the piece touches a side of its window and the map has ink in the column just beyond.
// One extra row above and below catches strokes that continue diagonally. The piece's rows are
// used as map rows, which fits a window starting at row 0.
bool runsOut(const Map& ink, int begin, int end, const Piece& piece) {
    const auto inkBeside = [&](int x) {
        if (x < 0 || x >= ink.width) return false;
        for (int y = std::max(0, piece.top - 1); y <= std::min(ink.height - 1, piece.bottom + 1); ++y) {
            if (ink.row(y)[x] != 0) return true;
        }
        return false;
    };
    return (piece.left == 0 && inkBeside(begin - 1)) || (piece.right == end - begin - 1 && inkBeside(end));
}

// Floods the paper from a one-pixel ring around the piece's box; whatever stays unreached is
// enclosed, as in an O but not a C. Other pieces' ink counts as paper here, and width must be that
// of the window the labels were made for.
bool enclosesPaper(const Piece& piece, const std::vector<int>& labels, int width) {
    const int w = piece.width() + 2, h = piece.height() + 2;
    // Outside the piece's box counts as paper reached from its edge.
    const auto wall = [&](int x, int y) {
        const int cx = piece.left + x - 1, cy = piece.top + y - 1;
        // The ring is answered before labels is read, since its coordinates may fall outside the
        // window.
        if (x == 0 || y == 0 || x == w - 1 || y == h - 1) return false;
        return labels[static_cast<std::size_t>(cy) * width + cx] == piece.label;
    };
    std::vector<std::uint8_t> reached(static_cast<std::size_t>(w) * h, 0);
    std::vector<int> stack{0};
    reached[0] = 1;
    while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        const int x = at % w, y = at / w;
        // 4-connected: paper leaks out only through a gap the 8-connected ink leaves open.
        const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& [nx, ny] : next) {
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            std::uint8_t& seen = reached[static_cast<std::size_t>(ny) * w + nx];
            if (seen != 0 || wall(nx, ny)) continue;
            seen = 1;
            stack.push_back(ny * w + nx);
        }
    }
    for (int y = 1; y + 1 < h; ++y) {
        for (int x = 1; x + 1 < w; ++x) {
            if (reached[static_cast<std::size_t>(y) * w + x] == 0 && !wall(x, y)) return true;
        }
    }
    return false;
}

// Narrows a range to its largest piece and the pieces standing mostly above or below it, leaving
// out ink to the side. The result is in map columns with the end exclusive; a range without ink
// comes back unchanged.
std::pair<int, int> ownColumns(const Map& map, int begin, int end) {
    std::vector<int> labels;
    const std::vector<Piece> pieces = piecesIn(map, begin, end, RowSpan{0, map.height}, labels);
    const auto largest =
        std::max_element(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.pixels < b.pixels; });
    if (largest == pieces.end()) return {begin, end};
    int left = largest->left, right = largest->right;
    for (const Piece& piece : pieces) {
        // Measured against the largest piece, not the growing span, so order does not matter. With
        // the largest on columns 4 to 15, a piece on 14 to 17 shares 2 of its 4 columns and joins;
        // one on 15 to 18 shares 1 and stays out.
        const int shared = std::min(piece.right, largest->right) - std::max(piece.left, largest->left) + 1;
        if (2 * shared >= piece.width()) left = std::min(left, piece.left), right = std::max(right, piece.right);
    }
    return {begin + left, begin + right + 1};
}

} // namespace Velto::OCR::Ink
