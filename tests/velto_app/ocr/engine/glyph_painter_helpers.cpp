/*
 * Renders UTF-8 text onto an 8-bit three-channel image through FreeType and reports the bounds of
 * the pixels that took ink. The line and column methods set the face's pixel size first, then
 * place glyph after glyph, whose bitmaps drawGlyphIndex clips and blends. The face is shared
 * state: its size, its transform and its slot, which holds the glyph loaded last, carry over
 * between calls, so code that changes the size or transform for one glyph or run puts it back.
 * celledLine builds on drawLine to cut a line out and find each character's columns.
 */
#include "glyph_painter_helpers.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "support/proportional_glyphs.h"
#include "support/vertical_glyphs.h"
#include "velto_core/text/unicode_convert.h"

namespace VeltoTest {

namespace {

// The lead byte gives the sequence's length and each later byte adds six bits: E3 81 82 starts as
// 3, becomes 0xC1, then 0x3042 (あ). A sequence cut off by the end of the text yields the bits it
// has. Continuation bytes are not checked, so the text must be valid UTF-8.
std::vector<char32_t> decodeUtf8(const std::string& text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (int k = 1; k < length && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
        out.push_back(cp);
        i += length;
    }
    return out;
}

// The header keeps the face as a void pointer so that it needs no FreeType include.
FT_Face face(void* p) { return static_cast<FT_Face>(p); }

} // namespace

// On failure nothing is thrown: m_face stays null, ok() is false and the public drawing methods
// return an empty rectangle. The library is stored before the face is opened, so the destructor
// releases it even when the font is not there.
GlyphPainter::GlyphPainter(const std::string& fontPath, int faceIndex) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return;
    m_library = library;
    FT_Face f = nullptr;
    if (FT_New_Face(library, fontPath.c_str(), faceIndex, &f) == 0) m_face = f;
}

GlyphPainter::~GlyphPainter() {
    // The face goes first, because closing the library also destroys the faces still open in it.
    if (m_face) FT_Done_Face(face(m_face));
    if (m_library) FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

cv::Rect GlyphPainter::drawGlyph(cv::Mat& image, char32_t code, int penX, int baseline, cv::Point shift) {
    return drawGlyphIndex(image, FT_Get_Char_Index(face(m_face), code), penX, baseline, shift);
}

// Draws at the face's current size and transform, and leaves the glyph in the slot, where callers
// read its advance. The bounds cover just the pixels inside the image that took some coverage, so
// a space or a glyph wholly outside gives an empty rectangle.
cv::Rect GlyphPainter::drawGlyphIndex(cv::Mat& image, unsigned index, int penX, int baseline, cv::Point shift) {
    FT_Face f = face(m_face);
    if (FT_Load_Glyph(f, index, FT_LOAD_RENDER) != 0) return {};
    const FT_GlyphSlot g = f->glyph;
    const int left = penX + g->bitmap_left + shift.x;
    // bitmap_top counts upwards from the baseline while image rows count downwards, hence the
    // subtraction.
    const int top = baseline - g->bitmap_top + shift.y;
    cv::Rect ink;
    for (unsigned row = 0; row < g->bitmap.rows; ++row) {
        for (unsigned col = 0; col < g->bitmap.width; ++col) {
            const int coverage = g->bitmap.buffer[row * g->bitmap.pitch + col];
            const int x = left + static_cast<int>(col);
            const int y = top + static_cast<int>(row);
            if (coverage == 0 || x < 0 || y < 0 || x >= image.cols || y >= image.rows) continue;
            auto& px = image.at<cv::Vec3b>(y, x);
            // Scales what is already there towards black: coverage 255 gives 0, and 128 on white
            // gives 127. Overlapping glyphs can therefore only darken each other.
            for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>(px[c] * (255 - coverage) / 255);
            ink = ink.empty() ? cv::Rect(x, y, 1, 1) : (ink | cv::Rect(x, y, 1, 1));
        }
    }
    return ink;
}

int GlyphPainter::drawShrunkTwin(cv::Mat& image, char32_t code, int penX, int baseline, int pixelSize,
                                 cv::Rect& ink) {
    // The two strings are parallel: the small kana at an index has its full-size twin at the same
    // index, so both must change together.
    static const std::u32string kSmall = U"ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮ";
    static const std::u32string kFull = U"あいうえおつやゆよわアイウエオツヤユヨワ";
    const std::size_t at = kSmall.find(code);
    if (m_smallKanaScale <= 0.0 || at == std::u32string::npos) return -1;
    FT_Face f = face(m_face);
    const FT_UInt twin = FT_Get_Char_Index(f, kFull[at]);
    // Where the twin's ink stands at full size: its foot and its middle.
    if (FT_Load_Glyph(f, twin, FT_LOAD_RENDER) != 0) return -1;
    // The first row below the ink: with the baseline at 40, bitmap_top 17 and 18 rows, it is 41.
    const int foot = baseline - f->glyph->bitmap_top + static_cast<int>(f->glyph->bitmap.rows);
    const double middle = penX + f->glyph->bitmap_left + f->glyph->bitmap.width / 2.0;
    // The pen moves on by the twin's advance: the shrunk kana takes its whole em.
    const int advance = static_cast<int>(f->glyph->advance.x >> 6);
    // A scale of 0.82 at 22 px gives 18 px. The foot, middle and advance must be taken before
    // this, since the next load replaces the slot's full-size glyph.
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(std::lround(m_smallKanaScale * pixelSize)));
    cv::Rect glyph;
    if (FT_Load_Glyph(f, twin, FT_LOAD_RENDER) == 0) {
        // drawGlyphIndex adds penX and bitmap_left itself, so they are taken off here; what
        // remains puts the shrunk ink's centre on the twin's. The vertical shift does the same for
        // the foot.
        const int shiftX = static_cast<int>(std::lround(middle - f->glyph->bitmap.width / 2.0)) - f->glyph->bitmap_left - penX;
        const int shiftY = foot - static_cast<int>(f->glyph->bitmap.rows) + f->glyph->bitmap_top - baseline;
        glyph = drawGlyphIndex(image, twin, penX, baseline, {shiftX, shiftY});
    }
    // The rest of the line is drawn at the face's current size, so the full size has to come back
    // even if the shrunk glyph failed to load.
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize));
    if (!glyph.empty()) ink = ink.empty() ? glyph : (ink | glyph);
    return advance;
}

