#include "velto_app/ocr/rules/look_alikes/box_bars.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "brisktrace/brisktrace.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::BoxBars {

namespace {

// Too few rows for three bars and the paper between them.
constexpr int kLeastHeight = 7;
// Paper's own texture: the anti-aliased edge of a hairline stands further from it.
constexpr int kNoise = Ink::kMinContrast / 8;

bool isBox(char32_t c) { return c == U'口' || c == U'日' || c == U'目'; }

// The box the bars draw, where it is another than the box read and the recogniser weighed it.
char32_t otherWeighed(char32_t read, const std::vector<CharChoice>& choices, char32_t drawn) {
    if (drawn == 0 || drawn == read) return 0;
    return probabilityOf(choices, drawn) >= kWeighed ? drawn : 0;
}

bool weighsAnotherBox(char32_t read, const std::vector<CharChoice>& choices) {
    if (!isBox(read)) return false;
    return std::any_of(choices.begin(), choices.end(), [&](const CharChoice& c) {
        return c.code != read && isBox(c.code) && c.probability >= kWeighed;
    });
}

} // namespace

int barsIn(const cv::Mat& line, const Ink::Map& faint, int begin, int end) {
    if (line.empty()) return 0;
    begin = std::max(begin, 0), end = std::min({end, line.cols, faint.width});
    if (end - begin < 3) return 0;
    std::tie(begin, end) = Ink::ownColumns(faint, begin, end);
    // Each pixel's ink: how far it stands from the paper, light text on a dark theme alike.
    const int channels = line.channels();
    const auto inkAt = [&](int y, int x) {
        const std::uint8_t* pixel = line.ptr<std::uint8_t>(y) + static_cast<std::ptrdiff_t>(x) * channels;
        const int d = std::abs(Ink::brightness(pixel, channels) - faint.background);
        return d >= kNoise ? d : 0;
    };
    int top = line.rows, bottom = -1, left = end, right = begin - 1;
    for (int y = 0; y < line.rows; ++y) {
        for (int x = begin; x < end; ++x) {
            if (inkAt(y, x) == 0) continue;
            top = std::min(top, y), bottom = std::max(bottom, y);
            left = std::min(left, x), right = std::max(right, x);
        }
    }
    const int height = bottom - top + 1, width = right - left + 1;
    if (height < kLeastHeight || width < 3) return 0;
    const int side = static_cast<int>(std::lround(kSide * static_cast<float>(width)));
    int from = left + side, to = right - side;
    if (to < from) from = to = (left + right) / 2;
    std::vector<double> rows;
    for (int y = top; y <= bottom; ++y) {
        double sum = 0.0;
        for (int x = from; x <= to; ++x) sum += inkAt(y, x);
        rows.push_back(sum / (to - from + 1));
    }
    const double strongest = *std::max_element(rows.begin(), rows.end());
    if (strongest <= 0.0) return 0;
    // Rows of paper, its texture and crumbs of ink aside.
    for (double& ink : rows) {
        if (ink <= kPaperShare * strongest) ink = 0.0;
    }
    // The bars: each row of ink higher than the row before and the row after it. A bar set between
    // two rows of pixels blurs over three, and with it the paper between bars; a bar lies apart
    // from the next where the rows between them fall to kValley of the fainter one.
    struct Bar {
        int row = 0;
        double peak = 0.0, ink = 0.0;
    };
    std::vector<Bar> bars;
    std::vector<int> valleys; // the faintest row between each bar and the next
    const int rowCount = static_cast<int>(rows.size());
    const auto at = [&](int y) { return y < 0 || y >= rowCount ? 0.0 : rows[y]; };
    for (int y = 0; y < rowCount; ++y) {
        if (rows[y] <= 0.0 || rows[y] < at(y - 1) || rows[y] <= at(y + 1)) continue;
        if (!bars.empty()) {
            int valley = bars.back().row + 1;
            for (int v = valley; v < y; ++v) valley = rows[v] < rows[valley] ? v : valley;
            if (rows[valley] > kValley * std::min(bars.back().peak, rows[y])) return 0;
            valleys.push_back(valley);
        }
        bars.push_back(Bar{y, rows[y], 0.0});
    }
    // Each bar's ink: its rows between the valleys on either side.
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const int from = i == 0 ? 0 : valleys[i - 1] + 1;
        const int to = i + 1 == bars.size() ? rowCount : valleys[i];
        for (int y = from; y < to; ++y) bars[i].ink += rows[y];
    }
    // The box's top and bottom bars: the first and last, near its top and bottom (its sides may run
    // on past them). A hand-lettered face draws its top stroke thin enough at a small size to leave
    // little ink, but some.
    const int edge = static_cast<int>(kEdgeRows * static_cast<float>(rowCount));
    if (bars.size() < 2 || bars.front().row >= edge || bars.back().row < rowCount - edge) return 0;
    double heaviest = 0.0;
    for (const Bar& bar : bars) heaviest = std::max(heaviest, bar.ink);
    const std::size_t inner = 1, innerEnd = bars.size() - 1;
    // The bars inside must each be as heavy as a stroke: a light one may be a neighbour's crumb or a
    // hairline the rendering blurred away, and two bars run together weigh about twice the rest.
    for (std::size_t i = inner; i < innerEnd; ++i) {
        if (bars[i].ink < kLikeWeight * heaviest) return 0;
    }
    return static_cast<int>(innerEnd - inner) + 2;
}

char32_t boxOf(int bars) {
    switch (bars) {
    case 2: return U'口';
    case 3: return U'日';
    case 4: return U'目';
    default: return 0;
    }
}

bool worthMeasuring(const std::u32string& text, const LineChoices& choices) {
    if (choices.size() != text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (weighsAnotherBox(text[i], choices[i])) return true;
    }
    return false;
}

std::u32string settled(const std::u32string& text, const LineChoices& choices, const cv::Mat& line, const Cells& cells) {
    if (cells.size() != text.size() || !worthMeasuring(text, choices) || line.empty()) return text;
    const Ink::Map faint = Ink::faintOf(line);
    std::u32string out = text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!weighsAnotherBox(text[i], choices[i])) continue;
        const int bars = barsIn(line, faint, cells[i].first, cells[i].second);
        const char32_t drawn = otherWeighed(text[i], choices[i], boxOf(bars));
        if (drawn == 0) continue;
        out[i] = drawn;
        BT_DEBUG("Character {} of \"{}\" read as {}, its box draws {} bars\n", i,
                 UnicodeConvert::detail::utf32ToUtf8(text), UnicodeConvert::detail::utf32ToUtf8(std::u32string(1, text[i])),
                 bars);
    }
    return out;
}

} // namespace Velto::OCR::BoxBars
