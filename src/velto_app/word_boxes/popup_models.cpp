/*
 * Builds a word box from one recognised line and trims boxes that overlap. build cuts the display
 * text at spaces, counts each word's place in characters, not bytes, and lays the line's grammar
 * matches over those places, so that words point by index into the keys. screenRect makes a
 * rectangle of the kind build stores, and keepLinesApart works on finished models, changing only
 * their rectangles.
 */
#include "velto_app/word_boxes/popup_models.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "brisktrace/brisktrace.h"
#include "velto_app/text/popup_text.h"
#include "velto_core/grammar/construction_finder.h"

namespace PopupModels {
namespace {

constexpr float kMargin = 4.0f;

std::size_t charCount(const std::string& text) {
    return static_cast<std::size_t>(PopupText::utf8CharCount(text.c_str()));
}

// One axis of a box: its start and end across the lines (top and bottom of a horizontal box).
struct Span {
    int* start;
    int* end;
};

// The pointers reach into r itself, so writing through a Span moves the box's edges; r must
// outlive it.
Span across(VeltoUI::PopupHost::Rect& r, bool vertical) {
    return vertical ? Span{&r.left, &r.right} : Span{&r.top, &r.bottom};
}

Span along(VeltoUI::PopupHost::Rect& r, bool vertical) {
    return vertical ? Span{&r.top, &r.bottom} : Span{&r.left, &r.right};
}

} // namespace

// Compares every pair once and trims in place, so a later pair sees edges that an earlier pair has
// already moved.
void keepLinesApart(std::vector<VeltoUI::Popups::Model>& models) {
    for (std::size_t i = 0; i < models.size(); ++i)
        for (std::size_t j = i + 1; j < models.size(); ++j) {
            if (models[i].vertical != models[j].vertical) continue;
            const bool vertical = models[i].vertical;
            VeltoUI::Popups::Model* first = &models[i];
            VeltoUI::Popups::Model* second = &models[j];
            // Side by side along the line: two boxes of one line, or of lines far apart.
            const Span a = along(first->rect, vertical), b = along(second->rect, vertical);
            if (!(*a.start < *b.end && *b.start < *a.end)) continue;
            Span p = across(first->rect, vertical), q = across(second->rect, vertical);
            // p is the box whose line comes first across the lines (above, or left of, the other).
            if (*p.start + *p.end > *q.start + *q.end) {
                std::swap(p, q);
                std::swap(first, second);
            }
            // Only boxes that each reach past the other's far edge are neighbouring lines; one
            // inside the other is not two lines.
            if (!(*p.start < *q.start && *p.end < *q.end && *q.start < *p.end)) continue;
            // Lines at 10 to 32 and 28 to 50 overlap by 4, so middle is 28 + 4 / 2 = 30 and the
            // boxes become 10 to 30 and 30 to 50.
            const int middle = *q.start + (*p.end - *q.start) / 2;
            *p.end = middle;
            *q.start = middle;
        }
}

std::optional<VeltoUI::PopupHost::Rect> screenRect(const std::array<float, 8>& corners, float originX,
                                                    float originY) {
    float minX = corners[0], maxX = corners[0], minY = corners[1], maxY = corners[1];
    for (std::size_t i = 2; i < corners.size(); i += 2) {
        minX = std::min(minX, corners[i]);
        maxX = std::max(maxX, corners[i]);
        minY = std::min(minY, corners[i + 1]);
        maxY = std::max(maxY, corners[i + 1]);
    }
    const float left = minX + originX - kMargin;
    const float right = maxX + originX + kMargin;
    const float top = minY + originY - kMargin;
    const float bottom = maxY + originY + kMargin;
    // The negated comparisons also turn away a NaN edge, which compares false with everything,
    // before it reaches the int casts.
    if (!(right - left > 0.0f) || !(bottom - top > 0.0f)) return std::nullopt;
    return VeltoUI::PopupHost::Rect{static_cast<int>(std::trunc(left)), static_cast<int>(std::trunc(top)),
                                    static_cast<int>(std::trunc(right)), static_cast<int>(std::trunc(bottom))};
}

VeltoUI::Popups::Model build(const VeltoUI::PopupHost::Rect& rect, const std::string& line,
                             const std::string& displayText, bool vertical,
                             const std::vector<WordChoice>& choices) {
    VeltoUI::Popups::Model model;
    model.rect = rect;
    model.vertical = vertical;
    model.line = line;
    DisplayWords split;
    if (displayText.empty()) split = splitForDisplay(line);
    const std::string& source = displayText.empty() ? split.text : displayText;
    const std::vector<WordChoice>& wordChoices = displayText.empty() ? split.choices : choices;

    std::vector<std::size_t> starts; // in characters of the joined text
    std::string joined;
    std::size_t chars = 0;
    std::size_t from = 0;
    while (from <= source.size()) {
        // When no space is left, the end of the text stands in for one, so from becomes size + 1
        // and the loop ends. Two spaces in a row give space == from and no empty word.
        const std::size_t space = std::min(source.find(' ', from), source.size());
        if (space > from) {
            std::string piece = source.substr(from, space - from);
            starts.push_back(chars);
            chars += charCount(piece);
            joined += piece;
            const bool japanese = PopupText::hasJapanese(piece);
            model.words.push_back({std::move(piece), japanese, -1, false});
        }
        from = space + 1;
    }
    if (wordChoices.size() == model.words.size())
        for (std::size_t w = 0; w < model.words.size(); ++w) model.words[w].choice = wordChoices[w];
    const bool sameAsLine = joined == line;

    // Made once: the construction table is large and never changes.
    static const Grammar::ConstructionFinder constructionFinder;
    for (const auto& match : constructionFinder.find(line)) {
        std::size_t begin = match.start;
        std::size_t end = match.end;
        // Match positions count characters of the line. When the joined words differ from it, the
        // match is looked for again by its text, first occurrence only, and the byte offset is
        // turned into a character count.
        if (!sameAsLine) {
            const std::size_t p = joined.find(match.text);
            if (p == std::string::npos) continue;
            begin = charCount(joined.substr(0, p));
            end = begin + charCount(match.text);
        }
        const int key = static_cast<int>(model.keys.size());
        bool used = false;
        for (std::size_t w = 0; w < model.words.size(); ++w) {
            auto& word = model.words[w];
            const std::size_t wordBegin = starts[w];
            const std::size_t wordEnd = w + 1 < starts.size() ? starts[w + 1] : chars;
            // The ranges are half-open, so a match that ends where a word begins does not touch
            // it. The first match to claim a word keeps it.
            if (!(begin < wordEnd && wordBegin < end) || word.keyIndex != -1) continue;
            word.keyIndex = key;
            // A match over characters 3 to 5 of a word at 2 to 5 begins inside it, so the word is
            // partial and onClick scans instead of using the key.
            word.partial = end < wordEnd || begin > wordBegin;
            used = true;
        }
        // The key is stored only when a word took its index, which keeps keyIndex and keys in step
        // for the next match.
        if (used) {
            model.keys.push_back(match.text);
            BT_DEBUG("Construction '{}' over words of popup\n", match.name);
        }
    }
    return model;
}

} // namespace PopupModels
