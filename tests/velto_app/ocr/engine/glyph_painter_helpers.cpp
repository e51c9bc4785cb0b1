#include "glyph_painter_helpers.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <string>
#include <vector>

#include "support/vertical_glyphs.h"

namespace VeltoTest {

namespace {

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

FT_Face face(void* p) { return static_cast<FT_Face>(p); }

} // namespace

GlyphPainter::GlyphPainter(const std::string& fontPath, int faceIndex) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return;
    m_library = library;
    FT_Face f = nullptr;
    if (FT_New_Face(library, fontPath.c_str(), faceIndex, &f) == 0) m_face = f;
}

GlyphPainter::~GlyphPainter() {
    if (m_face) FT_Done_Face(face(m_face));
    if (m_library) FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

cv::Rect GlyphPainter::drawGlyph(cv::Mat& image, char32_t code, int penX, int baseline, cv::Point shift) {
    return drawGlyphIndex(image, FT_Get_Char_Index(face(m_face), code), penX, baseline, shift);
}

cv::Rect GlyphPainter::drawGlyphIndex(cv::Mat& image, unsigned index, int penX, int baseline, cv::Point shift) {
    FT_Face f = face(m_face);
    if (FT_Load_Glyph(f, index, FT_LOAD_RENDER) != 0) return {};
    const FT_GlyphSlot g = f->glyph;
    const int left = penX + g->bitmap_left + shift.x;
    const int top = baseline - g->bitmap_top + shift.y;
    cv::Rect ink;
    for (unsigned row = 0; row < g->bitmap.rows; ++row) {
        for (unsigned col = 0; col < g->bitmap.width; ++col) {
            const int coverage = g->bitmap.buffer[row * g->bitmap.pitch + col];
            const int x = left + static_cast<int>(col);
            const int y = top + static_cast<int>(row);
            if (coverage == 0 || x < 0 || y < 0 || x >= image.cols || y >= image.rows) continue;
            auto& px = image.at<cv::Vec3b>(y, x);
            for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>(px[c] * (255 - coverage) / 255);
            ink = ink.empty() ? cv::Rect(x, y, 1, 1) : (ink | cv::Rect(x, y, 1, 1));
        }
    }
    return ink;
}

cv::Rect GlyphPainter::drawLine(cv::Mat& image, const std::string& utf8, int x, int y, int pixelSize) {
    if (!ok()) return {};
    FT_Face f = face(m_face);
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize));
    const int baseline = y + static_cast<int>(f->size->metrics.ascender >> 6);
    cv::Rect ink;
    int pen = x;
    for (char32_t code : decodeUtf8(utf8)) {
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

} // namespace VeltoTest
