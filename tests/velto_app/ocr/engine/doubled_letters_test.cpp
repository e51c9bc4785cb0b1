#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "glyph_painter_helpers.h"
#include "studied_lines.h"
#include "velto_app/ocr/rules/latin/doubled_letters.h"
#include "velto_app/ocr/layout/ink.h"
#include "velto_core/text/unicode_convert.h"

namespace {

using Velto::OCR::DoubledLetters::Blob;
using Velto::OCR::DoubledLetters::blobsIn;
using Velto::OCR::DoubledLetters::drawnTwice;

bool latin(char32_t c) { return c < 0x80 && std::isalnum(static_cast<int>(c)); }

// Whether the ink in the columns of characters [from, to) of a drawn line is two blobs that read
// as `code` drawn twice, judged by the line's text height alone.
bool readTwice(const VeltoTest::CelledLine& line, std::size_t from, std::size_t to, char32_t code) {
    const Velto::OCR::Ink::Map map = Velto::OCR::Ink::mapOf(line.picture);
    const std::vector<Blob> blobs = blobsIn(map, line.cells[from].first, line.cells[to - 1].second);
    const double em = Velto::OCR::Ink::inkRows(map).height;
    return blobs.size() == 2 && drawnTwice(map, blobs[0], blobs[1], code, em, 0.0);
}

TEST(DoubledLetters, NoGlyphOfAStudiedFaceIsReadTwice) {
    // Wide letters, letters drawn like two (rn, nn, vv, m beside n), and words and numbers with
    // no letter doubled: neither one character's ink nor two different ones' is a pair of twins.
    const char* const lines[] = {
        "設定はconfig.iniにあります",
        "mwMW rn nm vv uu",
        "受付は9:30から18:45まで",
        "版v2.0.1とhttps://lab.example.jp/ja/",
        "ログは/var/log/app.logに",
    };
    VeltoTest::forEachStudiedLine(lines, [](const std::string& text, const VeltoTest::CelledLine& line,
                                            const std::string& where) {
        const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text);
        ASSERT_EQ(line.cells.size(), codes.size()) << where;
        for (std::size_t k = 0; k < codes.size(); ++k) {
            // An o, c and e are never read twice: they differ by too little to tell twins by.
            if (!latin(codes[k]) || std::u32string_view(U"oce").find(codes[k]) != std::u32string_view::npos) continue;
            EXPECT_FALSE(readTwice(line, k, k + 1, codes[k])) << where << ": " << text << " at " << k;
            if (k + 1 < codes.size() && latin(codes[k + 1]) && codes[k + 1] != codes[k]) {
                EXPECT_FALSE(readTwice(line, k, k + 2, codes[k])) << where << ": " << text << " at " << k;
            }
        }
    });
}

TEST(DoubledLetters, TwoOfALetterOrDigitApartAreReadTwice) {
    // A time's zeros, a word's p's and l's and an address's w's, where the face draws them apart
    // at a clean gap (many faces' w's touch, and no ink tells two of them then).
    const char* const time = "会議は14:00から、apple.allで";
    const char* const address = "会議は14:00から、www.apple.allで";
    struct Case {
        const char* font;
        int size;
        const char* text;
    };
    const Case cases[] = {
        {VeltoTest::kJapaneseFont, 16, time},
        {VeltoTest::kJapaneseFont, 22, address},
        {"/usr/share/fonts/opentype/noto/NotoSansCJK-Light.ttc", 22, address},
        {"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 18, time},
        {"/usr/share/fonts/truetype/takao-gothic/TakaoGothic.ttf", 22, address},
        {"/usr/share/fonts/truetype/hanazono/HanaMinA.ttf", 22, time},
    };
    for (const Case& c : cases) {
        VeltoTest::GlyphPainter painter(c.font);
        if (!painter.ok()) continue; // a face of the benchmark's set that is not installed
        const VeltoTest::CelledLine line = VeltoTest::celledLine(painter, c.text, c.size);
        const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(c.text);
        for (std::size_t k = 0; k + 1 < codes.size(); ++k) {
            if (!latin(codes[k]) || codes[k + 1] != codes[k]) continue;
            EXPECT_TRUE(readTwice(line, k, k + 2, codes[k])) << c.font << " " << c.size << " at " << k;
        }
    }
}

} // namespace
