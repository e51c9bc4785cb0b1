#include <gtest/gtest.h>

#include <string>

#include <opencv2/core.hpp>

#include "velto_app/ocr/rules/latin/latin_marks.h"
#include "velto_core/text/unicode_convert.h"

namespace {

// A line 20 pixels high: a full-width block (the Japanese before the Latin), then `glyphs`
// drawn as shapes on a baseline at row 29, 3 pixels apart:
//   a  a letter of the x-height          l  a tall upright stem
//   .  a dot on the baseline             ,  a comma's tail, below the baseline
//   :  two dots stacked                  /  a stroke leaning right over its whole height
//   !  a stem over a dot                 2  a stroke leaning right on a wide foot
//   ^  a stroke ending just over a dot a little to its left (a thin stroke's end cut off)
cv::Mat lineOf(const std::string& glyphs) {
    cv::Mat line(40, 20 + 12 * static_cast<int>(glyphs.size()), CV_8UC3, cv::Scalar(255, 255, 255));
    const auto ink = [&](int x, int y, int w, int h) {
        line(cv::Rect(x, y, w, h)).setTo(cv::Scalar(0, 0, 0));
    };
    constexpr int kBase = 29; // the baseline's row
    ink(2, 10, 16, 20);
    int x = 22;
    for (char g : glyphs) {
        switch (g) {
        case 'a': ink(x, kBase - 9, 6, 10), x += 9; break;
        case 'l': ink(x, kBase - 15, 2, 16), x += 5; break;
        case '.': ink(x, kBase - 2, 3, 3), x += 6; break;
        case ',': ink(x, kBase - 2, 2, 6), x += 5; break;
        case ':': ink(x, kBase - 2, 3, 3), ink(x, kBase - 10, 3, 3), x += 6; break;
        case '!': ink(x, kBase - 15, 2, 11), ink(x, kBase - 1, 2, 2), x += 5; break;
        case '/':
        case '2':
            for (int k = 0; k < 16; ++k) ink(x + k / 2, kBase - k, 2, 1);
            if (g == '2') ink(x, kBase, 10, 1);
            x += 12;
            break;
        case '^':
            for (int k = 4; k < 16; ++k) ink(x + 3 + k / 2, kBase - k, 2, 1);
            ink(x, kBase - 1, 2, 2);
            x += 14;
            break;
        default: break;
        }
    }
    return line;
}

std::string marksOf(const std::string& glyphs) {
    const cv::Mat line = lineOf(glyphs);
    std::string out;
    for (const Velto::OCR::LatinMarks::Mark& m : Velto::OCR::LatinMarks::marksIn(line, 20, line.cols)) {
        out += UnicodeConvert::detail::utf32ToUtf8(m.code);
    }
    return out;
}

TEST(LatinMarks, DotsColonsAndSlashesAreToldByTheirShapeAndPlace) {
    struct Case {
        const char* glyphs;
        const char* marks;
    };
    const Case cases[] = {
        {"aa.aa", "."},
        {"aa:aa", ":"},
        {"aa/aa", "/"},
        {"aa:/aa.a", ":/."},
        // Upright strokes, a comma's tail, the dot of a "!" and a 2's diagonal are no marks.
        {"alla", ""},
        {"aa,aa", ""},
        {"aa!aa", ""},
        {"aa2aa", ""},
        // Nor is the cut-off end of a slash.
        {"aa^aa", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(marksOf(c.glyphs), c.marks) << c.glyphs;
}

} // namespace
