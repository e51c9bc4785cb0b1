/*
 * Paints UTF-8 text glyph by glyph onto a three-channel 8-bit image with FreeType, in horizontal
 * lines or in vertical columns. The drawing methods differ in how they choose glyphs and advance
 * the position, and all end in drawGlyphIndex, which blends one glyph into the pixels. They share
 * a single face whose pixel size, glyph slot and transform persist between calls, so each method
 * sets the size before drawing. Coordinates name the top left of an em box, not a baseline.
 */
#include "text_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/proportional_glyphs.h"
#include "support/vertical_glyphs.h"

namespace BenchOcr {

namespace {

// The lead byte gives the sequence length and its low bits start the code point; each following
// byte adds six bits. For E3 83 BC the length is 3, and 0x3 grows to 0xC3, then to 0x30FC (ー). A
// sequence cut off by the end of the text yields the bits read so far.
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

// Returns 0 where the table has no vertical form, which drawColumn tests before asking the face
// for a glyph.
char32_t verticalForm(char32_t c) {
    switch (c) {
    case U'。': return 0xFE12;
    case U'、': return 0xFE11;
    case U'「': return 0xFE41;
    case U'」': return 0xFE42;
    case U'（': return 0xFE35;
    case U'）': return 0xFE36;
    default: return 0;
    }
}

} // namespace

// Throws nothing on failure: if either step fails, m_face is not assigned. A library whose face
// failed to open is still kept for the destructor to release.
TextRenderer::TextRenderer(const std::string& fontPath, int faceIndex) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return;
    m_library = library;
    FT_Face f = nullptr;
    if (FT_New_Face(library, fontPath.c_str(), faceIndex, &f) == 0) m_face = f;
}

// The face goes first, because FT_Done_FreeType also destroys the faces still open in its library.
TextRenderer::~TextRenderer() {
    if (m_face) FT_Done_Face(face(m_face));
    if (m_library) FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

void TextRenderer::drawGlyph(cv::Mat& image, char32_t code, int emLeft, int emTop, int pixelSize, bool turned,
                             const Colours& colours) {
    // A character the face lacks gets index 0, so its missing-glyph shape is drawn.
    drawGlyphIndex(image, FT_Get_Char_Index(face(m_face), code), emLeft, emTop, pixelSize, turned, colours);
}

void TextRenderer::drawGlyphIndex(cv::Mat& image, unsigned index, int emLeft, int emTop, int pixelSize, bool turned,
                                  const Colours& colours) {
    FT_Face f = face(m_face);
    if (FT_Load_Glyph(f, index, FT_LOAD_RENDER) != 0) return;
    const FT_GlyphSlot g = f->glyph;
    // FreeType metrics are in 1/64 pixel, and the descender is negative below the baseline, hence
    // the sign change. With a 32 pixel em, ascender 28 and descender 7, the baseline falls (32 +
    // 28 - 7) / 2 = 26 pixels below emTop.
    const int ascender = static_cast<int>(f->size->metrics.ascender >> 6);
    const int descender = static_cast<int>(-(f->size->metrics.descender >> 6));
    // The em box's top sits where ascender + descender centre the em.
    const int baseline = emTop + (pixelSize + ascender - descender) / 2;
    for (unsigned row = 0; row < g->bitmap.rows; ++row) {
        for (unsigned col = 0; col < g->bitmap.width; ++col) {
            const int coverage = g->bitmap.buffer[row * g->bitmap.pitch + col];
            if (coverage == 0) continue;
            int x = emLeft + g->bitmap_left + static_cast<int>(col);
            int y = baseline - g->bitmap_top + static_cast<int>(row);
            if (turned) {
                // A quarter turn clockwise about the em box's centre.
                const int cx = emLeft + pixelSize / 2, cy = emTop + pixelSize / 2;
                const int dx = x - cx, dy = y - cy;
                // With the centre at (16, 16), a pixel at (26, 16) on the right moves to (16, 26)
                // below it.
                x = cx - dy;
                y = cy + dx;
            }
            // Clipping follows the turn, since the turn can move a pixel into or out of the image.
            if (x < 0 || y < 0 || x >= image.cols || y >= image.rows) continue;
            auto& px = image.at<cv::Vec3b>(y, x);
            for (int c = 0; c < 3; ++c) {
                px[c] = static_cast<std::uint8_t>((colours.ink[c] * coverage + px[c] * (255 - coverage)) / 255);
            }
        }
    }
}

void TextRenderer::drawLine(cv::Mat& image, const std::string& utf8, int x, int y, int pixelSize,
                            const Colours& colours) {
    if (!ok()) return;
    FT_Face f = face(m_face);
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize));
    int pen = x;
    for (char32_t code : decodeUtf8(utf8)) {
        drawGlyph(image, code, pen, y, pixelSize, false, colours);
        // Reads the advance from the slot that drawGlyph has just loaded, so no other glyph may be
        // loaded in between.
        pen += static_cast<int>(f->glyph->advance.x >> 6);
    }
}

