/*
 * Places words, their glyphs and their ruby in wrapped lines, horizontal or vertical, and returns
 * pixel positions. layout settles the font size: the requested one, or the first that fits the box
 * when stepping down by half pixels. Each attempt runs a fresh LinePlacer, which measures word by
 * word, places everything in line coordinates and converts to pixels at the end. Until that
 * conversion the pixel fields of the output hold line coordinates, so toPixels has to run once,
 * after the line count is known.
 */
#include "velto_app/jtext/jtext_layout.h"

#include "velto_app/jtext/vertical_font.h"
#include "velto_core/metrics/metrics.h"

#include <algorithm>
#include <cmath>

namespace JText {
namespace {

constexpr float kSlack = 0.01f; // lengths within this of a limit still fit

// One code point of a word. The two em fields are filled from the font only for vertical text; a
// negative top bearing means none is known.
struct MeasuredGlyph {
    uint32_t codepoint = 0;
    int byteBegin = 0;
    int byteEnd = 0;
    float advance = 0;
    uint32_t drawCodepoint = 0;
    bool rotated = false;
    bool substituted = false;
    float advanceEm = 1;
    float topBearingEm = -1;
};

// The three segment vectors run parallel to segments, and offsets parallel to glyphs. Positions
// count from the start of the word.
struct MeasuredWord {
    std::vector<MeasuredGlyph> glyphs;
    // Where each glyph sits if the word stays whole; placeBroken does not use them.
    std::vector<float> offsets;
    float advance = 0;
    std::vector<Nihongo::FuriganaSegment> segments;
    std::vector<float> segmentStarts;
    std::vector<float> segmentWidths;
    std::vector<float> rubyOffsets;
};

// A reading counts even if it turns out to need no ruby, as for a word all in kana, so a band may
// be reserved and stay empty.
bool hasRuby(const Token& token)
{
    if (!token.reading.empty())
        return true;
    return std::any_of(token.furigana.begin(), token.furigana.end(),
                       [](const Nihongo::FuriganaSegment& s) { return !s.ruby.empty(); });
}

// One word with ruby gives every line a band, which keeps the line pitch uniform.
bool anyRuby(const Request& request)
{
    return std::any_of(request.tokens.begin(), request.tokens.end(), hasRuby);
}

// Measures each code point by itself, then spreads the glyphs over the furigana segments. Glyph
// indices equal code point indices, which is what lets the segment loop below count along the
// glyphs.
MeasuredWord measureWord(const Token& token, const Measure& measure, float size, float rubyScale, bool vertical)
{
    MeasuredWord word;
    const std::string_view text = token.text;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t len = utf8CharLength(static_cast<unsigned char>(text[i]));
        // A sequence cut off at the end of the text is dropped, as in codepoints, so the two
        // counts agree.
        if (i + len > text.size())
            break;
        const std::string_view bytes = text.substr(i, len);
        MeasuredGlyph g;
        g.codepoint = codepoints(bytes).front();
        g.byteBegin = static_cast<int>(i);
        g.byteEnd = static_cast<int>(i + len);
        g.advance = measure.width(bytes, size);
        g.drawCodepoint = g.codepoint;
        if (vertical && measure.glyph) {
            const VerticalGlyph vg = measure.glyph(g.codepoint);
            g.drawCodepoint = vg.codepoint != 0 ? vg.codepoint : g.codepoint;
            g.rotated = vg.rotated;
            g.substituted = vg.substituted;
            g.advanceEm = vg.advance;
            g.topBearingEm = vg.topBearing;
            // A rotated glyph the font gives no advance for keeps its horizontal width.
            if (!vg.rotated || vg.advance > 0)
                g.advance = vg.advance * size * measure.emFactor;
        }
        word.glyphs.push_back(g);
        i += len;
    }

    // Explicit segments win over the reading; a reading alone is split here.
    if (!token.furigana.empty())
        word.segments = token.furigana;
    else if (!token.reading.empty())
        word.segments = Nihongo::distributeFurigana(token.text, token.reading);

