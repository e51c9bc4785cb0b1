#include "velto_app/ocr/rules/look_alikes/rising_stroke.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/layout/ink.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::RisingStroke {

namespace {

// Too few rows to hold a top band apart from the band below it.
constexpr int kLeastHeight = 8;

// Each pixel's ink: how far its brightness stands from the paper's (dark themes alike), below the
// contrast of paper's own texture none.
struct Weights {
    const cv::Mat& line;
    int background = 0;
    int at(int y, int x) const {
        const std::uint8_t* pixel = line.ptr<std::uint8_t>(y) + static_cast<std::ptrdiff_t>(x) * line.channels();
        const int d = std::abs(Ink::brightness(pixel, line.channels()) - background);
        return d >= Ink::kMinContrast / 2 ? d : 0;
    }
};

float driftIn(const Weights& ink, const Ink::Map& faint, int begin, int end) {
    begin = std::max(begin, 0), end = std::min(end, std::min(ink.line.cols, faint.width));
    if (end - begin < 3) return 0.0f;
    std::tie(begin, end) = Ink::ownColumns(faint, begin, end);
    if (end - begin < 3) return 0.0f;
    // The character's own box inside its cell.
    int top = ink.line.rows, bottom = -1, left = end, right = begin - 1;
    for (int y = 0; y < ink.line.rows; ++y) {
        for (int x = begin; x < end; ++x) {
            if (ink.at(y, x) == 0) continue;
            top = std::min(top, y), bottom = std::max(bottom, y);
            left = std::min(left, x), right = std::max(right, x);
        }
    }
    const int height = bottom - top + 1, width = right - left + 1;
    if (height < kLeastHeight || width < 3) return 0.0f;
    // The ink's centre across rows [from, to) of the character, weighed by its strength.
    const auto centre = [&](int from, int to, double& out) {
        double sum = 0.0, moment = 0.0;
        for (int y = top + from; y < top + std::max(to, from + 1); ++y) {
            for (int x = left; x <= right; ++x) {
                const int w = ink.at(y, x);
                sum += w, moment += static_cast<double>(w) * x;
            }
        }
        if (sum <= 0.0) return false;
        out = moment / sum;
        return true;
    };
    const auto row = [&](float share) { return static_cast<int>(share * static_cast<float>(height)); };
    double upper = 0.0, lower = 0.0;
    if (!centre(0, row(kTopRows), upper) || !centre(row(kLowerFrom), row(kLowerTo), lower)) return 0.0f;
    return static_cast<float>((lower - upper) / width);
}

} // namespace

float drift(const cv::Mat& line, int begin, int end) {
    if (line.empty()) return 0.0f;
    const Ink::Map faint = Ink::faintOf(line);
    return driftIn(Weights{line, faint.background}, faint, begin, end);
}

bool worthMeasuring(const std::u32string& text) { return text.find(U'人') != std::u32string::npos; }

std::u32string settled(const std::u32string& text, const cv::Mat& line, const Ink::Map& map, const Cells& cells) {
    if (cells.size() != text.size() || !worthMeasuring(text) || line.empty()) return text;
    const Weights ink{line, map.background};
    // Thin strokes keep their pieces whole only with their faint edges.
    const Ink::Map faint = Ink::faintOf(line);
    std::u32string out = text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != U'人' || driftIn(ink, faint, cells[i].first, cells[i].second) < kRightward) continue;
        out[i] = U'入';
        BT_DEBUG("Character {} of \"{}\" read as 人, its top stroke falls to the right\n", i,
                 UnicodeConvert::detail::utf32ToUtf8(text));
    }
    return out;
}

} // namespace Velto::OCR::RisingStroke
