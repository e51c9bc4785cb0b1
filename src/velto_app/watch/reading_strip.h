#pragma once
// The reading strip: one recognised line with its words coloured by familiarity, furigana
// over them, and a row with the line's translation. Watch mode and the guided tour build
// lines; this module measures, places and draws them, and keeps the one line Watch shows.
// UI thread only; measuring and drawing need an ImGui frame.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "velto_app/watch/familiarity.h"
#include "velto_app/watch/translation_line.h"
#include "velto_core/nihongo/furigana.h"

namespace VeltoUI::Strip {

struct Token {
    std::string surface;  // as written in the line
    std::string reading;  // the entry's kana reading; empty without an entry or when equal to surface
    std::string headword; // the entry's first writing, else its reading; empty without an entry
    int entryId = 0;      // 0: no dictionary entry
    int familiarity = 0;  // a Familiarity value, set by buildLine
    int lookupDays = 0;   // distinct days the word was looked up, set by buildLine
    // The furigana kanji by kanji, when the kanji dictionary splits the reading (引(ひき) 数(すう));
    // empty: spread from the reading when drawn.
    std::vector<Nihongo::FuriganaSegment> segments;
    std::string sense;    // the sense the word's place asks for (Tokenizer::Token::sense); empty: none
};

struct Line {
    std::string text;
    std::vector<Token> tokens;
    TranslationLine translation;
    bool noWords = false; // drawn as plain text with the "no words" remark
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
};

struct Placement {
    float x = 0, y = 0, width = 0, height = 0;
    int side = 0; // 0 below the zone, 1 above it
    int rows = 1;
};

struct Row {
    std::size_t first = 0;
    std::size_t end = 0;
    float width = 0;
};

// Where a word of the line was drawn, in the strip window's pixels.
struct WordPlace {
    int token = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Hover {
    int token = -1;
    bool legend = false;
    bool translation = false;
    std::vector<WordPlace> words;
    Rect translationRow; // where the translation row was drawn, in the strip window's pixels
};

Line buildLine(const std::string& text, std::vector<Token> tokens, const FamiliarityRule& rule,
               const std::function<int(const std::string&)>& lookupDays,
               const std::function<bool(const std::string&)>& saved, const TranslationLine& translation);
// `smallSize` is the size of the strip's small texts (the translation row, the note and the
// remark of a line without words); 0 gives half the font size, as Watch has them.
Rect desiredSize(const Line& line, float maxWidth, const std::string& note, float smallSize = 0);
Placement placeStrip(const Rect& zone, const Rect& workArea, const Rect& desired, float heightFraction);
std::vector<Row> wrapTokens(const std::vector<float>& widths, float maxRowWidth, int maxRows);

// The strip's one line.
void setLine(Line line);
void clearLine();
void setTranslation(TranslationLine translation);
void setNote(std::string note);
const std::string& currentNote();
bool hasLine();
const Line& currentLine();
Rect desiredSize(float maxWidth);
// The note stands on the strip's far side from the zone it reads (`noteAbove` for a strip above
// its zone): the strip grows and shrinks with it there, and its words and rows stay where they are.
Hover draw(const Line& line, const std::string& note, float smallSize = 0, bool noteAbove = false);
Hover draw(bool noteAbove = false);
// The line and its placement in one log line (holds the recognised text: debug level only).
std::string renderLogLine(const Line& line, const Placement& placement);
// The same without the text or the words: only sizes, for the info level.
std::string renderLogSummary(const Line& line, const Placement& placement);

namespace detail {

// Room left and right of the words, inside the strip.
constexpr float kMargin = 12.0f;

struct Measured {
    std::vector<Row> rows;
    float lineHeight = 0;
    float width = 0;
    float height = 0;
};

Measured measureLine(const Line& line, float maxWidth, const std::string& note, float smallSize = 0);
// The small texts' size as a share of the font size.
float smallShare(float smallSize);
// The width of a small text at that share of the font size.
float measureSmall(const std::string& text, float share);
std::vector<Nihongo::FuriganaSegment> segmentsFor(const Token& token);
float measureAt(const std::string& text, float scale);

} // namespace detail
} // namespace VeltoUI::Strip
