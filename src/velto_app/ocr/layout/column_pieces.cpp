#include "velto_app/ocr/layout/column_pieces.h"

#include <algorithm>

namespace Velto::OCR::ColumnPieces {

namespace {

constexpr float kMinOverlap = 0.6f; // of the narrower box's width
constexpr float kMaxWidthRatio = 1.6f;
constexpr float kInside = 0.9f;     // of the narrower box's width

bool onePiece(const BoxBounds& a, const BoxBounds& b, float tallAspect) {
    const bool tall = a.height > tallAspect * a.width || b.height > tallAspect * b.width;
    if (!tall) return false;
    const float narrow = std::min(a.width, b.width), wide = std::max(a.width, b.width);
    if (narrow <= 0.0f) return false;
    const float overlap = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    if (overlap < kMinOverlap * narrow) return false;
    // A piece much narrower than the column (a full stop set apart) lies within it.
    const BoxBounds& wider = a.width >= b.width ? a : b;
    const bool narrowInside = overlap >= kInside * narrow && wider.height > tallAspect * wider.width;
    if (wide > kMaxWidthRatio * narrow && !narrowInside) return false;
    const BoxBounds& upper = a.y <= b.y ? a : b;
    const BoxBounds& lower = a.y <= b.y ? b : a;
    const float gap = lower.y - (upper.y + upper.height);
    return gap <= kMaxGap * wide && gap >= -0.5f * std::min(upper.height, lower.height);
}

// A small piece lying within a column's own box (a stop the detector also found apart): the
// column's crop, with its room above and below, holds it already.
bool within(const BoxBounds& piece, const BoxBounds& column, float tallAspect) {
    if (column.height <= tallAspect * column.width || piece.width >= column.width) return false;
    const float overlap = std::min(piece.x + piece.width, column.x + column.width) - std::max(piece.x, column.x);
    const float middle = piece.y + piece.height / 2;
    return overlap >= kInside * piece.width && middle >= column.y && middle <= column.y + column.height;
}

DetectedBox around(const DetectedBox& a, const DetectedBox& b) {
    const BoxBounds ba = boundsOf(a), bb = boundsOf(b);
    const float left = std::min(ba.x, bb.x), top = std::min(ba.y, bb.y);
    const float right = std::max(ba.x + ba.width, bb.x + bb.width);
    const float bottom = std::max(ba.y + ba.height, bb.y + bb.height);
    DetectedBox out;
    out.quad = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    out.score = std::max(a.score, b.score);
    out.size = std::max(a.size, b.size);
    return out;
}

} // namespace

std::vector<DetectedBox> joined(const std::vector<DetectedBox>& boxes, float tallAspect) {
    std::vector<DetectedBox> out = boxes;
    // Joining can make a box reach the next piece, so pairs are looked at until none joins.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = 0; i < out.size() && !changed; ++i) {
            for (std::size_t j = i + 1; j < out.size() && !changed; ++j) {
                const BoxBounds a = boundsOf(out[i]), b = boundsOf(out[j]);
                if (within(a, b, tallAspect) || within(b, a, tallAspect)) {
                    // The column's box stays as it is: the piece is dropped.
                    if (within(a, b, tallAspect)) out[i] = out[j];
                    out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
                    changed = true;
                    continue;
                }
                if (!onePiece(a, b, tallAspect)) continue;
                out[i] = around(out[i], out[j]);
                out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
                changed = true;
            }
        }
    }
    return out;
}

} // namespace Velto::OCR::ColumnPieces
