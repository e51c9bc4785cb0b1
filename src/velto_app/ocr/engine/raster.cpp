/*
 * Resamples, warps and masks 8-bit images on the CPU, keeping no state between calls. The samplers
 * read a view row by row through its stride and write packed rows; the resizes match pixel centres
 * and repeat the border, and the variants that write into an image reuse its buffer.
 * solvePerspective supplies the coefficients with which warpPerspective maps each output pixel
 * back into its source. On the mask side, fillPolygon and dilate change a mask in place, and
 * maskedMean averages a float map under one.
 */
#include "velto_app/ocr/engine/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Velto::OCR::Raster {

namespace {

// One axis of a bilinear sample: the two source indices and the weight of the second.
struct AxisSample {
    int i0 = 0;
    int i1 = 0;
    double f = 0.0;
};

AxisSample sampleAxis(int i, int source, int target) {
    const double scale = static_cast<double>(source) / static_cast<double>(target);
    double s = (i + 0.5) * scale - 0.5;
    if (s < 0.0) s = 0.0;
    AxisSample a;
    a.i0 = static_cast<int>(s);
    if (a.i0 < source) {
        a.i1 = std::min(a.i0 + 1, source - 1);
    } else {
        a.i0 = source - 1;
        a.i1 = source - 1;
    }
    a.f = s - a.i0;
    return a;
}

// lround (halves away from zero) followed by the clamp to a byte. Below 1 is 0 either way,
// so only non-negative values need the exact rounding, which truncation plus the fraction
// gives without a library call.
inline std::uint8_t roundToByte(double v) {
    long i = static_cast<long>(v);
    if (v - static_cast<double>(i) >= 0.5) ++i;
    if (i < 1) return 0;
    if (i > 254) return 255;
    return static_cast<std::uint8_t>(i);
}

// Blends along both rows, then between them, and rounds once at the end so no error builds up. r0
// and r1 already point at the wanted channel; o0 and o1 are the byte offsets of the left and right
// pixels. With 10 and 20 above 30 and 40 and both weights 0.5, the rows give 15 and 35 and the
// result is 25.
inline std::uint8_t lerp2(const std::uint8_t* r0, const std::uint8_t* r1, std::ptrdiff_t o0, std::ptrdiff_t o1,
                          double fx, double fy) {
    const double p00 = r0[o0], p01 = r0[o1], p10 = r1[o0], p11 = r1[o1];
    const double top = p00 + (p01 - p00) * fx;
    const double bottom = p10 + (p11 - p10) * fx;
    return roundToByte((bottom - top) * fy + top);
}

// Drops points outside the mask, which lets drawLine follow edges that leave it.
void plot(Mask& mask, int x, int y, std::uint8_t value) {
    if (x < 0 || y < 0 || x >= mask.width || y >= mask.height) return;
    mask.data[static_cast<std::size_t>(y) * mask.width + x] = value;
}

// Bresenham's line, both ends included; a is taken by value because it is the moving point. One
// pass may step x, y or both, as err decides. From (0,0) to (3,1) err starts at 2 and the points
// are (0,0), (1,0), (2,1) and (3,1).
void drawLine(Mask& mask, Geom::Point a, const Geom::Point& b, std::uint8_t value) {
    const int dx = std::abs(b.x - a.x);
    const int dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1;
    const int sy = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    while (true) {
        plot(mask, a.x, a.y, value);
        if (a.x == b.x && a.y == b.y) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            a.x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            a.y += sy;
        }
    }
}

// One horizontal run of on cells in a kernel row: output (x, y) looks at input row
// y + dy, columns x + from .. x + from + length - 1.
struct KernelRun {
    int dy = 0;
    int from = 0;
    int length = 0;
};