    word.offsets.resize(word.glyphs.size());
    std::size_t cursor = 0;
    float segmentStart = 0;
    for (const auto& segment : word.segments) {
        const std::size_t n = codepoints(segment.base).size();
        // Segments that cover more than the text are clamped to the glyphs there are.
        const std::size_t end = std::min(word.glyphs.size(), cursor + n);
        float baseWidth = 0;
        for (std::size_t k = cursor; k < end; ++k)
            baseWidth += word.glyphs[k].advance;
        float segmentWidth = 0;
        float baseStart = segmentStart;
        float rubyOffset = segmentStart;
        if (!segment.ruby.empty()) {
            const float rubyWidth = measure.width(segment.ruby, rubyScale * size);
            // The wider of base and ruby sets the segment width and the other is centred in it: a
            // base of 20 under a ruby of 30 takes 30 and starts 5 in.
            segmentWidth = std::max(rubyWidth, baseWidth);
            baseStart = segmentStart + (segmentWidth - baseWidth) / 2;
            rubyOffset = segmentStart + (segmentWidth - rubyWidth) / 2;
        } else {
            segmentWidth = std::max(baseWidth, 0.0f);
        }
        float pos = baseStart;
        for (std::size_t k = cursor; k < end; ++k) {
            word.offsets[k] = pos;
            pos += word.glyphs[k].advance;
        }
        cursor = end;
        word.segmentStarts.push_back(segmentStart);
        word.segmentWidths.push_back(segmentWidth);
        word.rubyOffsets.push_back(rubyOffset);
        segmentStart += segmentWidth;
    }
    // Glyphs no segment covers follow on without ruby; with no segments at all that is the whole
    // word.
    float pos = segmentStart;
    for (std::size_t k = cursor; k < word.glyphs.size(); ++k) {
        word.offsets[k] = pos;
        pos += word.glyphs[k].advance;
    }
    word.advance = pos;
    return word;
}

// Glyphs and words are first placed in line coordinates (along the line, line index);
// the orientation then turns them into pixels.
struct LinePlacer {
    const Request& request;
    const Measure& measure;
    float size;
    bool vertical;
    float thickness = 0; // T: the cell across the line
    float band = 0;      // B: the ruby band
    float pitch = 0;     // P: line to line
    int line = 0;
    // Longest line finished so far; the line still being filled is added in run.
    float longest = 0;
    Layout out;

    LinePlacer(const Request& r, const Measure& m, float s, bool v) : request(r), measure(m), size(s), vertical(v)
    {
        // Example, horizontal with line height 1, size 20, ruby scale 0.5 and gap 2: thickness 20,
        // band 0.5 * 20 + 2 = 12, pitch 12 + 20 + 2 = 34.
        thickness = (vertical ? measure.emFactor : measure.lineHeight) * size;
        band = anyRuby(request) ? request.rubyScale * thickness + request.gap : 0.0f;
        pitch = band + thickness + request.gap;
        out.orientation = vertical ? 1 : 0;
        out.fontSize = size;
        out.rubyScale = request.rubyScale;
    }

    void placeGlyph(int token, const MeasuredGlyph& g, float along)
    {
        PlacedGlyph p;
        p.token = token;
        p.codepoint = vertical ? g.drawCodepoint : g.codepoint;
        p.byteBegin = g.byteBegin;
        p.byteEnd = g.byteEnd;
        p.line = line;
        // Line coordinates for now: x along, y unused, width the advance.
        p.x = along;
        p.width = g.advance;
        if (vertical) {
            p.rotated = g.rotated;
            if (g.rotated) {
                // Form 2 is a rotated glyph, 1 a substituted one, 0 the plain glyph.
                p.form = 2;
            } else {
                p.form = g.substituted ? 1 : 0;
                p.topBearing = g.topBearingEm >= 0 ? g.topBearingEm * thickness : -1.0f;
            }
        }
        out.glyphs.push_back(p);
    }

    void placeWord(int token, float from, float to)
    {
        // The extent along the line goes into x0 and x1; toPixels works out the y values.
        out.words.push_back({token, from, 0, to, 0, line});
    }

    // Adds one position per segment, also for segments without ruby, so positions and segments
    // share their indices.
    void placeRuby(int token, const MeasuredWord& word, float start)
    {
        if (word.segments.empty())
            return;
        RubyRun run;
        run.token = token;
        run.segments = word.segments;
        for (float offset : word.rubyOffsets)
            run.positions.emplace_back(start + offset, static_cast<float>(line)); // line kept in y for now
        out.ruby.push_back(std::move(run));
    }