cv::Rect GlyphPainter::drawLine(cv::Mat& image, const std::string& utf8, int x, int y, int pixelSize) {
    if (!ok()) return {};
    FT_Face f = face(m_face);
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize));
    // FreeType's metrics are in 26.6 fixed point, 64 units to a pixel: an ascender of 1216 is 19
    // pixels.
    const int baseline = y + static_cast<int>(f->size->metrics.ascender >> 6);
    cv::Rect ink;
    // This branch returns before drawShrunkTwin is reached, so with both settings on, the
    // proportional one wins and the small kana scale has no effect.
    if (m_proportional) {
        for (const TestSupport::PlacedGlyph& placed : TestSupport::proportionalGlyphs(f, utf8).glyphs) {
            const cv::Rect glyph = drawGlyphIndex(image, placed.index, x + placed.x, baseline);
            if (!glyph.empty()) ink = ink.empty() ? glyph : (ink | glyph);
        }
        return ink;
    }
    int pen = x;
    for (char32_t code : decodeUtf8(utf8)) {
        // Zero or more means the twin was handled and `ink` already grown; -1 sends the character
        // on to be drawn as it is.
        if (const int advance = drawShrunkTwin(image, code, pen, baseline, pixelSize, ink); advance >= 0) {
            pen += advance;
            continue;
        }
        const cv::Rect glyph = drawGlyph(image, code, pen, baseline);
        if (!glyph.empty()) ink = ink.empty() ? glyph : (ink | glyph);
        pen += static_cast<int>(f->glyph->advance.x >> 6);
    }
    return ink;
}

cv::Rect GlyphPainter::drawColumn(cv::Mat& image, const std::string& utf8, int x, int y, int pixelSize) {
    if (!ok()) return {};
    FT_Face f = face(m_face);
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize));
    const int ascender = static_cast<int>(f->size->metrics.ascender >> 6);
    cv::Rect ink;
    int top = y;
    for (char32_t code : decodeUtf8(utf8)) {
        const cv::Rect glyph = drawGlyph(image, code, x, top + ascender);
        if (!glyph.empty()) ink = ink.empty() ? glyph : (ink | glyph);
        top += pixelSize;
    }
    return ink;
}

