#include "velto_app/ocr/layout/line_pieces.h"

#include <algorithm>
#include <cmath>

#include "velto_app/ocr/layout/ink.h"

namespace Velto::OCR::LinePieces {

std::vector<cv::Range> of(const cv::Mat& line, int recHeight, int recMaxWidth) {
    if (line.empty() || recHeight <= 0 || recMaxWidth <= 0) return {cv::Range(0, std::max(line.cols, 0))};
    // The widest piece, in the line's own columns; a line up to kMostSqueeze times that is
    // read whole, squeezed.
    const int widest = std::max(1, static_cast<int>(std::floor(static_cast<double>(recMaxWidth) * line.rows / recHeight)));
    if (line.cols <= widest * kMostSqueeze) return {cv::Range(0, line.cols)};
    const Ink::Map ink = Ink::mapOf(line);
    std::vector<int> columnInk(static_cast<std::size_t>(line.cols), 0);
    for (int y = 0; y < ink.height; ++y) {
        const std::uint8_t* row = ink.row(y);
        for (int x = 0; x < ink.width; ++x) columnInk[static_cast<std::size_t>(x)] += row[x];
    }
    std::vector<cv::Range> pieces;
    int from = 0;
    while (line.cols - from > widest) {
        // Pieces of even width from here on; the cut is sought in the last third of this one.
        const int count = (line.cols - from + widest - 1) / widest;
        const int even = from + (line.cols - from) / count;
        const int lowest = std::max(from + 1, even - widest / 3);
        int cut = even;
        for (int x = even; x >= lowest; --x) {
            // The middle of the emptiest gap: the first column with the least ink, looking back.
            if (columnInk[static_cast<std::size_t>(x)] < columnInk[static_cast<std::size_t>(cut)]) cut = x;
        }
        pieces.emplace_back(from, cut);
        from = cut;
    }
    pieces.emplace_back(from, line.cols);
    return pieces;
}

} // namespace Velto::OCR::LinePieces
