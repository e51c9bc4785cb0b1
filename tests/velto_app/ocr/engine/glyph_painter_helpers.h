#pragma once
// Draws Japanese text into a B, G, R image with FreeType, black on whatever is there, and
// tells where the ink landed: the test and benchmark captures are made this way.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace VeltoTest {

inline constexpr const char* kJapaneseFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
// The hand-lettered face of the benchmark's set (Kiloji), where it is installed.
inline constexpr const char* kHandLetteredFont = "/usr/share/fonts/truetype/kiloji/kiloji.ttf";
// Faces of the benchmark's tuning set: sans and serif in three weights, gothics, minchos and the
// hand-lettered face; then two thin weights no set of the benchmark holds, whose strokes break at
// small sizes (a test passes over faces not installed).
inline constexpr const char* kStudiedFaces[] = {
    kJapaneseFont,
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Light.ttc",
    "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc",
    "/usr/share/fonts/truetype/takao-gothic/TakaoGothic.ttf",
    "/usr/share/fonts/truetype/takao-mincho/TakaoMincho.ttf",
    "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf",
    "/usr/share/fonts/truetype/hanazono/HanaMinA.ttf",
    "/usr/share/fonts/truetype/sawarabi-gothic/sawarabi-gothic-medium.ttf",
    "/usr/share/fonts/truetype/migmix/migmix-1p-regular.ttf",
    kHandLetteredFont,
    "/usr/share/fonts/opentype/noto/NotoSerifCJK-ExtraLight.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Thin.ttc",
};

class GlyphPainter {
public:
    explicit GlyphPainter(const std::string& fontPath = kJapaneseFont, int faceIndex = 0);
    ~GlyphPainter();
    GlyphPainter(const GlyphPainter&) = delete;
    GlyphPainter& operator=(const GlyphPainter&) = delete;

    bool ok() const { return m_face != nullptr; }
    // From now on draw the small kana of lines as some faces do, larger than this one: the
    // full-size twin shrunk to `scale` of its size, its ink's foot where the twin's is and centred
    // where the twin's is. 0 draws the face's own small kana.
    void drawSmallKanaAs(double scale) { m_smallKanaScale = scale; }
    // From now on set the kana of lines proportionally, as a page with the palt feature on sets
    // them (TestSupport::proportionalGlyphs): the face's own small kana, each in a cell as narrow
    // as its ink and a little.
    void setKanaProportionally(bool proportional) { m_proportional = proportional; }
    // A horizontal line whose em box starts at (x, y); returns the ink's bounds.
    cv::Rect drawLine(cv::Mat& image, const std::string& utf8, int x, int y, int pixelSize);
    // Characters stacked top to bottom, one em apart, from (x, y); returns the ink's bounds.
    cv::Rect drawColumn(cv::Mat& image, const std::string& utf8, int x, int y, int pixelSize);
    // The same in the places vertical text gives small characters: 、 and 。 (their vertical
    // forms where the face has them) and small kana in the top right of their em, where
    // horizontal text has them in the bottom left.
    cv::Rect drawVerticalColumn(cv::Mat& image, const std::string& utf8, int x, int y, int pixelSize);
    // The column as vertical text is set: the face's own vertical glyphs where it has them
    // (its 'vert' substitutions, applied by HarfBuzz: 、。「」 in the top right and turned, ー
    // upright, small kana in the top right of their cells), one em apart.
    cv::Rect drawShapedColumn(cv::Mat& image, const std::string& utf8, int x, int y, int pixelSize);
    // The shaped column with its Latin letters and digits set sideways, as a browser sets them
    // in vertical text: each run drawn as a horizontal line, turned a quarter clockwise and
    // centred on the column, taking its own length down the column. A run of no more than
    // `uprightDigits` digits stands upright in one em instead, its digits side by side (as
    // text-combine-upright sets a date's 12 and 25 in 12月25日).
    cv::Rect drawColumnWithSidewaysLatin(cv::Mat& image, const std::string& utf8, int x, int y, int pixelSize,
                                         std::size_t uprightDigits = 0);

private:
    cv::Rect drawGlyph(cv::Mat& image, char32_t code, int penX, int baseline, cv::Point shift = {});
    cv::Rect drawGlyphIndex(cv::Mat& image, unsigned index, int penX, int baseline, cv::Point shift = {});
    // The small kana `code` as drawSmallKanaAs has it, and the pen's advance past it; -1 (nothing
    // drawn) where `code` is no small kana or they are drawn as the face has them.
    int drawShrunkTwin(cv::Mat& image, char32_t code, int penX, int baseline, int pixelSize, cv::Rect& ink);
    void* m_library = nullptr;
    void* m_face = nullptr;
    double m_smallKanaScale = 0.0;
    bool m_proportional = false;
};

// A line drawn alone and cut with a few pixels of room, as the recogniser gets it, with the
// columns of each of its characters (from its ink's left edge to the next's).
struct CelledLine {
    cv::Mat picture;
    std::vector<std::pair<int, int>> cells;
};
CelledLine celledLine(GlyphPainter& painter, const std::string& text, int size, bool dark = false);
// The cell of character `at` cut loosely, running on over `share` of the next one's (which must exist).
inline void runCellOn(CelledLine& line, std::size_t at, double share) {
    const auto& next = line.cells.at(at + 1);
    line.cells[at].second = next.first + static_cast<int>((next.second - next.first) * share);
}

} // namespace VeltoTest
