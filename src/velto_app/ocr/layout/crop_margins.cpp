/*
 * Works out how far each box may be widened, then moves the quad's corners outward by that much.
 * Wishes come from the lengths of the quad's own edges, while distances to neighbours are taken
 * between the boxes' upright bounds. Margins come back at the same index as their box, ready to be
 * applied to that box's quad.
 */
#include "velto_app/ocr/layout/crop_margins.h"

#include <algorithm>
#include <cmath>

namespace Velto::OCR::CropMargins {

namespace {

float length(const cv::Point2f& v) { return std::hypot(v.x, v.y); }

// A square counts as horizontal; a quad whose left edge has no length does not, and takes the
// column branch.
bool horizontal(const DetectedBox& box) {
    if (box.quad.size() != 4) return false;
    const float w = length(box.quad[1] - box.quad[0]);
    const float h = length(box.quad[3] - box.quad[0]);
    return h > 0.0f && w >= h;
}

} // namespace

std::vector<Margins> marginsFor(const std::vector<DetectedBox>& boxes, float along, float across) {
    std::vector<Margins> out(boxes.size());
    std::vector<BoxBounds> bounds(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) bounds[i] = boundsOf(boxes[i]);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // Keeps zero margins, yet its bounds still limit the neighbours' margins below.
        if (boxes[i].quad.size() != 4) continue;
        Margins m;
        if (horizontal(boxes[i])) {
            const float height = length(boxes[i].quad[3] - boxes[i].quad[0]);
            m = {along * height, across * height, along * height, across * height};
        } else {
            // A column: room above and below only, as the column cutter measures the width.
            const float width = length(boxes[i].quad[1] - boxes[i].quad[0]);
            m = {0.0f, kColumnAlong * width, 0.0f, kColumnAlong * width};
        }
        const BoxBounds& a = bounds[i];
        for (std::size_t j = 0; j < boxes.size(); ++j) {
            if (j == i) continue;
            const BoxBounds& b = bounds[j];
            const float overlapX = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
            const float overlapY = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
            // Overlap across is tested first, so a box overlapping both ways limits only top or
            // bottom, and one overlapping neither way limits nothing. With a wish of 5 above and a
            // gap of 6, top becomes 3; overlapping bounds give a negative gap, held at 0 so the
            // box never shrinks.
            if (overlapX > 0.0f) {
                // A box above or below: stop half-way to it.
                if (b.y + b.height / 2 < a.y + a.height / 2) m.top = std::min(m.top, std::max(0.0f, (a.y - b.y - b.height) / 2));
                else m.bottom = std::min(m.bottom, std::max(0.0f, (b.y - a.y - a.height) / 2));
            } else if (overlapY > 0.0f) {
                // A box to the left or right on the same row.
                if (b.x + b.width / 2 < a.x + a.width / 2) m.left = std::min(m.left, std::max(0.0f, (a.x - b.x - b.width) / 2));
                else m.right = std::min(m.right, std::max(0.0f, (b.x - a.x - a.width) / 2));
            }
        }
        out[i] = m;
    }
    return out;
}

std::vector<cv::Point2f> grown(const std::vector<cv::Point2f>& quad, const Margins& m) {
    if (quad.size() != 4) return quad;
    const cv::Point2f top = quad[1] - quad[0], side = quad[3] - quad[0];
    const float w = length(top), h = length(side);
    if (w <= 0.0f || h <= 0.0f) return quad;
    // Unit vectors along the quad's edges, so a tilted quad grows along its own tilt.
    const cv::Point2f u = top / w, v = side / h;
    return {quad[0] - u * m.left - v * m.top, quad[1] + u * m.right - v * m.top, quad[2] + u * m.right + v * m.bottom,
            quad[3] - u * m.left + v * m.bottom};
}

} // namespace Velto::OCR::CropMargins
