#include "velto_app/ocr/layout/sideways_runs.h"

#include <algorithm>
#include <cmath>
#include <utility>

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
// Looser bounds for stretches the recogniser confirms: a capital, m or w turned is up to this
// tall, a letter reaching below the line starts this far left of the others.
constexpr float kLooseLetterHeight = 0.8f;
constexpr float kLooseBaselineFrom = -0.2f;
constexpr float kLooseBaselineTo = 0.35f;
// Blobs per em: two kana in a row make fewer; capitals more.
constexpr double kLooseLettersPerEm = 1.3;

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

// The column's full-size characters' ink bounds, and what it takes to be a letter of a run.
struct Column {
    int charLeft = 0;
    int charWidth = 0;
    int pitch = 0;
    int gap = 0;
    bool found = false;
};

Column columnOf(const std::vector<Blob>& blobs, int pitch) {
    Column out;
    out.pitch = pitch;
    // The full-size characters' ink bounds the column (the widest of them: kana are narrower
    // than kanji); letters reaching below their baseline widen the column's ink, not theirs.
    std::vector<int> lefts, rights;
    for (const Blob& b : blobs) {
        if (b.height() >= kFullHeight * pitch) lefts.push_back(b.left), rights.push_back(b.right);
    }
    if (lefts.empty()) return out;
    out.charLeft = *std::min_element(lefts.begin(), lefts.end());
    out.charWidth = *std::max_element(rights.begin(), rights.end()) - out.charLeft + 1;
    out.gap = static_cast<int>(std::lround(kLetterGap * pitch));
    out.found = out.charWidth >= kLeastPitch / 2;
    return out;
}

// The rows of the run of blobs [i, j]: halfway into the gaps around it. A letter touching the
// character beside it makes one blob with it, taller than a character: the character keeps a
// pitch of it and the rest is the run's.
ColumnCells::Cell extentOf(const std::vector<Blob>& blobs, std::size_t i, std::size_t j, const Column& column) {
    const int pitch = column.pitch, gap = column.gap;
    int top = blobs[i].top, bottom = blobs[j].bottom;
    if (i > 0) {
        const Blob& before = blobs[i - 1];
        if (top - before.bottom <= gap && before.height() > pitch + gap) top = before.top + pitch - 1;
        else top = (top + before.bottom) / 2;
    }
    if (j + 1 < blobs.size()) {
        const Blob& after = blobs[j + 1];
        if (after.top - bottom <= gap && after.height() > pitch + gap) bottom = after.bottom - pitch + 1;
        else bottom = (bottom + after.top + 1) / 2;
    }
    return {top, bottom};
}

// The chains of blobs that pass `letter`, each blob at most a letter's gap after the one before.
template <typename Letter>
std::vector<std::pair<std::size_t, std::size_t>> chainsOf(const std::vector<Blob>& blobs, int gap, Letter letter) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    const std::size_t n = blobs.size();
    for (std::size_t i = 0; i < n;) {
        if (!letter(blobs[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j + 1 < n && letter(blobs[j + 1]) && blobs[j + 1].top - blobs[j].bottom <= gap) ++j;
        out.emplace_back(i, j);
        i = j + 1;
    }
    return out;
}

} // namespace

std::vector<ColumnCells::Cell> find(const Ink::Map& ink, int left, int right, int pitch) {
    std::vector<ColumnCells::Cell> runs;
    if (pitch < kLeastPitch || right <= left) return runs;
    const std::vector<Blob> blobs = blobsOf(ink, left, right);
    const Column column = columnOf(blobs, pitch);
    if (!column.found) return runs;
    const auto letter = [&](const Blob& b) {
        return b.height() <= kLetterHeight * pitch && b.left >= column.charLeft + kBaselineFrom * column.charWidth &&
               b.left < column.charLeft + kBaselineTo * column.charWidth;
    };
    const auto body = [&](const Blob& b) { return b.height() >= kBodyHeight * pitch; };
    for (const auto& [i, j] : chainsOf(blobs, column.gap, letter)) {
        int bodies = 0;
        for (std::size_t k = i; k <= j; ++k) bodies += body(blobs[k]) ? 1 : 0;
        // Letters come about two to an em; the strokes of characters that look like letters
        // (ここ) one body to an em.
        const double ems = static_cast<double>(blobs[j].bottom - blobs[i].top) / pitch;
        const double letters = bodies + 0.5 * static_cast<double>(j - i + 1 - static_cast<std::size_t>(bodies));
        if (bodies < kLeastBodies || letters < kLettersPerEm * ems) continue;
        ColumnCells::Cell run = extentOf(blobs, i, j, column);
        if (!runs.empty() && run.top < runs.back().bottom) run.top = runs.back().bottom;
        if (run.bottom > run.top) runs.push_back(run);
    }
    return runs;
}

