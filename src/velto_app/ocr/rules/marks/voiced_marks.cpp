#include "velto_app/ocr/rules/marks/voiced_marks.h"

#include <algorithm>
#include <cmath>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/engine/raster.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::VoicedMarks {

namespace {

// Kana whose voiced twin is the next code point; those of the は row also take the ring two on.
constexpr std::u32string_view kDotted = U"かきくけこさしすせそたちつてとはひふへほカキクケコサシスセソタチツテトハヒフヘホ";
constexpr std::u32string_view kRinged = U"はひふへほハヒフヘホ";
// Kana drawn as one stroke, or whose other strokes stand left or low: nothing of theirs stands
// apart in their upper right, so that one small blot there is a mark whose dots ran together.
constexpr std::u32string_view kBlotted = U"くしそ";

using Ink::Piece;
using Ink::piecesIn;

// The rows of the line that hold ink.
using Rows = Ink::RowSpan;
using Ink::inkRows;

// A mark's stroke is a few pixels even in small text: a piece of less is a crumb or noise.
int leastMarkPixels(float em) { return std::max(3, static_cast<int>(em * em / 150.0f)); }

int piecesOfSize(const std::vector<Piece>& pieces, int least) {
    return static_cast<int>(std::count_if(pieces.begin(), pieces.end(), [&](const Piece& p) { return p.pixels >= least; }));
}

// `whole`: how many pieces the cell's ink holds with its faint edges (a core that falls apart into
// more than those and two dots is a thin face's strokes broken, not a mark standing apart).
// Rows of the enlarged cell where the line's ink runs on past its left and its right edge: a piece
// at that edge there is a neighbour's stroke the cell cut (て's bar beside a proportionally set し).
struct RunsOn {
    std::vector<bool> left, right;
    bool at(const std::vector<bool>& side, const Piece& piece) const {
        for (int y = std::max(piece.top, 0); y <= piece.bottom && y < static_cast<int>(side.size()); ++y) {
            if (side[static_cast<std::size_t>(y)]) return true;
        }
        return false;
    }
    bool cuts(const Piece& piece, int width) const {
        return (piece.left == 0 && at(left, piece)) || (piece.right == width - 1 && at(right, piece));
    }
};

Mark markIn(const Ink::Map& ink, int begin, int end, Rows rows, int whole, const RunsOn& runsOn = {}) {
    begin = std::max(begin, 0), end = std::min(end, ink.width);
    if (end - begin < 3 || rows.height < 8) return Mark::None;
    std::vector<int> labels;
    const std::vector<Piece> pieces = piecesIn(ink, begin, end, rows, labels);
    if (pieces.size() < 2) return Mark::None;
    const int least = leastMarkPixels(static_cast<float>(rows.height));
    const int cores = piecesOfSize(pieces, least);
    if (cores > whole + 2) return Mark::None;
    int largest = 0;
    for (const Piece& piece : pieces) largest = std::max(largest, piece.pixels);
    // The character's own box, without crumbs of its neighbours.
    int left = end - begin, right = -1;
    for (const Piece& piece : pieces) {
        if (piece.pixels * 10 < largest) continue;
        left = std::min(left, piece.left), right = std::max(right, piece.right);
    }
    const float em = static_cast<float>(rows.height);
    const float span = kMarkSpan * em;
    std::vector<const Piece*> marks;
    for (const Piece& piece : pieces) {
        if (piece.pixels < least || piece.pixels == largest) continue;
        if (static_cast<float>(piece.width()) > span || static_cast<float>(piece.height()) > span) continue;
        // A dot is a short stroke down to the right, or round: a piece lying flat is part of a bar.
        if (static_cast<float>(piece.width()) > kMarkFlat * static_cast<float>(piece.height())) continue;
        if (piece.cy() > kMarkHigh * em) continue;
        if (piece.cx() < static_cast<float>(left) + kMarkRight * static_cast<float>(right - left + 1)) continue;
        if (runsOn.cuts(piece, end - begin)) continue;
        marks.push_back(&piece);
    }
    for (const Piece* mark : marks) {
        if (Ink::enclosesPaper(*mark, labels, end - begin)) return Mark::Ring;
    }
    for (std::size_t a = 0; a < marks.size(); ++a) {
        for (std::size_t b = 0; b < marks.size(); ++b) {
            const float across = marks[b]->cx() - marks[a]->cx();
            if (across <= 0.0f || across > kDotsApart * em) continue;
            if (std::abs(marks[b]->cy() - marks[a]->cy()) > kDotsLevel * em) continue;
            // Side by side, sharing a third of their rows: not one stroke broken in two along its length.
            const int shared = std::min(marks[a]->bottom, marks[b]->bottom) - std::max(marks[a]->top, marks[b]->top) + 1;
            if (3 * shared < std::min(marks[a]->height(), marks[b]->height())) continue;
            // Two strokes of one kind: neither more than three times the other's ink.
            if (marks[a]->pixels > 3 * marks[b]->pixels || marks[b]->pixels > 3 * marks[a]->pixels) continue;
            return Mark::Dots;
        }
    }
    // One piece alone is a blot only where the core broke nothing apart: a thin face's stroke
    // broken in it leaves a piece of the stroke where the mark would be (と, そ at 14 px).
    return marks.size() == 1 && cores <= whole ? Mark::Blot : Mark::None;
}

// Where the line's ink (`ink`, with its faint edges) runs on past columns [begin, end) of rows `rows`, in the rows of that
// cell enlarged `scale` times (`height` of them): the column just outside each edge holds ink there.
RunsOn runsOnPast(const Ink::Map& ink, int begin, int end, Rows rows, int scale, int height) {
    RunsOn out{std::vector<bool>(static_cast<std::size_t>(height), false), std::vector<bool>(static_cast<std::size_t>(height), false)};
    if (ink.height <= 0) return out;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = ink.row(std::min(rows.top + y / scale, ink.height - 1));
        out.left[static_cast<std::size_t>(y)] = begin > 0 && begin - 1 < ink.width && row[begin - 1] != 0;
        out.right[static_cast<std::size_t>(y)] = end < ink.width && row[end] != 0;
    }
    return out;
}