// Splits each kernel row into its longest runs of non-zero cells, measured from the anchor k / 2,
// so dilate tests runs instead of cells. A 3 x 3 cross becomes {0, -1, 3}, {-1, 0, 1} and {1, 0,
// 1}. The kernel must hold k * k cells.
std::vector<KernelRun> kernelRuns(const Kernel& kernel, int k) {
    const int anchor = k / 2;
    std::vector<KernelRun> runs;
    for (int ky = 0; ky < k; ++ky) {
        int kx = 0;
        while (kx < k) {
            if (kernel[static_cast<std::size_t>(ky) * k + kx] == 0) {
                ++kx;
                continue;
            }
            const int start = kx;
            while (kx < k && kernel[static_cast<std::size_t>(ky) * k + kx] != 0) ++kx;
            runs.push_back({ky - anchor, start - anchor, kx - start});
        }
    }
    // Rows near the anchor first: inside a blob they find a hit soonest.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const KernelRun& a, const KernelRun& b) { return std::abs(a.dy) < std::abs(b.dy); });
    return runs;
}

// A reused image keeps its capacity, so it allocates only when it has to grow. Old pixels are not
// cleared, so the caller must write every byte. The product starts in size_t to keep large images
// from overflowing int.
void reshape(Image& out, int width, int height, int channels) {
    out.width = width;
    out.height = height;
    out.channels = channels;
    out.pixels.resize(static_cast<std::size_t>(width) * height * channels);
}

Image blankImage(int width, int height, int channels) {
    Image out;
    reshape(out, width, height, channels);
    return out;
}

} // namespace