cv::Rect GlyphPainter::drawVerticalColumn(cv::Mat& image, const std::string& utf8, int x, int y, int pixelSize) {
    if (!ok()) return {};
    FT_Face f = face(m_face);
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize));
    const int ascender = static_cast<int>(f->size->metrics.ascender >> 6);
    // The em's centre where this face draws a full-size kanji.
    cv::Mat probe(pixelSize * 3, pixelSize * 3, CV_8UC3, cv::Scalar(255, 255, 255));
    const cv::Rect full = drawGlyph(probe, U'国', pixelSize, pixelSize + ascender);
    const double emX = full.x + full.width / 2.0 - pixelSize, emY = full.y + full.height / 2.0 - pixelSize;
    const std::u32string smallKana = U"ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮ";
    cv::Rect ink;
    int top = y;
    for (char32_t code : decodeUtf8(utf8)) {
        // U+FE11 and U+FE12 are the vertical forms of 、 and 。. Glyph index 0 means the face lacks
        // the form, and the mark is then moved by hand.
        const char32_t form = code == U'、' ? 0xFE11 : code == U'。' ? 0xFE12 : 0;
        cv::Point shift;
        if (form != 0 && FT_Get_Char_Index(f, form) != 0) {
            code = form;
        } else if (form != 0 || smallKana.find(code) != std::u32string::npos) {
            // Where the face's glyph lands, measured on the side.
            probe.setTo(cv::Scalar(255, 255, 255));
            const cv::Rect at = drawGlyph(probe, code, pixelSize, pixelSize + ascender);
            const double cx = at.x + at.width / 2.0 - pixelSize, cy = at.y + at.height / 2.0 - pixelSize;
            if (form != 0) {
                // The mark mirrored through the em's centre: bottom left to top right.
                shift = {static_cast<int>(std::lround(2 * (emX - cx))), static_cast<int>(std::lround(2 * (emY - cy)))};
            } else {
                // Small kana move by fixed shares of the em: at 22 px, 2 pixels right and 5 up.
                shift = {static_cast<int>(std::lround(0.1 * pixelSize)), static_cast<int>(std::lround(-0.22 * pixelSize))};
            }
        }
        const cv::Rect glyph = drawGlyph(image, code, x, top + ascender, shift);
        if (!glyph.empty()) ink = ink.empty() ? glyph : (ink | glyph);
        top += pixelSize;
    }
    return ink;
}

cv::Rect GlyphPainter::drawShapedColumn(cv::Mat& image, const std::string& utf8, int x, int y, int pixelSize) {
    if (!ok()) return {};
    FT_Face f = face(m_face);
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize));
    const int ascender = static_cast<int>(f->size->metrics.ascender >> 6);
    // The vertical glyphs are drawn in the em box of their horizontal twins, as the face places them.
    cv::Rect ink;
    int top = y;
    for (const unsigned index : TestSupport::verticalGlyphs(f, utf8)) {
        const cv::Rect glyph = drawGlyphIndex(image, index, x, top + ascender);
        if (!glyph.empty()) ink = ink.empty() ? glyph : (ink | glyph);
        top += pixelSize;
    }
    return ink;
}