void TextRenderer::drawProportionalLine(cv::Mat& image, const std::string& utf8, int x, int y, int pixelSize,
                                        const Colours& colours) {
    if (!ok()) return;
    FT_Face f = face(m_face);
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize));
    for (const TestSupport::PlacedGlyph& glyph : TestSupport::proportionalGlyphs(f, utf8).glyphs) {
        drawGlyphIndex(image, glyph.index, x + glyph.x, y, pixelSize, false, colours);
    }
}

void TextRenderer::drawColumn(cv::Mat& image, const std::string& utf8, int x, int y, int pixelSize,
                              const Colours& colours, bool lineMarks) {
    if (!ok()) return;
    FT_Face f = face(m_face);
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize));
    int top = y;
    for (char32_t code : decodeUtf8(utf8)) {
        const char32_t vertical = verticalForm(code);
        const bool mark = code == U'、' || code == U'。';
        // With lineMarks set, 、 and 。 keep their horizontal glyphs; other characters also keep
        // theirs when the face has no vertical form.
        const bool hasForm = vertical != 0 && !(lineMarks && mark) && FT_Get_Char_Index(f, vertical) != 0;
        // These have no entry in verticalForm, so their horizontal glyph is turned instead.
        const bool turned = code == U'ー' || code == U'～' || code == U'…';
        drawGlyph(image, hasForm ? vertical : code, x, top, pixelSize, turned, colours);
        top += pixelSize;
    }
}

void TextRenderer::drawShapedColumn(cv::Mat& image, const std::string& utf8, int x, int y, int pixelSize,
                                    const Colours& colours) {
    if (!ok()) return;
    FT_Face f = face(m_face);
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize));
    // The vertical glyphs are drawn in the em box of their horizontal twins, as the face places them.
    int top = y;
    for (const unsigned glyph : TestSupport::verticalGlyphs(f, utf8)) {
        drawGlyphIndex(image, glyph, x, top, pixelSize, false, colours);
        top += pixelSize;
    }
}

void TextRenderer::drawSidewaysLatinColumn(cv::Mat& image, const std::string& utf8, int x, int y, int pixelSize,
                                           const Colours& colours, std::size_t uprightDigits) {
    if (!ok()) return;
    FT_Face f = face(m_face);
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize));
    int top = y;
    std::string upright, latin;
    // Draws the pending run and moves top past it. The loop below flushes whenever the kind of
    // character changes, so at most one of the two strings is filled here.
    const auto flush = [&] {
        for (const unsigned glyph : TestSupport::verticalGlyphs(f, upright)) {
            drawGlyphIndex(image, glyph, x, top, pixelSize, false, colours);
            top += pixelSize;
        }
        upright.clear();
        if (latin.empty()) return;
        std::vector<int> advances;
        int length = 0;
        for (const char c : latin) {
            // Measured before the transform is set, because FreeType transforms advances too; the
            // pen below applies the squeeze itself.
            advances.push_back(FT_Load_Char(f, static_cast<unsigned char>(c), FT_LOAD_DEFAULT) == 0
                                   ? static_cast<int>(f->glyph->advance.x >> 6)
                                   : 0);
            length += advances.back();
        }
        // With uprightDigits 2, "12" stands upright while "123" and "A1" are turned; with 0, every
        // run is turned.
        if (latin.size() <= uprightDigits && latin.find_first_not_of("0123456789") == std::string::npos) {
            // Side by side in one em, upright, squeezed to the em's width where they are wider.
            const double squeeze = std::min(1.0, static_cast<double>(pixelSize) / std::max(1, length));
            FT_Matrix matrix{static_cast<FT_Fixed>(std::lround(squeeze * 0x10000)), 0, 0, 0x10000};
            FT_Set_Transform(f, &matrix, nullptr);
            // In a 32 pixel em, two digits 20 wide squeeze by 0.8 and start at x and x + 16; two
            // 12 wide stay unsqueezed and start at x + 4 and x + 16.
            double pen = x + (pixelSize - squeeze * length) / 2;
            for (std::size_t k = 0; k < latin.size(); ++k) {
                drawGlyph(image, static_cast<unsigned char>(latin[k]), static_cast<int>(std::lround(pen)), top, pixelSize,
                          false, colours);
                pen += squeeze * advances[k];
            }
            // The transform stays on the face, so leaving it set would narrow the glyphs drawn
            // afterwards.
            FT_Set_Transform(f, nullptr, nullptr);
            top += pixelSize;
        } else {
            for (std::size_t k = 0; k < latin.size(); ++k) {
                // Turned about its em box's centre, the glyph's advance runs down the column.
                drawGlyph(image, static_cast<unsigned char>(latin[k]), x, top, pixelSize, true, colours);
                top += advances[k];
            }
        }
        latin.clear();
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A space falls outside this range, so it ends a Latin run and joins the upright text.
        if (lead > 0x20 && lead < 0x7F) {
            if (!upright.empty()) flush();
            latin += static_cast<char>(lead);
        } else {
            if (!latin.empty()) flush();
            upright += utf8.substr(i, length);
        }
        i += length;
    }
    // The last run has no change of kind after it to trigger its drawing.
    flush();
}

} // namespace BenchOcr
