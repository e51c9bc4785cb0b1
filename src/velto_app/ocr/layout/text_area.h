#pragma once
// Where the text of a capture lies. A capture often holds much more than its text: blank page
// around a paragraph, or a dark desktop above and below a white page. The detector's cost grows
// with the image it is given and the text-height estimate is thrown off by such bands, so both
// work on the part of the capture that holds ink, with room around it; the boxes found there
// are moved back to the capture's own coordinates.
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::TextArea {

// A line of pixels with at most this share (or 2 pixels) apart from its own most common
// brightness is plain: a blank stretch of page, a band of desktop, whatever its colour.
inline constexpr float kPlainShare = 0.0025f;
// The edge of a capture is left out when looking for its text: a drag usually takes in a little
// of what lies around the text (a window's frame, a patterned desktop), and such a strip, drawn
// all along the edge, would hold the text's bounds out at the capture's own. The margin below
// takes the edge in again when the text comes close to it.
inline constexpr int kIgnoredEdge = 12;
// Captures smaller than this (about 1000 x 600) are detected whole. The detector's boxes depend
// on what lies around the text and on how the image rounds to its grid: on a crop their edges
// move by a pixel or two, enough to lose a voiced mark or a sign of small type in the line read
// from them, while the time a small capture's crop saves is slight.
inline constexpr int kLeastCroppedPixels = 600000;
// Room kept around the ink, in text heights, and at least this many pixels.
inline constexpr float kMarginLines = 1.0f;
inline constexpr int kMinMargin = 16;

// The rows and columns that are not plain: where anything is drawn at all. A dark desktop
// around a white page falls away here, whichever of the two covers more of the capture, and so
// does a rule drawn across the whole capture.
struct Content {
    cv::Rect rect;   // empty when every line is plain
    int around = -1; // the level of the plain lines right around it; -1 when none was taken off
};
Content contentBounds(const cv::Mat& image);

// A capture detected whole, with the plain lines at its edges that would stand out from its page
// as ink (a band of desktop, a window's frame the drag took in) painted in the capture's
// commonest colour, the page's. Beside a dark band the detector loses a thin character near it
// (一 at a line's start), and the band passes for tall text when the text's height is measured.
// The image keeps its size, so that the boxes stand where they do on the capture itself. Empty
// when no such band lies at an edge.
cv::Mat plainEdgesAsPage(const cv::Mat& image);

// The smallest rectangle holding every ink cell; empty when there is none.
cv::Rect inkBounds(const Ink::Map& ink);

// Where the text of a capture is: the content, its ink (against the content's own background)
// and the ink's bounds in the capture's coordinates (empty when there is none).
struct Found {
    cv::Rect content;
    Ink::Map ink;       // of the content only
    cv::Rect inkInContent;
    cv::Rect bounds;
};
Found find(const cv::Mat& image);

// `bounds` grown by the margin for text of `textHeight` pixels, inside an image of `size`.
cv::Rect withMargin(const cv::Rect& bounds, int textHeight, const cv::Size& size);

// Boxes found in an area whose top-left corner is `origin`, in the whole capture's coordinates.
void moveBoxes(std::vector<DetectedBox>& boxes, const cv::Point& origin);

} // namespace Velto::OCR::TextArea
