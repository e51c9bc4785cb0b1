#pragma once
// From a recognised line to a word box: its screen rectangle, its words and the grammar
// constructions its words point into. Pure apart from the word splitting of a line that comes
// without display text.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "velto_app/text/word_choice.h"

#include "velto_app/word_boxes/word_popups.h"

namespace PopupModels {

// The box around four corners (capture pixels), moved to the desktop by the capture origin and
// grown by 4 pixels a side; empty when it has no area.
std::optional<VeltoUI::PopupHost::Rect> screenRect(const std::array<float, 8>& corners, float originX,
                                                    float originY);

// The words of a line from its display text (split here when empty) and the lookup keys of the
// grammar constructions found in the line. `choices`, one per word of the display text, give
// each word the entry and reading the splitting chose (ignored when they do not match it).
VeltoUI::Popups::Model build(const VeltoUI::PopupHost::Rect& rect, const std::string& line,
                             const std::string& displayText, bool vertical,
                             const std::vector<WordChoice>& choices = {});

// Boxes of neighbouring lines (columns, for vertical boxes) that reach into each other share the
// overlap: each ends halfway into it, so that no box covers the next line's words. Small, closely
// set lines need it: their detected boxes already touch, and each box grows by 4 pixels a side.
void keepLinesApart(std::vector<VeltoUI::Popups::Model>& models);

} // namespace PopupModels

// A recognised line with its words set apart by single spaces (the line itself when the
// dictionary is not there), and per word the entry the splitting chose.
struct DisplayWords {
    std::string text;
    std::vector<WordChoice> choices;
};
// Any thread: borrows the word-lookup service's search.
DisplayWords splitForDisplay(const std::string& text);
std::string tokenizeForDisplay(const std::string& text);
