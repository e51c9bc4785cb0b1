#pragma once
// The recognition pipeline's own 8-bit image operations. Only OpenCV's core module is
// linked, so resampling, warping, polygon filling and morphology are done here. The
// resampling rules (pixel-centre mapping, truncation, edge clamping, rounding halves away
// from zero) fix the exact values the models receive.
#include <array>
#include <cstdint>
#include <vector>

#include "velto_app/ocr/engine/contours.h"

namespace Velto::OCR::Raster {

// Non-owning view: channel c of pixel (x, y) is data[y * stride + x * channels + c].
struct ImageView {
    const std::uint8_t* data = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 0;
    std::int32_t stride = 0;

    bool valid() const { return data != nullptr && width > 0 && height > 0 && channels > 0; }
};

// Owned image, rows packed (stride = width * channels).
struct Image {
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 0;

    bool empty() const { return pixels.empty(); }
    ImageView view() const { return {pixels.data(), width, height, channels, width * channels}; }
};

// Owned single-channel mask, rows packed; 0 is off.
struct Mask {
    std::vector<std::uint8_t> data;
    std::int32_t width = 0;
    std::int32_t height = 0;

    Mask() = default;
    Mask(std::int32_t w, std::int32_t h)
        : data(static_cast<std::size_t>(w > 0 ? w : 0) * static_cast<std::size_t>(h > 0 ? h : 0), 0),
          width(w), height(h) {}
    std::uint8_t at(int x, int y) const { return data[static_cast<std::size_t>(y) * width + x]; }
};

// Maps (x, y) to ((h00 x + h01 y + h02) / w, (h10 x + h11 y + h12) / w), w = h20 x + h21 y + 1.
struct Perspective {
    double h00 = 1, h01 = 0, h02 = 0;
    double h10 = 0, h11 = 1, h12 = 0;
    double h20 = 0, h21 = 0;
};

// k x k cells row by row, 0 off, 1 on.
using Kernel = std::vector<std::uint8_t>;

// Gray is spread to three channels; three or more channels keep their first three bytes.
Image toThreeChannel(const ImageView& view);
Image resizeBilinear(const ImageView& view, int width, int height);
// The same sampling as resizeBilinear over a B, G, R (or gray) view, written straight into
// three float planes R, G, B of width x height each, every byte mapped through its plane's
// table: the values resizeBilinear and a table lookup give, without the byte image between.
void resizeBilinearToPlanes(const ImageView& view, int width, int height, const float (&tables)[3][256], float* planes);
// The same into `out`, whose buffer is kept from call to call.
void resizeBilinearInto(const ImageView& view, int width, int height, Image& out);
// Cubic convolution (a = -0.75) over 4 x 4 neighbours, clamped at the edges: keeps small
// glyphs' strokes sharper than bilinear sampling when they are enlarged.
Image resizeBicubic(const ImageView& view, int width, int height);
void resizeBicubicInto(const ImageView& view, int width, int height, Image& out);
// False (and the transform untouched) for a singular system.
bool solvePerspective(const std::array<Geom::PointF, 4>& source, const std::array<Geom::PointF, 4>& destination,
                      Perspective& out);
Image warpPerspective(const ImageView& view, const Perspective& transform, int width, int height);
// Fills the pixels whose centres lie inside the polygon, then draws its outline over them.
void fillPolygon(Mask& mask, const std::vector<Geom::Point>& polygon, std::uint8_t value);
Kernel ellipseKernel(int k);
void dilate(Mask& mask, const Kernel& kernel, int k);
// Mean of the values under the mask's on cells; step is floats per row of values.
float maskedMean(const float* values, int width, int height, int step, const Mask& mask);

} // namespace Velto::OCR::Raster
