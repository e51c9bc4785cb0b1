#pragma once
// Kanji strokes as polylines in the 109 x 109 box of the stroke-order data (y downwards).
#include <string>
#include <string_view>
#include <vector>

namespace Nihongo {

struct StrokePoint {
    float x = 0;
    float y = 0;
};

struct KanjiStroke {
    std::vector<StrokePoint> points;   // in writing direction
    std::string type;                  // the stroke's kind as the data labels it (may be empty)
};

// An SVG path of moveto, lineto, cubic and smooth cubic segments (absolute and relative)
// as points, each curve sampled `resolution` times. Unknown commands end the path there.
std::vector<StrokePoint> flattenSvgPath(std::string_view d, int resolution);

// One stroke per path that gives at least two points; `types` (may be shorter) labels them.
std::vector<KanjiStroke> buildKanjiStrokes(const std::vector<std::string>& paths,
                                           const std::vector<std::string>& types, int resolution);

// The strokes as far as written after `progress` strokes: whole strokes, then the next
// one cut at the fraction of its length that progress has reached.
std::vector<KanjiStroke> partialStrokes(const std::vector<KanjiStroke>& strokes, double progress);

// Where each stroke's number goes: `distance` units back from its start, against its first
// direction and turned aside, kept inside the box and apart from earlier numbers.
std::vector<StrokePoint> placeStrokeNumbers(const std::vector<KanjiStroke>& strokes, float distance);

} // namespace Nihongo
