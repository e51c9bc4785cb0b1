#pragma once
// What the deck browser's last frame placed where (for the guided tour's pointers and the
// screen's tests), and the search queries of its card preview.
#include <string>
#include <vector>

namespace AnkiDeckWindow {

struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0; // window coordinates of the main window
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

struct DeckRow {
    std::string name;
    Rect checkBox;
};

// A field of the card preview: its label as drawn and where its text stands.
struct PreviewField {
    std::string label;
    Rect text;
};

struct Layout {
    Rect refresh, preview, close, previewClose, previewSurface, previewReading, previewMeaning;
    Rect table;         // the deck table's visible rows
    Rect previewWindow; // the card preview window
    std::string status;
    bool statusError = false;
    bool previewEnabled = false;
    bool previewShown = false;
    std::vector<DeckRow> rows;
    std::vector<PreviewField> previewFields; // in the order drawn; the word's label may be empty
};

const Layout& lastLayout();
// The rectangle of the last ImGui item, in the window's coordinates.
Rect lastItemRect();
bool previewLoading();

// At program exit: a running card import is cancelled and the browser's bridge context closed,
// so no bridge thread outlives the program's statics.
void endBackgroundWork();

// A deck name inside a double-quoted Anki search term: quotes, backslashes and the wildcards
// * and _ escaped, so the name matches only itself.
std::string searchQuoted(const std::string& deck);
// The four searches tried in turn to bring one card of the deck into the record.
std::vector<std::string> previewQueries(const std::string& deck);

} // namespace AnkiDeckWindow