// Works row by row because the view's stride may be longer than its pixels, while the result is
// packed. The channel order is kept, gray is repeated three times, and an invalid view gives an
// empty image.
Image toThreeChannel(const ImageView& view) {
    if (!view.valid()) return {};
    Image out = blankImage(view.width, view.height, 3);
    for (int y = 0; y < view.height; ++y) {
        const std::uint8_t* src = view.data + static_cast<std::ptrdiff_t>(y) * view.stride;
        std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * view.width * 3;
        if (view.channels == 3) {
            std::memcpy(dst, src, static_cast<std::size_t>(view.width) * 3);
        } else if (view.channels == 1) {
            for (int x = 0; x < view.width; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
        } else if (view.channels >= 3) {
            // Three channels were handled above, so this sees four or more and drops those past
            // the third.
            const int c = view.channels;
            for (int x = 0; x < view.width; ++x) {
                dst[3 * x] = src[c * x];
                dst[3 * x + 1] = src[c * x + 1];
                dst[3 * x + 2] = src[c * x + 2];
            }
        } else {
            // Two channels: the first is taken as gray (the pipeline never passes such a view).
            for (int x = 0; x < view.width; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[2 * x];
        }
    }
    return out;
}

Image resizeBilinear(const ImageView& view, int width, int height) {
    Image out;
    resizeBilinearInto(view, width, height, out);
    return out;
}

// Column samples are the same for every row, so they are worked out once, and only the row sample
// changes in the loop. An invalid view or an empty target size resets out to an empty image. out
// must not own the pixels that view reads, since reshape may move them.
void resizeBilinearInto(const ImageView& view, int width, int height, Image& out) {
    if (!view.valid() || width <= 0 || height <= 0) {
        out = {};
        return;
    }
    const int c = view.channels;
    reshape(out, width, height, c);

    std::vector<AxisSample> cols(static_cast<std::size_t>(width));
    for (int j = 0; j < width; ++j) cols[j] = sampleAxis(j, view.width, width);
    for (int i = 0; i < height; ++i) {
        const AxisSample row = sampleAxis(i, view.height, height);
        const std::uint8_t* r0 = view.data + static_cast<std::ptrdiff_t>(row.i0) * view.stride;
        const std::uint8_t* r1 = view.data + static_cast<std::ptrdiff_t>(row.i1) * view.stride;
        std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(i) * width * c;
        for (int j = 0; j < width; ++j) {
            const AxisSample& col = cols[j];
            const std::ptrdiff_t o0 = static_cast<std::ptrdiff_t>(col.i0) * c;
            const std::ptrdiff_t o1 = static_cast<std::ptrdiff_t>(col.i1) * c;
            for (int ch = 0; ch < c; ++ch) *dst++ = lerp2(r0 + ch, r1 + ch, o0, o1, col.f, row.f);
        }
    }
}

// Samples like resizeBilinearInto, but sends each byte through a lookup table and splits the
// channels into planes in the same pass. planes must hold 3 * width * height floats: for a 4 x 2
// target red starts at 0, green at 8 and blue at 16. The tables are in that R, G, B order although
// the view stores blue first. Bad input leaves planes untouched.
void resizeBilinearToPlanes(const ImageView& view, int width, int height, const float (&tables)[3][256], float* planes) {
    if (!view.valid() || width <= 0 || height <= 0 || planes == nullptr) return;
    const int c = view.channels;
    // Blue, green and red bytes; a gray (or two-channel) view gives its first byte to all three.
    const int blue = 0, green = c >= 3 ? 1 : 0, red = c >= 3 ? 2 : 0;
    const std::size_t plane = static_cast<std::size_t>(width) * height;
    float* r = planes;
    float* g = r + plane;
    float* b = g + plane;
    std::vector<AxisSample> cols(static_cast<std::size_t>(width));
    for (int j = 0; j < width; ++j) cols[j] = sampleAxis(j, view.width, width);
    for (int i = 0; i < height; ++i) {
        const AxisSample row = sampleAxis(i, view.height, height);
        const std::uint8_t* r0 = view.data + static_cast<std::ptrdiff_t>(row.i0) * view.stride;
        const std::uint8_t* r1 = view.data + static_cast<std::ptrdiff_t>(row.i1) * view.stride;
        const std::size_t at = static_cast<std::size_t>(i) * width;
        for (int j = 0; j < width; ++j) {
            const AxisSample& col = cols[j];
            const std::ptrdiff_t o0 = static_cast<std::ptrdiff_t>(col.i0) * c;
            const std::ptrdiff_t o1 = static_cast<std::ptrdiff_t>(col.i1) * c;
            // Rounding to a byte before the lookup keeps the index inside the 256 entries and
            // gives the same values as resizing to bytes first and converting afterwards.
            r[at + j] = tables[0][lerp2(r0 + red, r1 + red, o0, o1, col.f, row.f)];
            g[at + j] = tables[1][lerp2(r0 + green, r1 + green, o0, o1, col.f, row.f)];
            b[at + j] = tables[2][lerp2(r0 + blue, r1 + blue, o0, o1, col.f, row.f)];
        }
    }
}

namespace {

// One axis of a bicubic sample: four neighbouring source indices, held inside the image, and their
// weights, which add up to 1 apart from rounding.
struct CubicTap {
    int index[4];
    float weight[4];
};

CubicTap cubicTap(int i, int source, int target) {
    constexpr float a = -0.75f;
    const double scale = static_cast<double>(source) / static_cast<double>(target);
    const double s = (i + 0.5) * scale - 0.5;
    // floor rather than a cast, because s can be negative at the near border and a cast would
    // round it towards zero. From 2 pixels to 4, i = 0 gives s = -0.25, base -1 and t = 0.75; the
    // indices -2, -1, 0, 1 are then clamped to 0, 0, 0, 1.
    const int base = static_cast<int>(std::floor(s));
    const float t = static_cast<float>(s - base);
    CubicTap tap;
    const float x[4] = {1.0f + t, t, 1.0f - t, 2.0f - t};
    for (int k = 0; k < 4; ++k) {
        const float d = x[k];
        // The cubic convolution kernel: one polynomial up to distance 1, another up to 2. At t = 0
        // the weights are 0, 1, 0, 0 and the source pixel is reproduced; at t = 0.5 they are
        // -0.09375, 0.59375, 0.59375, -0.09375.
        tap.weight[k] = d <= 1.0f ? ((a + 2.0f) * d - (a + 3.0f)) * d * d + 1.0f
                                  : ((a * d - 5.0f * a) * d + 8.0f * a) * d - 4.0f * a;
        tap.index[k] = std::clamp(base - 1 + k, 0, source - 1);
    }
    return tap;
}

} // namespace

Image resizeBicubic(const ImageView& view, int width, int height) {
    Image out;
    resizeBicubicInto(view, width, height, out);
    return out;
}

// Samples across into float rows, then blends four of those rows for each output row, rounding
// only at the end. The taps do not widen for a reduction: going from 8 columns to 1 reads columns
// 2 to 5 and ignores the rest. As with the bilinear version, out must not own view's pixels.
void resizeBicubicInto(const ImageView& view, int width, int height, Image& out) {
    if (!view.valid() || width <= 0 || height <= 0) {
        out = {};
        return;
    }
    const int c = view.channels;
    reshape(out, width, height, c);
    std::vector<CubicTap> cols(static_cast<std::size_t>(width));
    for (int j = 0; j < width; ++j) cols[static_cast<std::size_t>(j)] = cubicTap(j, view.width, width);
    // Each source row sampled across once, when an output row first needs it: an enlarged line
    // needs each source row for about four output rows, which used to sample it across anew.
    // The sums are the same, taken in the same order.
    const std::size_t rowLength = static_cast<std::size_t>(width) * c;
    // Room for every source row at the output width. A 48-row, three-channel line resized to 320
    // columns takes 48 * 960 floats, or 184,320 bytes, for the length of the call.
    std::vector<float> across(static_cast<std::size_t>(view.height) * rowLength);
    std::vector<bool> sampled(static_cast<std::size_t>(view.height), false);
    const auto sampledRow = [&](int y) {
        float* line = across.data() + static_cast<std::size_t>(y) * rowLength;
        if (sampled[static_cast<std::size_t>(y)]) return line;
        sampled[static_cast<std::size_t>(y)] = true;
        const std::uint8_t* src = view.data + static_cast<std::ptrdiff_t>(y) * view.stride;
        for (int j = 0; j < width; ++j) {
            const CubicTap& col = cols[static_cast<std::size_t>(j)];
            for (int ch = 0; ch < c; ++ch) {
                float sum = 0.0f;
                for (int kx = 0; kx < 4; ++kx) sum += col.weight[kx] * src[static_cast<std::ptrdiff_t>(col.index[kx]) * c + ch];
                line[static_cast<std::size_t>(j) * c + ch] = sum;
            }
        }
        return line;
    };
    for (int i = 0; i < height; ++i) {
        const CubicTap row = cubicTap(i, view.height, height);
        const float* lines[4];
        // Near the top and bottom the clamped taps name one row several times and get the same
        // pointer. The buffer is never resized here, so the four pointers stay valid together.
        for (int ky = 0; ky < 4; ++ky) lines[ky] = sampledRow(row.index[ky]);
        std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(i) * rowLength;
        for (std::size_t x = 0; x < rowLength; ++x) {
            float sum = 0.0f;
            for (int ky = 0; ky < 4; ++ky) sum += row.weight[ky] * lines[ky][x];
            // Negative weights let the sum pass either end of the byte range next to a sharp edge.
            // Without the clamp a sum of 260 would wrap to 4.
            dst[x] = static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
        }
    }
}

// Finds the projective map that takes each source point to the destination point of the same
// index, with the ninth coefficient fixed at 1. For warpPerspective, source therefore holds the
// output's corners and destination the matching points in the input image. Returns false, with out
// unchanged, when elimination finds no usable pivot.
bool solvePerspective(const std::array<Geom::PointF, 4>& source, const std::array<Geom::PointF, 4>& destination,
                      Perspective& out) {
    double m[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        const double x = source[i].x, y = source[i].y;
        const double u = destination[i].x, v = destination[i].y;
        // u = (h00 x + h01 y + h02) / (h20 x + h21 y + 1), multiplied out, becomes h00 x + h01 y +
        // h02 - h20 x u - h21 y u = u. That is linear in the unknowns, with the right-hand side in
        // column 8. Row 4 + i says the same for v.
        double* a = m[i];
        a[0] = x, a[1] = y, a[2] = 1, a[3] = 0, a[4] = 0, a[5] = 0, a[6] = -x * u, a[7] = -y * u, a[8] = u;
        double* b = m[4 + i];
        b[0] = 0, b[1] = 0, b[2] = 0, b[3] = x, b[4] = y, b[5] = 1, b[6] = -x * v, b[7] = -y * v, b[8] = v;
    }
    for (int j = 0; j < 8; ++j) {
        // Takes the largest remaining entry of the column as pivot. The diagonal may well be zero,
        // as it is at the start when the first source corner has x = 0, and a tiny pivot would
        // magnify rounding errors.
        int pivot = j;
        double largest = std::fabs(m[j][j]);
        for (int r = j + 1; r < 8; ++r) {
            if (std::fabs(m[r][j]) > largest) {
                largest = std::fabs(m[r][j]);
                pivot = r;
            }
        }
        if (largest < 1e-12) return false;
        if (pivot != j) {
            for (int c = 0; c < 9; ++c) std::swap(m[pivot][c], m[j][c]);
        }
        const double inv = 1.0 / m[j][j];
        for (int c = 0; c < 9; ++c) m[j][c] *= inv;
        for (int r = 0; r < 8; ++r) {
            if (r == j) continue;
            // Rows above the pivot are cleared as well as those below, so the left side ends as
            // the identity and the answers stand in column 8 without back substitution.
            const double f = m[r][j];
            if (std::fabs(f) < 1e-18) continue;
            for (int c = 0; c < 9; ++c) m[r][c] -= f * m[j][c];
        }
    }
    out.h00 = m[0][8], out.h01 = m[1][8], out.h02 = m[2][8];
    out.h10 = m[3][8], out.h11 = m[4][8], out.h12 = m[5][8];
    out.h20 = m[6][8], out.h21 = m[7][8];
    return true;
}

// Goes over the output and looks each pixel up in the source, so the result has no holes. Pixel
// indices are used as coordinates, without the half-pixel shift of the resizes, so t has to be
// solved from corners in that same convention. Points that land outside take the nearest border
// pixel.
Image warpPerspective(const ImageView& view, const Perspective& t, int width, int height) {
    if (!view.valid() || width <= 0 || height <= 0) return {};
    const int c = view.channels;
    Image out = blankImage(width, height, c);
    const double maxX = view.width - 1;
    const double maxY = view.height - 1;
    std::uint8_t* dst = out.pixels.data();
    for (int i = 0; i < height; ++i) {
        const double y = i;
        for (int j = 0; j < width; ++j) {
            const double x = j;
            const double a = (t.h20 * x + t.h21 * y) + 1.0;
            // Where the denominator vanishes the point lies at infinity; b = 0 then sends it to
            // source pixel (0, 0) instead of dividing by zero.
            const double b = std::fabs(a) > 1e-12 ? 1.0 / a : 0.0;
            double sx = ((t.h00 * x + t.h01 * y) + t.h02) * b;
            double sy = ((t.h10 * x + t.h11 * y) + t.h12) * b;
            // The clamp has to come before the casts below: a far-off coordinate may not fit an
            // int, and x0 and y0 must be valid indices.
            sx = std::clamp(sx, 0.0, maxX);
            sy = std::clamp(sy, 0.0, maxY);
            const int x0 = static_cast<int>(sx);
            const int y0 = static_cast<int>(sy);
            const int x1 = std::min(x0 + 1, view.width - 1);
            const int y1 = std::min(y0 + 1, view.height - 1);
            const double fx = sx - x0;
            const double fy = sy - y0;
            const std::uint8_t* r0 = view.data + static_cast<std::ptrdiff_t>(y0) * view.stride;
            const std::uint8_t* r1 = view.data + static_cast<std::ptrdiff_t>(y1) * view.stride;
            for (int ch = 0; ch < c; ++ch) {
                *dst++ = lerp2(r0 + ch, r1 + ch, static_cast<std::ptrdiff_t>(x0) * c,
                               static_cast<std::ptrdiff_t>(x1) * c, fx, fy);
            }
        }
    }
    return out;
}

// Even-odd scanline fill followed by the outline, so a polygon too thin to contain a pixel centre
// still leaves a mark. Where the polygon overlaps itself twice the fill leaves a gap. Vertices may
// lie outside the mask; fewer than three points draw nothing.
void fillPolygon(Mask& mask, const std::vector<Geom::Point>& polygon, std::uint8_t value) {
    const std::size_t n = polygon.size();
    if (n < 3 || mask.width <= 0 || mask.height <= 0) return;
    int minY = polygon[0].y, maxY = polygon[0].y;
    for (const Geom::Point& p : polygon) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    std::vector<float> crossings;
    for (int y = std::max(minY, 0); y <= std::min(maxY, mask.height - 1); ++y) {
        // Scanning through the middle of the row keeps the line off the integer vertices.
        // Horizontal edges then never cross it, and the crossings come in pairs.
        const float fy = static_cast<float>(y) + 0.5f;
        crossings.clear();
        for (std::size_t k = 0; k < n; ++k) {
            const Geom::Point& a = polygon[k];
            const Geom::Point& b = polygon[(k + 1) % n];
            const float ya = static_cast<float>(a.y);
            const float yb = static_cast<float>(b.y);
            if ((ya <= fy && fy < yb) || (yb <= fy && fy < ya)) {
                crossings.push_back(static_cast<float>(b.x - a.x) * ((fy - ya) / (yb - ya)) + static_cast<float>(a.x));
            }
        }
        if (crossings.size() < 2) continue;
        std::sort(crossings.begin(), crossings.end());
        std::uint8_t* row = mask.data.data() + static_cast<std::size_t>(y) * mask.width;
        for (std::size_t p = 0; p + 1 < crossings.size(); p += 2) {
            // A pixel is filled when its centre lies between the two crossings: 2.0 and 5.0 give
            // ceil(1.5) = 2 up to floor(4.5) = 4. Both ends are clipped to the mask, and an empty
            // span is skipped.
            const int start = std::max(static_cast<int>(std::ceil(crossings[p] - 0.5)), 0);
            const int end = std::min(static_cast<int>(std::floor(crossings[p + 1] - 0.5)), mask.width - 1);
            if (start <= end) std::memset(row + start, value, static_cast<std::size_t>(end - start + 1));
        }
    }
    // Adds the border pixels that the centre test leaves out. For a square from (2,2) to (5,5) the
    // fill covers 2 to 4 on both axes and the outline brings in row and column 5.
    for (std::size_t k = 0; k < n; ++k) drawLine(mask, polygon[k], polygon[(k + 1) % n], value);
}

Kernel ellipseKernel(int k) {
    if (k <= 0) return Kernel{1};
    Kernel kernel(static_cast<std::size_t>(k) * k, 0);
    const int r = k / 2;
    // With k = 1 the radius is 0, so the reciprocal is set to 0 rather than dividing by it.
    const double inv = k < 2 ? 0.0 : 1.0 / (static_cast<double>(r) * r);
    for (int i = 0; i < k; ++i) {
        const int dy = i - r;
        if (std::abs(dy) > r) continue;
        const int d = static_cast<int>(std::lround(r * std::sqrt((static_cast<double>(r) * r - dy * dy) * inv)));
        for (int c = std::max(0, r - d); c < std::min(k, r + d + 1); ++c) kernel[static_cast<std::size_t>(i) * k + c] = 1;
    }
    return kernel;
}

// Gives each cell the highest value under the kernel centred on it, ignoring kernel cells that
// fall outside the mask. Results go to a second buffer that is swapped in at the end; written in
// place, fresh on cells would be read again and spread beyond the kernel. A kernel with fewer than
// k * k cells leaves the mask as it was.
void dilate(Mask& mask, const Kernel& kernel, int k) {
    if (k <= 0 || mask.width <= 0 || mask.height <= 0 || kernel.size() < static_cast<std::size_t>(k) * k) return;
    const int w = mask.width;
    const int h = mask.height;
    const std::vector<KernelRun> runs = kernelRuns(kernel, k);
    std::vector<std::uint8_t> out(mask.data.size(), 0);

    // The detector's masks hold one on value (255). Then a window's maximum is that value
    // whenever the window holds any on cell, which per-row prefix counts answer at once.
    std::uint8_t onValue = 0;
    bool twoValued = true;
    for (std::uint8_t v : mask.data) {
        if (v == 0) continue;
        if (onValue == 0) onValue = v;
        else if (v != onValue) {
            twoValued = false;
            break;
        }
    }
    if (onValue == 0) return; // nothing on: dilation changes nothing

    if (twoValued) {
        const int pw = w + 1;
        // c[x] counts the on cells to the left of x, and the extra leading zero spares a special
        // case at column 0. A row 0, 255, 255, 0 gives 0, 0, 1, 2, 2, so columns 1 to 2 hold c[3]
        // - c[1] = 2 on cells, whatever the run's length, for one subtraction.
        std::vector<std::int32_t> counts(static_cast<std::size_t>(pw) * h, 0);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = mask.data.data() + static_cast<std::size_t>(y) * w;
            std::int32_t* c = counts.data() + static_cast<std::size_t>(y) * pw;
            for (int x = 0; x < w; ++x) c[x + 1] = c[x] + (row[x] != 0 ? 1 : 0);
        }
        for (int y = 0; y < h; ++y) {
            std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                for (const KernelRun& run : runs) {
                    const int ry = y + run.dy;
                    if (ry < 0 || ry >= h) continue;
                    const int x0 = std::max(x + run.from, 0);
                    const int x1 = std::min(x + run.from + run.length, w);
                    // After clipping, a run that lies wholly beside the mask has nothing to count.
                    if (x0 >= x1) continue;
                    const std::int32_t* c = counts.data() + static_cast<std::size_t>(ry) * pw;
                    if (c[x1] - c[x0] > 0) {
                        dst[x] = onValue;
                        break;
                    }
                }
            }
        }
    } else {
        // Several different on values: a count cannot tell which is highest, so the cells are read
        // one by one. 255 ends the search early because no byte exceeds it.
        for (int y = 0; y < h; ++y) {
            std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                std::uint8_t best = 0;
                for (const KernelRun& run : runs) {
                    const int ry = y + run.dy;
                    if (ry < 0 || ry >= h) continue;
                    const std::uint8_t* row = mask.data.data() + static_cast<std::size_t>(ry) * w;
                    const int x1 = std::min(x + run.from + run.length, w);
                    for (int sx = std::max(x + run.from, 0); sx < x1; ++sx) best = std::max(best, row[sx]);
                    if (best == 255) break;
                }
                dst[x] = best;
            }
        }
    }
    mask.data.swap(out);
}

// Averages the values under the mask's on cells, with both aligned at their top-left corners and
// cut to their common size. step counts floats, not bytes, from one row to the next, so values may
// point into a larger map. A mask with nothing on gives 0 instead of dividing by zero. The sum is
// kept in double so that large regions lose little precision.
float maskedMean(const float* values, int width, int height, int step, const Mask& mask) {
    if (height <= 0 || width <= 0 || values == nullptr) return 0.0f;
    const int rows = std::min(mask.height, height);
    const int cols = std::min(width, mask.width);
    double sum = 0.0;
    long count = 0;
    for (int i = 0; i < rows; ++i) {
        const std::uint8_t* m = mask.data.data() + static_cast<std::size_t>(i) * mask.width;
        const float* v = values + static_cast<std::ptrdiff_t>(i) * step;
        for (int c = 0; c < cols; ++c) {
            if (m[c] != 0) {
                sum += static_cast<double>(v[c]);
                ++count;
            }
        }
    }
    return count == 0 ? 0.0f : static_cast<float>(sum / static_cast<double>(count));
}

} // namespace Velto::OCR::Raster
