#include "velto_app/ocr/layout/text_area.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace Velto::OCR::TextArea {

namespace {

// Lines are judged on brightness in 16 bins: coarse enough for the column histograms of a
// wide capture to stay in the cache, fine enough for the contrast floor (four bins).
constexpr int kBins = 16;
constexpr int kBinShift = 4;
constexpr int kApartBins = Ink::kMinContrast >> kBinShift;

// The brightness a bin stands for: its middle.
int levelOfBin(int bin) { return (bin << kBinShift) + (1 << (kBinShift - 1)); }

// The level of a line of pixels when it is plain (one brightness, give or take the contrast
// floor, with a few pixels apart), -1 when something is drawn on it.
int plainLevel(const int* bins, int span) {
    int mode = 0, modeCount = -1;
    for (int b = 0; b < kBins; ++b) {
        const int count = bins[b] + (b > 0 ? bins[b - 1] : 0) + (b + 1 < kBins ? bins[b + 1] : 0);
        if (count > modeCount) {
            modeCount = count;
            mode = b;
        }
    }
    int apart = 0;
    for (int b = 0; b < kBins; ++b)
        if (std::abs(b - mode) >= kApartBins) apart += bins[b];
    const int allowed = std::max(2, static_cast<int>(kPlainShare * static_cast<float>(span)));
    return apart <= allowed ? levelOfBin(mode) : -1;
}

// The brightness bin of every pixel, rows packed.
struct Levels {
    std::vector<std::uint8_t> bins;
    int width = 0;
    const std::uint8_t* row(int y) const { return bins.data() + static_cast<std::size_t>(y) * width; }
};

Levels levelsOf(const cv::Mat& image) {
    Levels out;
    out.width = image.cols;
    out.bins.resize(static_cast<std::size_t>(image.cols) * image.rows);
    const int channels = image.channels();
    for (int y = 0; y < image.rows; ++y) {
        const std::uint8_t* px = image.ptr<std::uint8_t>(y);
        std::uint8_t* dst = out.bins.data() + static_cast<std::size_t>(y) * image.cols;
        for (int x = 0; x < image.cols; ++x, px += channels)
            dst[x] = static_cast<std::uint8_t>(Ink::brightness(px, channels) >> kBinShift);
    }
    return out;
}

Content contentOf(const Levels& levels, const cv::Rect& region) {
    Content out;
    const int width = region.width, height = region.height;
    if (width <= 0 || height <= 0) return out;
    std::vector<int> columns(static_cast<std::size_t>(width) * kBins, 0);
    std::vector<int> rowLevel(static_cast<std::size_t>(height)), columnLevel(static_cast<std::size_t>(width));
    std::array<int, kBins> row{};
    for (int y = 0; y < height; ++y) {
        row.fill(0);
        const std::uint8_t* bins = levels.row(region.y + y) + region.x;
        int* column = columns.data();
        for (int x = 0; x < width; ++x, column += kBins) {
            ++row[bins[x]];
            ++column[bins[x]];
        }
        rowLevel[static_cast<std::size_t>(y)] = plainLevel(row.data(), width);
    }
    for (int x = 0; x < width; ++x)
        columnLevel[static_cast<std::size_t>(x)] = plainLevel(columns.data() + static_cast<std::size_t>(x) * kBins, height);

    const auto first = [](const std::vector<int>& lines) {
        const auto it = std::find(lines.begin(), lines.end(), -1);
        return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
    };
    const auto last = [](const std::vector<int>& lines) {
        const auto it = std::find(lines.rbegin(), lines.rend(), -1);
        return it == lines.rend() ? -1 : static_cast<int>(lines.rend() - it) - 1;
    };
    const int top = first(rowLevel), bottom = last(rowLevel), left = first(columnLevel), right = last(columnLevel);
    if (top < 0 || left < 0) return out;
    out.rect = {left, top, right - left + 1, bottom - top + 1};
    // What lies right around the content is the background its ink stands out from.
    for (const int level : {top > 0 ? rowLevel[static_cast<std::size_t>(top - 1)] : -1,
                            bottom + 1 < height ? rowLevel[static_cast<std::size_t>(bottom + 1)] : -1,
                            left > 0 ? columnLevel[static_cast<std::size_t>(left - 1)] : -1,
                            right + 1 < width ? columnLevel[static_cast<std::size_t>(right + 1)] : -1})
        if (level >= 0) {
            out.around = level;
            break;
        }
    return out;
}

constexpr int kMaxRounds = 4;

} // namespace

Content contentBounds(const cv::Mat& image) {
    if (image.empty() || image.depth() != CV_8U) return {};
    return contentOf(levelsOf(image), cv::Rect(0, 0, image.cols, image.rows));
}