    // Returns the pen after the word.
    float placeBroken(int token, const MeasuredWord& word, float start)
    {
        // Glyphs are set at their plain advances here, without the room a wide ruby adds, and each
        // line gets its own word entry with the same token. With wrap 100, start 60 and six glyphs
        // of 20, two go at 60 and 80, and the other four start the next line at 0; the pen
        // returned is 80.
        const float wrap = request.wrapLength;
        float pieceStart = start;
        float p = start;
        for (std::size_t k = 0; k < word.glyphs.size(); ++k) {
            const float advance = word.glyphs[k].advance;
            // The first test keeps at least one glyph in every piece, so a glyph wider than the
            // limit does not leave an empty piece behind.
            if (p > pieceStart && p + advance > wrap + kSlack) {
                placeWord(token, pieceStart, p);
                longest = std::max(longest, p);
                ++line;
                pieceStart = p = 0;
            }
            // The ruby stays whole, on the line where the word begins.
            if (k == 0)
                placeRuby(token, word, start);
            placeGlyph(token, word.glyphs[k], p);
            p += advance;
        }
        placeWord(token, pieceStart, p);
        return p;
    }

    // Fills lines greedily. The pen is the end of the current line, and a pen of 0 means the line
    // is empty, so no spacing goes before the word. A wrap length of 0 or less turns wrapping off.
    void run()
    {
        const float wrap = request.wrapLength;
        const float spacing = request.spacing;
        float pen = 0;
        bool placedAny = false;
        for (std::size_t t = 0; t < request.tokens.size(); ++t) {
            const int token = static_cast<int>(t);
            const MeasuredWord word = measureWord(request.tokens[t], measure, size, request.rubyScale, vertical);
            // Skipped before any spacing is added, so empty tokens leave no gap.
            if (word.glyphs.empty())
                continue;
            const float w = word.advance;
            bool broken = false;
            float start = 0;
            if (pen > 0 && wrap > 0) {
                // A word too long for any line starts right after the previous one and breaks. One
                // that would fit on a line of its own moves down whole: with wrap 100, spacing 5
                // and pen 60, a word of 40 would end at 105.
                if (w > wrap + kSlack) {
                    broken = true;
                    start = pen + spacing;
                } else if (pen + spacing + w > wrap + kSlack) {
                    longest = std::max(longest, pen);
                    ++line;
                    start = 0;
                } else {
                    start = pen + spacing;
                }
            } else if (pen > 0) {
                start = pen + spacing;
            } else {
                broken = wrap > 0 && w > wrap + kSlack;
                start = 0;
            }
            placedAny = true;
            if (broken) {
                pen = placeBroken(token, word, start);
                continue;
            }
            placeRuby(token, word, start);
            for (std::size_t k = 0; k < word.glyphs.size(); ++k)
                placeGlyph(token, word.glyphs[k], start + word.offsets[k]);
            placeWord(token, start, start + w);
            pen = start + w;
        }
        out.lines = placedAny ? line + 1 : 0;
        const float longLength = std::max(pen, longest);
        // The last line has no gap after it: three lines of pitch 34 with gap 2 take 3 * 34 - 2 =
        // 100.
        const float across = out.lines > 0 ? static_cast<float>(out.lines) * pitch - request.gap : 0.0f;
        if (vertical) {
            out.width = across;
            out.height = longLength;
        } else {
            out.width = longLength;
            out.height = across;
        }
        toPixels();
    }

    float lineStart(int lineIndex) const
    {
        return vertical ? static_cast<float>(out.lines - 1 - lineIndex) * pitch : static_cast<float>(lineIndex) * pitch;
    }