std::vector<Candidate> candidates(const Ink::Map& ink, int left, int right, int pitch,
                                  const std::vector<ColumnCells::Cell>& runs) {
    std::vector<Candidate> out;
    if (pitch < kLeastPitch || right <= left) return out;
    const std::vector<Blob> blobs = blobsOf(ink, left, right);
    const Column column = columnOf(blobs, pitch);
    if (!column.found) return out;
    const auto inRun = [&](const Blob& b) {
        for (const ColumnCells::Cell& run : runs) {
            if (b.top < run.bottom && b.bottom > run.top) return true;
        }
        return false;
    };
    // Capitals, m and w and wide digits are as tall as most kana when turned, and letters
    // reaching below the line start left of the others' baseline: which of these read as Latin
    // turned back is the recogniser's to say.
    const auto letter = [&](const Blob& b) {
        return b.height() <= kLooseLetterHeight * pitch &&
               b.left >= column.charLeft + kLooseBaselineFrom * column.charWidth &&
               b.left < column.charLeft + kLooseBaselineTo * column.charWidth && !inRun(b);
    };
    const auto tall = [&](std::size_t k) { return blobs[k].height() >= kFullHeight * pitch; };
    const auto body = [&](std::size_t k) { return blobs[k].height() >= kBodyHeight * pitch && !tall(k); };
    // The stretch's rows, clear of the runs found already and of the stretch before it.
    const auto extent = [&](std::size_t i, std::size_t j) {
        ColumnCells::Cell stretch = extentOf(blobs, i, j, column);
        for (const ColumnCells::Cell& run : runs) {
            if (run.bottom <= blobs[i].top) stretch.top = std::max(stretch.top, run.bottom);
            if (run.top >= blobs[j].bottom) stretch.bottom = std::min(stretch.bottom, run.top);
        }
        if (!out.empty()) stretch.top = std::max(stretch.top, out.back().whole.bottom);
        return stretch;
    };
    // A kana as tall as a turned capital, set close to a run (NHKの, のUSB), ends it: only a blob
    // between two letters' bodies may be that tall (m in Amazon).
    std::vector<std::pair<std::size_t, std::size_t>> chains;
    for (const auto& [first, last] : chainsOf(blobs, column.gap, letter)) {
        std::size_t from = first;
        for (std::size_t k = first; k <= last; ++k) {
            if (!tall(k) || (k > first && k < last && body(k - 1) && body(k + 1))) continue;
            if (k > from) chains.emplace_back(from, k - 1);
            from = k + 1;
        }
        if (from <= last) chains.emplace_back(from, last);
    }
    for (const auto& [i, j] : chains) {
        bool anyBody = false;
        for (std::size_t k = i; k <= j && !anyBody; ++k) anyBody = body(k);
        const double ems = static_cast<double>(blobs[j].bottom - blobs[i].top) / pitch;
        if (!anyBody || static_cast<double>(j - i + 1) < kLooseLettersPerEm * ems) continue;
        std::size_t from = i, to = j;
        while (!body(from)) ++from;
        while (!body(to)) --to;
        Candidate candidate{extent(i, j), {}};
        if (from != i || to != j) candidate.trimmed = extent(from, to);
        if (candidate.whole.bottom > candidate.whole.top) out.push_back(candidate);
    }
    return out;
}

} // namespace Velto::OCR::SidewaysRuns
