/*
 * Turns SVG path text into polylines and derives from them what a stroke-order drawing needs. Path
 * strings go through flattenSvgPath, which pulls commands and numbers out of a NumberReader and
 * samples the curves; buildKanjiStrokes pairs the results with their labels. partialStrokes and
 * placeStrokeNumbers work on finished strokes, one for a kanji being written, the other for the
 * number positions. No state is kept between calls.
 */
#include "velto_core/nihongo/kanji_strokes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace Nihongo {
namespace {

// Used for placing numbers alone; flattened points are not clipped to it.
constexpr float kBox = 109.0f;

// Reads SVG numbers: "1.5-2", ".5.5" and "1e-3" all split where a new number starts.
class NumberReader {
public:
    // Keeps a view, so the path text must outlive the reader.
    explicit NumberReader(std::string_view d) : m_d(d) {}

    void skipSeparators() {
        while (m_pos < m_d.size() && (std::isspace(static_cast<unsigned char>(m_d[m_pos])) || m_d[m_pos] == ','))
            ++m_pos;
    }
    // True on a sign or a dot too, so read() can still fail after it, as on a lone "-".
    bool atNumber() {
        skipSeparators();
        if (m_pos >= m_d.size()) return false;
        const char c = m_d[m_pos];
        return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
    }
    // On failure the position stays at the start of the would-be number and `out` is untouched. A
    // second dot or a sign ends the number, so ".5.5" gives 0.5 twice and "1.5-2" gives 1.5, then
    // -2.
    bool read(float& out) {
        if (!atNumber()) return false;
        std::size_t end = m_pos;
        if (m_d[end] == '-' || m_d[end] == '+') ++end;
        bool dot = false, digits = false;
        while (end < m_d.size()) {
            const char c = m_d[end];
            if (std::isdigit(static_cast<unsigned char>(c))) { digits = true; ++end; }
            else if (c == '.' && !dot) { dot = true; ++end; }
            else break;
        }
        if (end < m_d.size() && (m_d[end] == 'e' || m_d[end] == 'E') && digits) {
            std::size_t e = end + 1;
            if (e < m_d.size() && (m_d[e] == '-' || m_d[e] == '+')) ++e;
            // The exponent is taken only when a digit follows it; otherwise `end` stays before the
            // 'e' and the letter is left for command().
            if (e < m_d.size() && std::isdigit(static_cast<unsigned char>(m_d[e]))) {
                while (e < m_d.size() && std::isdigit(static_cast<unsigned char>(m_d[e]))) ++e;
                end = e;
            }
        }
        if (!digits) return false;
        // strtof needs a terminated string, which a view into the path does not give, hence the
        // copy.
        out = std::strtof(std::string(m_d.substr(m_pos, end - m_pos)).c_str(), nullptr);
        m_pos = end;
        return true;
    }
    bool command(char& out) {
        skipSeparators();
        if (m_pos >= m_d.size() || !std::isalpha(static_cast<unsigned char>(m_d[m_pos]))) return false;
        out = m_d[m_pos++];
        return true;
    }
    bool done() {
        skipSeparators();
        return m_pos >= m_d.size();
    }

private:
    std::string_view m_d;
    std::size_t m_pos = 0;
};

// Bernstein weights, which sum to 1: t = 0 gives p0 and t = 1 gives p3.
StrokePoint cubic(StrokePoint p0, StrokePoint p1, StrokePoint p2, StrokePoint p3, float t) {
    const float u = 1 - t;
    const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + e * p3.x, a * p0.y + b * p1.y + c * p2.y + e * p3.y};
}

float length(const std::vector<StrokePoint>& pts) {
    float total = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) total += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
    return total;
}

} // namespace

// `cur` is the pen position and `cmd` the command in force. A number that cannot be read ends the
// path, keeping the points gathered so far. All subpaths run into the one polyline.
std::vector<StrokePoint> flattenSvgPath(std::string_view d, int resolution) {
    // At least one sample per curve, so that its end point is always reached.
    resolution = std::max(1, resolution);
    std::vector<StrokePoint> pts;
    NumberReader reader(d);
    StrokePoint cur{}, lastControl{};
    bool haveControl = false;
    char cmd = 0;
    while (!reader.done()) {
        char next = 0;
        // Without a new letter the previous command repeats, as SVG allows: "L1 2 3 4" is two
        // linetos.
        if (reader.command(next)) cmd = next;
        else if (cmd == 0) break;   // numbers before any command
        const bool rel = std::islower(static_cast<unsigned char>(cmd));
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(cmd)));
        // Relative coordinates are offset from `cur`, which must therefore stay unchanged until a
        // segment's last point is read: both controls and the end of a 'c' count from the
        // segment's start.
        auto point = [&](StrokePoint& p) {
            if (!reader.read(p.x) || !reader.read(p.y)) return false;
            if (rel) { p.x += cur.x; p.y += cur.y; }
            return true;
        };
        if (upper == 'M' || upper == 'L') {
            StrokePoint p;
            if (!point(p)) break;
            cur = p;
            pts.push_back(cur);
            haveControl = false;
            if (upper == 'M') cmd = rel ? 'l' : 'L';   // further pairs after a moveto are linetos
        } else if (upper == 'C' || upper == 'S') {
            StrokePoint c1, c2, end;
            if (upper == 'C') {
                if (!point(c1)) break;
            } else {
                // The first control mirrors the previous curve's second one about the pen: pen
                // (10,10) and control (8,6) give (12,14). After a move or a line there is nothing
                // to mirror and the pen itself serves.
                c1 = haveControl ? StrokePoint{2 * cur.x - lastControl.x, 2 * cur.y - lastControl.y} : cur;
            }
            if (!point(c2) || !point(end)) break;
            // A curve with no moveto before it starts at the origin, and that start has to be
            // stored since the sampling below leaves it out.
            if (pts.empty()) pts.push_back(cur);
            // Starts at 1 because the curve's start is already the last point stored.
            for (int i = 1; i <= resolution; ++i) pts.push_back(cubic(cur, c1, c2, end, float(i) / resolution));
            lastControl = c2;
            haveControl = true;
            cur = end;
        } else if (upper == 'Z') {
            if (!pts.empty()) pts.push_back(pts.front());
            haveControl = false;
        } else {
            break;
        }
    }
    return pts;
}