cv::Mat plainEdgesAsPage(const cv::Mat& image) {
    if (image.empty() || image.depth() != CV_8U) return {};
    const std::array<std::uint8_t, 4> page = backgroundOf(viewOf(image));
    const int channels = image.channels();
    const int pageLevel = levelOfBin(Ink::brightness(page.data(), std::min(channels, 4)) >> kBinShift);
    // The level of the line of `count` pixels from `first`, `step` bytes apart.
    const auto levelOf = [&](const std::uint8_t* first, int count, std::ptrdiff_t step) {
        std::array<int, kBins> bins{};
        for (int i = 0; i < count; ++i, first += step) ++bins[static_cast<std::size_t>(Ink::brightness(first, channels) >> kBinShift)];
        return plainLevel(bins.data(), count);
    };
    // A band: plain lines from the edge inwards that would stand out from the page as ink. The
    // page's own blank lines end it, and so does anything drawn, a thin stroke of text included.
    // Only the lines of the band and the one after it are looked at.
    const auto isBand = [&](int level) { return level >= 0 && std::abs(level - pageLevel) >= Ink::kMinContrast; };
    const std::ptrdiff_t rowStep = static_cast<std::ptrdiff_t>(image.step);
    const auto column = [&](int x) { return levelOf(image.ptr<std::uint8_t>(0) + x * channels, image.rows, rowStep); };
    const auto row = [&](int y) { return levelOf(image.ptr<std::uint8_t>(y), image.cols, channels); };
    int left = 0, right = 0, top = 0, bottom = 0;
    while (left < image.cols && isBand(column(left))) ++left;
    while (right < image.cols - left && isBand(column(image.cols - 1 - right))) ++right;
    while (top < image.rows && isBand(row(top))) ++top;
    while (bottom < image.rows - top && isBand(row(image.rows - 1 - bottom))) ++bottom;
    if (left + right + top + bottom == 0 || left + right >= image.cols || top + bottom >= image.rows) return {};
    cv::Mat out = image.clone();
    const cv::Scalar colour(page[0], page[1], page[2], page[3]);
    out(cv::Rect(0, 0, left, image.rows)).setTo(colour);
    out(cv::Rect(image.cols - right, 0, right, image.rows)).setTo(colour);
    out(cv::Rect(0, 0, image.cols, top)).setTo(colour);
    out(cv::Rect(0, image.rows - bottom, image.cols, bottom)).setTo(colour);
    return out;
}

Found find(const cv::Mat& image) {
    Found found;
    // Plain lines are taken off until none is left: a dark desktop first, then the blank page
    // inside it. The ink is told apart from what lay right around the text (the page), not
    // from the text's own crop, where the ink may cover more than the paper does.
    cv::Rect region(0, 0, image.cols, image.rows);
    // Only captures large enough to spare their edge.
    if (image.cols > 8 * kIgnoredEdge) region.x = kIgnoredEdge, region.width -= 2 * kIgnoredEdge;
    if (image.rows > 8 * kIgnoredEdge) region.y = kIgnoredEdge, region.height -= 2 * kIgnoredEdge;
    int background = -1;
    if (image.empty() || image.depth() != CV_8U) return found;
    const Levels levels = levelsOf(image);
    for (int round = 0; round < kMaxRounds; ++round) {
        const Content inner = contentOf(levels, region);
        if (inner.rect.empty()) {
            if (round == 0) return found; // nothing drawn at all
            break;                        // the text itself, line by line plain (solid blocks)
        }
        if (inner.around >= 0) background = inner.around;
        if (inner.rect.size() == region.size()) break;
        region = inner.rect + region.tl();
    }
    found.content = region;
    found.ink = background >= 0 ? Ink::mapOf(image(region), background) : Ink::mapOf(image(region));
    found.inkInContent = inkBounds(found.ink);
    if (!found.inkInContent.empty()) found.bounds = found.inkInContent + found.content.tl();
    return found;
}

cv::Rect inkBounds(const Ink::Map& ink) {
    int left = ink.width, right = -1, top = ink.height, bottom = -1;
    for (int y = 0; y < ink.height; ++y) {
        const std::uint8_t* row = ink.row(y);
        for (int x = 0; x < ink.width; ++x) {
            if (row[x] == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
        }
    }
    if (right < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

cv::Rect withMargin(const cv::Rect& bounds, int textHeight, const cv::Size& size) {
    const cv::Rect whole(0, 0, size.width, size.height);
    if (bounds.empty()) return whole;
    const int margin = std::max(kMinMargin, static_cast<int>(std::lround(kMarginLines * static_cast<float>(textHeight))));
    const cv::Rect grown(bounds.x - margin, bounds.y - margin, bounds.width + 2 * margin, bounds.height + 2 * margin);
    return grown & whole;
}

void moveBoxes(std::vector<DetectedBox>& boxes, const cv::Point& origin) {
    if (origin.x == 0 && origin.y == 0) return;
    const cv::Point2f by(static_cast<float>(origin.x), static_cast<float>(origin.y));
    for (DetectedBox& box : boxes)
        for (cv::Point2f& point : box.quad) point += by;
}

} // namespace Velto::OCR::TextArea