cv::Rect GlyphPainter::drawColumnWithSidewaysLatin(cv::Mat& image, const std::string& utf8, int x, int y,
                                                   int pixelSize, std::size_t uprightDigits) {
    if (!ok()) return {};
    FT_Face f = face(m_face);
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize));
    const int ascender = static_cast<int>(f->size->metrics.ascender >> 6);
    // The centre of a full-size kanji: the sideways run's middle lies on the column's axis.
    cv::Mat probe(pixelSize * 3, pixelSize * 3, CV_8UC3, cv::Scalar(255, 255, 255));
    const cv::Rect full = drawGlyph(probe, U'国', pixelSize, pixelSize + ascender);
    // Subtracting pixelSize turns the probe's coordinates into offsets from the em box, which x
    // then places in the image.
    const int axisX = x + full.x + full.width / 2 - pixelSize;
    const int axisBelowBaseline = full.y + full.height / 2 - (pixelSize + ascender);
    // Where the kanji's em starts below the top of its cell: the run starts there too.
    const int emBelowTop = full.y + full.height / 2 - pixelSize - pixelSize / 2;
    // The text cut into runs of Latin (printable ASCII) and the rest.
    std::vector<std::pair<bool, std::string>> runs;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A space does not count as Latin, so it ends a sideways run and goes through the vertical
        // glyphs with the other text.
        const bool latin = lead > 0x20 && lead < 0x7F;
        if (runs.empty() || runs.back().first != latin) runs.emplace_back(latin, std::string());
        runs.back().second += utf8.substr(i, length);
        i += length;
    }
    cv::Rect ink;
    const auto grow = [&](const cv::Rect& r) {
        if (!r.empty()) ink = ink.empty() ? r : (ink | r);
    };
    int top = y;
    for (const auto& [latin, text] : runs) {
        if (!latin) {
            for (const unsigned index : TestSupport::verticalGlyphs(f, text)) {
                grow(drawGlyphIndex(image, index, x, top + ascender));
                top += pixelSize;
            }
            continue;
        }
        // The run as a horizontal line, its axis on the canvas's middle row.
        int length = 0;
        std::vector<int> advances;
        for (const char c : text) {
            advances.push_back(FT_Load_Char(f, static_cast<unsigned char>(c), FT_LOAD_DEFAULT) == 0
                                   ? static_cast<int>(f->glyph->advance.x >> 6)
                                   : 0);
            length += advances.back();
        }
        // Runs are never empty, so the default of 0 upright digits turns this branch off.
        if (text.size() <= uprightDigits && text.find_first_not_of("0123456789") == std::string::npos) {
            // Side by side in one em, upright, squeezed to the em's width where they are wider.
            const double squeeze = std::min(1.0, static_cast<double>(pixelSize) / std::max(1, length));
            // The matrix is in 16.16 fixed point, where 0x10000 is 1: only the widths shrink.
            FT_Matrix matrix{static_cast<FT_Fixed>(std::lround(squeeze * 0x10000)), 0, 0, 0x10000};
            FT_Set_Transform(f, &matrix, nullptr);
            double pen = x + (pixelSize - squeeze * length) / 2;
            for (std::size_t k = 0; k < text.size(); ++k) {
                grow(drawGlyph(image, static_cast<unsigned char>(text[k]), static_cast<int>(std::lround(pen)), top + ascender));
                pen += squeeze * advances[k];
            }
            // The transform stays on the face until it is cleared, and would squeeze every glyph
            // loaded later.
            FT_Set_Transform(f, nullptr, nullptr);
            top += pixelSize;
            continue;
        }
        const int side = 2 * pixelSize;
        // The extra column keeps the canvas from having no width when the advances add up to 0.
        cv::Mat flat(side, length + 1, CV_8UC3, cv::Scalar(255, 255, 255));
        int pen = 0;
        for (const char c : text) {
            // The baseline is set so that the kanji's centre falls on row pixelSize: if that
            // centre is 10 above the baseline at 20 px, the baseline goes to row 30 of 40.
            drawGlyph(flat, static_cast<unsigned char>(c), pen, pixelSize - axisBelowBaseline);
            pen += static_cast<int>(f->glyph->advance.x >> 6);
        }
        cv::Mat turned;
        cv::rotate(flat, turned, cv::ROTATE_90_CLOCKWISE);
        // The canvas's middle row becomes the turned run's column side - 1 - pixelSize.
        const int left = axisX - (side - 1 - pixelSize);
        for (int r = 0; r < turned.rows; ++r) {
            for (int c = 0; c < turned.cols; ++c) {
                const cv::Vec3b& v = turned.at<cv::Vec3b>(r, c);
                const int ix = left + c, iy = top + emBelowTop + r;
                // The run is black on white with equal channels, so the first channel alone tells
                // blank pixels.
                if (v[0] == 255 || ix < 0 || iy < 0 || ix >= image.cols || iy >= image.rows) continue;
                auto& px = image.at<cv::Vec3b>(iy, ix);
                for (int k = 0; k < 3; ++k) px[k] = static_cast<std::uint8_t>(px[k] * v[k] / 255);
                grow(cv::Rect(ix, iy, 1, 1));
            }
        }
        top += length;
    }
    return ink;
}

namespace {

// The column just past the last ink of the text, in the coordinates of a page laid out as
// celledLine's own.
int inkEnd(GlyphPainter& painter, const std::string& text, int size) {
    if (text.empty()) return 0;
    cv::Mat page(size * 3, size * 30, CV_8UC3, cv::Scalar(255, 255, 255));
    const cv::Rect ink = painter.drawLine(page, text, size, size, size);
    return ink.x + ink.width;
}

} // namespace

// Each cell is found by drawing the line again up to that character, so the painter's settings
// shape the prefixes as they shape the whole line. The ink has to fit on a page 30 ems wide, as
// anything past it is clipped.
CelledLine celledLine(GlyphPainter& painter, const std::string& text, int size, bool dark) {
    cv::Mat page(size * 3, size * 30, CV_8UC3, cv::Scalar(255, 255, 255));
    const cv::Rect ink = painter.drawLine(page, text, size, size, size);
    const int room = std::max(2, size / 5);
    const cv::Rect cut(ink.x - room, ink.y - room, ink.width + 2 * room, ink.height + 2 * room);
    CelledLine out;
    out.picture = page(cut).clone();
    // Inverts the picture into light text on a dark ground: white 255 becomes 30 and black 0
    // becomes 225.
    if (dark) out.picture.convertTo(out.picture, -1, -(225.0 - 30.0) / 255.0, 225.0);
    const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text);
    std::string prefix;
    int begin = room;
    for (const char32_t c : codes) {
        prefix += UnicodeConvert::detail::utf32ToUtf8(std::u32string(1, c));
        // With the cut starting at column 17 and the first character's ink ending at 40, its cell
        // ends at 23 and the next begins there. Cells thus join without gaps, and a space between
        // words gets an empty one.
        const int end = inkEnd(painter, prefix, size) - cut.x;
        out.cells.emplace_back(begin, end);
        begin = end;
    }
    return out;
}

} // namespace VeltoTest