std::vector<KanjiStroke> buildKanjiStrokes(const std::vector<std::string>& paths, const std::vector<std::string>& types,
                                           int resolution) {
    std::vector<KanjiStroke> strokes;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Labels go by path index, so a path dropped below does not shift the labels of later
        // ones; the index in the result may differ from the path's, though.
        KanjiStroke stroke{flattenSvgPath(paths[i], resolution), i < types.size() ? types[i] : std::string()};
        if (stroke.points.size() >= 2) strokes.push_back(std::move(stroke));
    }
    return strokes;
}

// With 4 strokes, progress 2.5 gives two whole strokes and the third cut at half its length. The
// stroke being cut must have a point, which strokes from buildKanjiStrokes do.
std::vector<KanjiStroke> partialStrokes(const std::vector<KanjiStroke>& strokes, double progress) {
    if (progress <= 0 || strokes.empty()) return {};
    if (progress >= static_cast<double>(strokes.size())) return strokes;
    const std::size_t whole = static_cast<std::size_t>(progress);
    std::vector<KanjiStroke> out(strokes.begin(), strokes.begin() + static_cast<std::ptrdiff_t>(whole));
    const float fraction = static_cast<float>(progress - static_cast<double>(whole));
    // A whole number of strokes: no stub of the next one is added.
    if (fraction <= 0) return out;
    const KanjiStroke& next = strokes[whole];
    // Measured along the line, not by point count, so unevenly spaced points don't change the
    // pace. Segments of 3 and 4 at fraction 0.5 give a target of 3.5: the first is kept whole and
    // the second is cut at t = 0.5 / 4 = 0.125.
    const float target = length(next.points) * fraction;
    KanjiStroke cut{{next.points.front()}, next.type};
    float walked = 0;
    for (std::size_t i = 1; i < next.points.size(); ++i) {
        const StrokePoint a = next.points[i - 1], b = next.points[i];
        const float seg = std::hypot(b.x - a.x, b.y - a.y);
        if (walked + seg >= target) {
            // Coinciding points give a segment of length 0, which must not be divided by.
            const float t = seg > 0 ? (target - walked) / seg : 0;
            cut.points.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
            break;
        }
        walked += seg;
        cut.points.push_back(b);
    }
    // A stroke of a single point is doubled, so the cut stroke still forms a line.
    if (cut.points.size() < 2) cut.points.push_back(cut.points.front());
    out.push_back(std::move(cut));
    return out;
}

// Gives one position per stroke in the same order, so the caller can match them by index; a stroke
// without points takes the middle of the box to keep that true.
std::vector<StrokePoint> placeStrokeNumbers(const std::vector<KanjiStroke>& strokes, float distance) {
    std::vector<StrokePoint> out;
    for (const KanjiStroke& stroke : strokes) {
        if (stroke.points.empty()) {
            out.push_back({kBox / 2, kBox / 2});
            continue;
        }
        const StrokePoint start = stroke.points.front();
        // First direction: from the start to the first point a little way along.
        StrokePoint dir{1, 0};
        for (const StrokePoint& p : stroke.points) {
            const float dx = p.x - start.x, dy = p.y - start.y, len = std::hypot(dx, dy);
            // Points within 2 units are passed over, as their direction says little about the
            // stroke. If none lies further off, the direction stays rightwards.
            if (len > 2.0f) {
                dir = {dx / len, dy / len};
                break;
            }
        }
        // Back from the start and turned to the left of the writing direction.
        StrokePoint pos{start.x - dir.x * distance * 0.7f + dir.y * distance * 0.7f,
                        start.y - dir.y * distance * 0.7f - dir.x * distance * 0.7f};
        // Start (50,50), direction (1,0) and distance 10 give (43,43); a clash moves it to
        // (43,48), then (43,53). After four moves the position is taken as it is.
        for (int attempt = 0; attempt < 4; ++attempt) {
            const bool clash = std::any_of(out.begin(), out.end(), [&](const StrokePoint& q) {
                return std::hypot(q.x - pos.x, q.y - pos.y) < distance;
            });
            if (!clash) break;
            pos.x -= dir.y * distance * 0.5f;   // step aside, the other way round
            pos.y += dir.x * distance * 0.5f;
        }
        // Capped at half the box: a larger margin would put the lower bound of the clamps above
        // the upper one, which std::clamp does not allow.
        const float margin = std::clamp(distance, 0.0f, kBox / 2);
        pos.x = std::clamp(pos.x, margin, kBox - margin);
        pos.y = std::clamp(pos.y, margin, kBox - margin);
        out.push_back(pos);
    }
    return out;
}

} // namespace Nihongo