    // The old values are read into locals first, because the same fields are overwritten. Glyph
    // boxes cover only the cell, while word boxes also take in the ruby band.
    void toPixels()
    {
        for (auto& g : out.glyphs) {
            const float along = g.x;
            const float length = g.width;
            const float edge = lineStart(g.line);
            if (vertical) {
                g.x = edge;
                g.y = along;
                g.width = thickness;
                g.height = length;
            } else {
                g.x = along;
                // Horizontal ruby sits above the cell, so the glyph starts below the band; in
                // vertical text the band lies to the right and the cell starts at the edge.
                g.y = edge + band;
                g.width = length;
                g.height = thickness;
            }
        }
        for (auto& w : out.words) {
            const float from = w.x0;
            const float to = w.x1;
            const float edge = lineStart(w.line);
            if (vertical) {
                w.x0 = edge;
                w.x1 = edge + thickness + band;
                w.y0 = from;
                w.y1 = to;
            } else {
                w.x0 = from;
                w.x1 = to;
                w.y0 = edge;
                w.y1 = edge + band + thickness;
            }
        }
        for (auto& run : out.ruby) {
            for (auto& p : run.positions) {
                const float along = p.x;
                const float edge = lineStart(static_cast<int>(p.y));
                p = vertical ? ImVec2(edge + thickness + request.gap, along) : ImVec2(along, edge);
            }
        }
    }
};

Layout layoutAt(const Request& request, const Measure& measure, float size)
{
    LinePlacer placer(request, measure, size, request.orientation == 1);
    placer.run();
    return std::move(placer.out);
}

// The pieces of a broken word are added one after another, so two neighbours with the same token
// reveal a break, which counts as not fitting.
bool fits(const Layout& l, const Request& request)
{
    if (l.width > request.boxWidth + kSlack || l.height > request.boxHeight + kSlack)
        return false;
    for (std::size_t i = 1; i < l.words.size(); ++i)
        if (l.words[i].token == l.words[i - 1].token)
            return false; // a word was broken
    return true;
}

} // namespace

// Decodes by the lead byte and does not check the continuation bytes. E3 81 82 gives 0x3000 + 0x40
// + 0x02 = 0x3042.
std::vector<uint32_t> codepoints(std::string_view utf8)
{
    std::vector<uint32_t> out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t len = utf8CharLength(s[i]);
        if (i + len > utf8.size())
            break;
        uint32_t c = s[i];
        if (len == 4)
            c = (s[i] & 0x07u) << 18 | (s[i + 1] & 0x3Fu) << 12 | (s[i + 2] & 0x3Fu) << 6 | (s[i + 3] & 0x3Fu);
        else if (len == 3)
            c = (s[i] & 0x0Fu) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu);
        else if (len == 2)
            c = (s[i] & 0x1Fu) << 6 | (s[i + 1] & 0x3Fu);
        out.push_back(c);
        i += len;
    }
    return out;
}

Layout layout(const Request& request, const Measure& measure)
{
    VELTO_TIMED_SCOPE();
    if (!measure.width)
        return Layout{};
    if (request.fontSize > 0)
        return layoutAt(request, measure, request.fontSize);
    // With neither a size nor a box there is nothing to fit, so lengths come out for a font size
    // of 1.
    if (!(request.boxWidth > 0) && !(request.boxHeight > 0))
        return layoutAt(request, measure, 1.0f);

    const bool vertical = request.orientation == 1;
    Request copy = request;
    // Lines run down the box in vertical text, so its height is the limit there. A wrap length
    // given by the caller is kept.
    if (copy.wrapLength <= 0)
        copy.wrapLength = vertical ? copy.boxHeight : copy.boxWidth;
    const float e = anyRuby(copy) ? 1 + copy.rubyScale : 1.0f;
    // The size at which one line with its ruby band fills the box across.
    float size = 0;
    // The gap is left out, so this can start slightly too large and the loop below corrects it: a
    // height of 60 with line height 1 and ruby scale 0.5 starts at 40, but a gap of 2 makes that
    // 62 high, and 38.5 is the first to fit.
    if (vertical)
        size = measure.emFactor > 0 ? copy.boxWidth / (e * measure.emFactor) : copy.boxWidth / e;
    else
        size = measure.lineHeight > 0 ? copy.boxHeight / (e * measure.lineHeight) : copy.boxHeight / e;
    // Rounds down to half pixels, 13.7 to 13.5, so the steps below land exactly on the minimum of
    // 4.
    size = std::floor(size * 2) / 2;
    if (size < 4)
        size = 4;

    Layout result = layoutAt(copy, measure, size);
    // Stops at the first size that fits; at 4 the layout is returned even if it overflows the box
    // or breaks a word.
    while (size > 4 && !fits(result, copy)) {
        size -= 0.5f;
        result = layoutAt(copy, measure, size);
    }
    return result;
}

} // namespace JText