// The mark of the cell in columns [begin, end) of `line` (`faint` its ink with the faint edges), its text in `rows`. A small
// cell is enlarged first: at text sizes of screens, the two dots and the body are a pixel or
// less apart, joined by their anti-aliased edges, and come apart in the enlarged core of the ink.
Mark markOfCell(const cv::Mat& line, const Ink::Map& faint, int begin, int end, Rows rows) {
    begin = std::max(begin, 0), end = std::min(end, line.cols);
    if (end - begin < 3 || rows.height < 6) return Mark::None;
    const int scale = std::max(1, (kStudiedHeight + rows.height - 1) / rows.height);
    const cv::Mat cell = line(cv::Range(rows.top, rows.top + rows.height), cv::Range(begin, end));
    const Raster::Image large =
        Raster::resizeBicubic(viewOf(cell), cell.cols * scale, cell.rows * scale);
    const cv::Mat view(large.height, large.width, CV_8UC(large.channels), const_cast<std::uint8_t*>(large.pixels.data()));
    const Ink::Map core = Ink::coreOf(view, kCoreShare);
    std::vector<int> labels;
    const Rows all{0, core.height};
    const int whole = piecesOfSize(piecesIn(Ink::mapOf(view), 0, core.width, all, labels),
                                   leastMarkPixels(static_cast<float>(core.height)));
    return markIn(core, 0, core.width, all, whole, runsOnPast(faint, begin, end, rows, scale, core.height));
}

} // namespace

char32_t markedTwin(char32_t plain, Mark mark) {
    if (mark == Mark::Dots && kDotted.find(plain) != std::u32string_view::npos) return plain + 1;
    if (mark == Mark::Ring && kRinged.find(plain) != std::u32string_view::npos) return plain + 2;
    if (mark == Mark::Blot && kBlotted.find(plain) != std::u32string_view::npos) return plain + 1;
    return 0;
}

char32_t plainTwin(char32_t marked) {
    if (kDotted.find(marked - 1) != std::u32string_view::npos) return marked - 1;
    if (kRinged.find(marked - 2) != std::u32string_view::npos) return marked - 2;
    return 0;
}

Mark markWithin(const cv::Mat& line, int begin, int end) {
    return markOfCell(line, Ink::faintOf(line), begin, end, inkRows(Ink::mapOf(line)));
}

bool worthMeasuring(const std::u32string& text) {
    return std::any_of(text.begin(), text.end(), [](char32_t c) { return kDotted.find(c) != std::u32string_view::npos; });
}

std::u32string settled(const std::u32string& text, const cv::Mat& line, const Ink::Map& ink, const Cells& cells) {
    if (cells.size() != text.size() || !worthMeasuring(text)) return text;
    const Rows rows = inkRows(ink);
    // With its faint edges, a thin face's stroke still runs on past the cell's edge.
    const Ink::Map faint = Ink::faintOf(line);
    std::u32string out = text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (kDotted.find(text[i]) == std::u32string_view::npos) continue;
        const char32_t twin = markedTwin(text[i], markOfCell(line, faint, cells[i].first, cells[i].second, rows));
        if (twin == 0) continue;
        out[i] = twin;
        BT_DEBUG("Kana {} of \"{}\" read without a mark, its picture has one\n", i,
                 UnicodeConvert::detail::utf32ToUtf8(text));
    }
    return out;
}

} // namespace Velto::OCR::VoicedMarks
