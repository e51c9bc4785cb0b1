#include "velto_app/ocr/sideways_runs.h"

#include <algorithm>
#include <cmath>

namespace Velto::OCR::SidewaysRuns {

namespace {

constexpr float kFullHeight = 0.7f;    // of the pitch: a full-size character's ink is taller
constexpr float kLetterHeight = 0.55f; // of the pitch: a sideways letter is as tall as it is wide
constexpr float kBodyHeight = 0.38f;   // of the pitch: a letter's body, not a stroke of こ or 三 or 言
constexpr float kLetterGap = 0.25f;    // of the pitch: letters are set closer than this
// Of the characters' ink width, from its left: a sideways letter stands on its baseline, left
// of the column's axis but inside the characters' ink; a vertical small kana or mark sits right.
constexpr float kBaselineFrom = 0.1f;
constexpr float kBaselineTo = 0.3f;
constexpr double kLettersPerEm = 1.7; // bodies, and thin letters (i, l) as half
// Letters' bodies in a run: ここ in a gothic face shows two (the curved lower strokes).
constexpr int kLeastBodies = 3;
constexpr int kLeastPitch = 8;

// Rows that hold ink with no empty row between them, and the columns their ink reaches.
struct Blob {
    int top = 0, bottom = 0; // [top, bottom)
    int left = 0, right = 0;
    int height() const { return bottom - top; }
};

std::vector<Blob> blobsOf(const Ink::Map& ink, int left, int right) {
    std::vector<Blob> out;
    bool open = false;
    for (int y = 0; y < ink.height; ++y) {
        const std::uint8_t* row = ink.row(y);
        int from = right + 1, to = left - 1;
        for (int x = left; x <= right; ++x) {
            if (row[x] != 0) from = std::min(from, x), to = std::max(to, x);
        }
        if (to < from) {
            open = false;
            continue;
        }
        if (!open) out.push_back({y, y, from, to});
        open = true;
        Blob& b = out.back();
        b.bottom = y + 1;
        b.left = std::min(b.left, from), b.right = std::max(b.right, to);
    }
    return out;
}

} // namespace

std::vector<ColumnCells::Cell> find(const Ink::Map& ink, int left, int right, int pitch) {
    std::vector<ColumnCells::Cell> runs;
    if (pitch < kLeastPitch || right <= left) return runs;
    const std::vector<Blob> blobs = blobsOf(ink, left, right);
    // The full-size characters' ink bounds the column (the widest of them: kana are narrower
    // than kanji); letters reaching below their baseline widen the column's ink, not theirs.
    std::vector<int> lefts, rights;
    for (const Blob& b : blobs) {
        if (b.height() >= kFullHeight * pitch) lefts.push_back(b.left), rights.push_back(b.right);
    }
    if (lefts.empty()) return runs;
    const int charLeft = *std::min_element(lefts.begin(), lefts.end());
    const int charWidth = *std::max_element(rights.begin(), rights.end()) - charLeft + 1;
    if (charWidth < kLeastPitch / 2) return runs;
    const auto letter = [&](const Blob& b) {
        return b.height() <= kLetterHeight * pitch && b.left >= charLeft + kBaselineFrom * charWidth &&
               b.left < charLeft + kBaselineTo * charWidth;
    };
    const auto body = [&](const Blob& b) { return b.height() >= kBodyHeight * pitch; };
    const int gap = static_cast<int>(std::lround(kLetterGap * pitch));
    const int n = static_cast<int>(blobs.size());
    for (int i = 0; i < n;) {
        if (!letter(blobs[static_cast<std::size_t>(i)])) {
            ++i;
            continue;
        }
        int j = i, bodies = 0;
        while (true) {
            bodies += body(blobs[static_cast<std::size_t>(j)]) ? 1 : 0;
            if (j + 1 >= n || !letter(blobs[static_cast<std::size_t>(j) + 1]) ||
                blobs[static_cast<std::size_t>(j) + 1].top - blobs[static_cast<std::size_t>(j)].bottom > gap) {
                break;
            }
            ++j;
        }
        // Letters come about two to an em; the strokes of characters that look like letters
        // (ここ) one body to an em.
        const double ems = static_cast<double>(blobs[static_cast<std::size_t>(j)].bottom -
                                               blobs[static_cast<std::size_t>(i)].top) / pitch;
        const double letters = bodies + 0.5 * (j - i + 1 - bodies);
        if (bodies >= kLeastBodies && letters >= kLettersPerEm * ems) {
            // The run reaches halfway into the gaps around it. A letter touching the character
            // beside it makes one blob with it, taller than a character: the character keeps a
            // pitch of it and the rest is the run's.
            int top = blobs[static_cast<std::size_t>(i)].top, bottom = blobs[static_cast<std::size_t>(j)].bottom;
            if (i > 0) {
                const Blob& before = blobs[static_cast<std::size_t>(i) - 1];
                if (top - before.bottom <= gap && before.height() > pitch + gap) top = before.top + pitch - 1;
                else top = (top + before.bottom) / 2;
            }
            if (j + 1 < n) {
                const Blob& after = blobs[static_cast<std::size_t>(j) + 1];
                if (after.top - bottom <= gap && after.height() > pitch + gap) bottom = after.bottom - pitch + 1;
                else bottom = (bottom + after.top + 1) / 2;
            }
            if (!runs.empty() && top < runs.back().bottom) top = runs.back().bottom;
            if (bottom > top) runs.push_back({top, bottom});
        }
        i = j + 1;
    }
    return runs;
}

} // namespace Velto::OCR::SidewaysRuns
