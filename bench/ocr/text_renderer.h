#pragma once
// Draws the benchmark's captures with FreeType: lines or columns of Japanese in a given font,
// size and pair of colours. Columns use the forms vertical text uses: the vertical
// presentation forms of 。、「」 where the font has them, the long-vowel mark turned upright; or,
// shaped, the font's own vertical glyphs as HarfBuzz's vert feature picks them (as browsers and
// e-book readers set a column).
#include <cstddef>
#include <string>

#include <opencv2/core.hpp>

namespace BenchOcr {

struct Colours {
    cv::Vec3b ink{0, 0, 0};
    cv::Vec3b paper{255, 255, 255};
};

class TextRenderer {
public:
    TextRenderer(const std::string& fontPath, int faceIndex);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;
    bool ok() const { return m_face != nullptr; }

    void drawLine(cv::Mat& image, const std::string& utf8, int x, int y, int pixelSize, const Colours& colours);
    // The line with its kana set proportionally, as a page with the palt feature on sets them
    // (the face's palt, or each kana trimmed to its ink and a side bearing where it has none).
    void drawProportionalLine(cv::Mat& image, const std::string& utf8, int x, int y, int pixelSize,
                              const Colours& colours);
    // `lineMarks`: 、 and 。 as a face without their vertical forms sets them, in the lower left
    // of their cells as a line has them, whether or not this face has the forms.
    void drawColumn(cv::Mat& image, const std::string& utf8, int x, int y, int pixelSize, const Colours& colours,
                    bool lineMarks = false);
    void drawShapedColumn(cv::Mat& image, const std::string& utf8, int x, int y, int pixelSize,
                          const Colours& colours);
    // The shaped column with its Latin letters and digits set sideways, as browsers set them:
    // turned a quarter clockwise, each taking its own advance down the column. A run of no more
    // than `uprightDigits` digits stands upright in one em instead, side by side (as
    // text-combine-upright sets them).
    void drawSidewaysLatinColumn(cv::Mat& image, const std::string& utf8, int x, int y, int pixelSize,
                                 const Colours& colours, std::size_t uprightDigits = 0);

private:
    // Blends the glyph's coverage at the pen, optionally turned a quarter around the em box.
    void drawGlyph(cv::Mat& image, char32_t code, int emLeft, int emTop, int pixelSize, bool turned,
                   const Colours& colours);
    void drawGlyphIndex(cv::Mat& image, unsigned index, int emLeft, int emTop, int pixelSize, bool turned,
                        const Colours& colours);
    void* m_library = nullptr;
    void* m_face = nullptr;
};

} // namespace BenchOcr
