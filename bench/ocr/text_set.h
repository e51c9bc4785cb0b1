#pragma once
// The sentences and the groups (font, size, theme, direction) the error-rate mode renders, in two
// parts: a tuning part, the only one any threshold or weight may be chosen on, and a held-out part
// of other fonts and other sentences that shows whether a choice generalises.
//   tuning:   Noto Sans CJK Regular/Bold/Light, Noto Serif CJK Regular/Bold, Takao Gothic/Mincho,
//             VL Gothic, Sawarabi Gothic, Hanazono Mincho, MigMix 1P, Kiloji; the twelve everyday
//             sentences below and 24 Tatoeba sentences (every 400th eligible one from the first).
//   held-out: Sawarabi Mincho, Motoya L Maruberi, Dejima Mincho, Migu 1C, Monapo, Noto Serif CJK
//             Light, Noto Sans CJK Medium; 12 Tatoeba sentences (every 400th from the 200th) and
//             twelve sentences of this set's own, one of each in turn.
// Eligible Tatoeba sentences: 10-24 characters, all of them U+3000 or above (no Latin, no ASCII
// digits, so a column draws them as a book would), in the file's order.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace BenchOcr {

enum class Part { Tuning, HeldOut };

struct Font {
    const char* name;
    const char* path;
    int faceIndex;
    Part part;
};

struct Group {
    const Font* font;
    int pixelSize;
    bool dark;
    bool vertical;
    bool verticalForms = false; // a column shaped with the font's own vertical glyphs
    bool sidewaysLatin = false; // the same, of sentences with Latin words and numbers set sideways
    bool uprightDigits = false; // ... of dates and times, numbers of one or two digits upright in one em
    bool latinLines = false;    // lines of Japanese holding addresses, paths, versions and times
    bool lineMarks = false;     // a column whose 、 and 。 stand as a line has them (no vertical forms)
    bool longMarks = false;     // a column of katakana words drawn out with an upright ー
    bool proportional = false;  // lines whose kana are set proportionally (palt)
    bool kanjiTwins = false;    // lines of kanji drawn like katakana (二/ニ, 夕/タ) beside katakana words
    bool smallKana = false;     // lines of small kana where their full-size twins could stand, and of those twins
    std::string label() const;
};

// One rendered capture and the text drawn on it, line by line in reading order.
struct Capture {
    cv::Mat image;
    std::vector<std::string> lines;
};

const std::vector<Font>& fonts();
std::vector<Group> groups(Part part); // the part's fonts that are installed only
// Columns set with the fonts' own vertical glyphs, of the tuning part's fonts only.
std::vector<Group> verticalFormGroups();
// The same columns of sentences that hold Latin words and numbers, set sideways as browsers set
// them in vertical text (tuning fonts only; sentences of this set's own); then the same fonts'
// columns of dates and times whose numbers of one or two digits stand upright side by side in
// one em (text-combine-upright), longer ones sideways.
std::vector<Group> sidewaysLatinGroups();
std::vector<std::string> sidewaysLatinSentences();
std::vector<std::string> uprightDigitSentences();
// The tuning part's lines with their kana set proportionally, as a page styled with the palt
// feature sets them: the face's palt where it has one, else each kana trimmed to its ink and a
// side bearing. Same fonts, sizes, themes and sentences as the part's lines.
std::vector<Group> proportionalGroups();
// Lines whose kanji are drawn like a katakana (二/ニ, 夕/タ, 口/ロ, 力/カ) with a kanji on one side
// only: at a line's start, after hiragana and before it; and katakana words beside kanji that
// stay katakana (ロシア語, 三カ月, ト音記号). The tuning part's fonts at every size from 14 to 18 px,
// light and dark: the sizes at which some faces' kanji read as their katakana twins.
std::vector<Group> kanjiTwinGroups();
std::vector<std::string> kanjiTwinSentences();
// Lines of small っゃゅょ (ッャュ) where the kana around would let their full-size twins stand
// (いっしょ, 大っ嫌い, 戻った), beside full-size つやゆよ in the same places that stay (しよう,
// ひやす, 待つ時, いつも); the tuning part's fonts at 14, 18, 22 and 32 px, light and dark.
std::vector<Group> smallKanaGroups();
std::vector<std::string> smallKanaSentences();
// Lines of Japanese holding Latin as pages write it: web and e-mail addresses (after a label
// and a full-width colon, or inside the sentence), paths, versions and times; the part's own
// fonts at 16, 18 and 22 px, light and dark, and sentences of each part's own.
std::vector<Group> latinLineGroups(Part part);
std::vector<std::string> latinLineSentences(Part part);
// Columns of the tuning fonts with the marks vertical text troubles: the tuning sentences with 、
// and 。 in the lower left of their cells, as a face without vertical forms sets them (every
// tuning font, size and theme); then sentences of katakana words drawn out with ー, upright, in
// the thinnest tuning faces at 14-18 px, light and dark.
std::vector<Group> columnMarkGroups();
std::vector<std::string> longMarkSentences();
// The part's sentences; the Tatoeba ones are read from the shared data folder (none when it is absent).
std::vector<std::string> sentences(Part part);
// With symbols, lines set with the signs Japanese pages use (＞ ※ ★ ● 【 】 〒 ...) in place of
// the part's sentences.
std::vector<Capture> render(const Group& group, Part part, bool symbols = false);
// A page of `lines` lines of `pixelSize` px text in `font`, 960 px wide (at least 540 high): the
// tuning part's sentences run on from line to line as a page sets them, each line as full as
// the width allows.
Capture renderPage(const Font& font, int lines, int pixelSize, bool dark);

} // namespace BenchOcr
