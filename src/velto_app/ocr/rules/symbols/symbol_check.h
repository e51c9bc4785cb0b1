#pragma once
// Symbols the recogniser's own list lacks (＞ ※ ★ ● 【 】 〒 ...), read in a second
// opinion: where the recogniser is unsure of a character, the cell under it is cut from the
// line and read by a second recogniser whose list holds them, and only a confident reading
// of one such symbol replaces what the first gave. Lines the recogniser is sure of cost
// nothing more.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace Velto::OCR::SymbolCheck {

// Below this peak probability a character is worth a second look. Ordinary text has a few
// characters under 0.9 in most lines, each a read of the second model; few are under this.
inline constexpr float kUnsure = 0.6f;
// Below this a blank over ink is worth a second look: a sign the recogniser has no class for
// is mostly left out with blanks only a little less sure than those between characters.
inline constexpr float kUnsureBlank = 0.9f;

// Over this a step's probability is given as a close lower bound instead of its exact figure,
// which costs an exp for every class; every threshold compared with a peak must stay under it.
inline constexpr float kSureStep = 0.99f;
static_assert(kUnsure < kSureStep && kUnsureBlank < kSureStep);

// One character of the plain reading (the best class at each step) and the steps it spans; or,
// with class 0, a stretch of blank steps the recogniser was unsure of (where it may have
// dropped a character it has no class for).
struct Run {
    int classIndex = 0;
    int first = 0;
    int last = 0;
    float peak = 0.0f; // its highest probability over those steps (over kSureStep, a close lower bound)
};

std::vector<Run> runsOf(const float* scores, int steps, int classes, bool withGaps = false);

// The columns [begin, end) of the line under run `i`, for a line read in `steps` steps whose
// columns hold `ink` ink pixels each, its text `textHeight` high. Each edge starts halfway to
// the neighbouring character (the steps place a character only roughly) and moves to the
// column with the least ink near it, so that no part of a neighbour is cut in.
std::pair<int, int> cellOf(const std::vector<Run>& runs, std::size_t i, int steps, const std::vector<int>& ink,
                           int textHeight);

// Punctuation, arrows, shapes, marks and full-width signs; not letters, digits, kana or kanji.
bool isSymbol(char32_t code);

// For each class of the second list (class k is entry k - 1; class 0 the blank): the symbol
// it gives, or an empty string. Taken are the symbols the first list does not hold, and the
// ASCII signs whose full-width form it does not hold (given full-width, as Japanese text sets
// them: the second recogniser reads ＞ as >); not dashes, dots, rings, wave dashes and
// quotation marks, which look like the long-vowel mark, 。, ・, 〜 and 「 that the first list
// holds and reads better.
std::vector<std::string> symbolsToTake(const std::vector<std::string>& second, const std::vector<std::string>& first);

// Whether `symbol` read where the recogniser read `first` is more likely that Japanese character:
// the second recogniser knows no kana, and reads へ as >, く as <, 。 as ○.
bool keepsFirst(const std::string& first, const std::string& symbol);

// Whether a character read with confidence is still worth a second look: the recogniser gives
// its O, 0 and 口 for circles and squares (● ○ ◎ ■ □) it has no class for. A Latin O or 0 is a
// suspect only alone between other characters, not inside a word or a number, and ロ only
// outside katakana words.
bool suspect(const std::string& before, const std::string& character, const std::string& after);

// `decoded` with characters replaced: each pair names a character of the plain reading `plain`
// and its replacement; the character of `decoded` aligned with it (or the place where
// `decoded` left it out) takes the replacement.
// Each insertion names the plain character that the symbol goes before (plain.size(): at the end).
std::string replaced(const std::string& decoded, const std::vector<std::string>& plain,
                     const std::vector<std::pair<std::size_t, std::string>>& replacements,
                     const std::vector<std::pair<std::size_t, std::string>>& insertions = {});

// For each character of `plain`, the character of `decoded` it pairs with (their edit distance
// walked back), or -(place + 1) where `decoded` left it out before that place.
std::vector<long> pairing(const std::vector<std::string>& plain, const std::vector<std::string>& decoded);

// For each character of `text` (the reading after its rules), the run of `runs` it pairs with,
// -1 where none does: where the recogniser's steps place it. `characters` names the classes.
std::vector<long> runOfEach(const std::u32string& text, const std::vector<Run>& runs,
                            const std::vector<std::string>& characters);

// One character of the second recogniser's reading of a window, and where its steps centre.
struct WindowChar {
    std::string text;
    double centre = 0.0; // column of the window
    float peak = 0.0f;
    int classIndex = 0; // of the second list
};

// The second recogniser. Called from several line workers at once.
class CellReader {
public:
    virtual ~CellReader() = default;
    // The one symbol read confidently in columns [begin, end) of `window` (the cell with some of
    // its line each side: the model reads lines, and a character alone is not one), or an
    // empty string.
    virtual std::string symbolIn(const cv::Mat& window, int begin, int end) const = 0;
    // Every character the second recogniser reads in `window`, whatever its list; none where
    // it cannot read.
    virtual std::vector<WindowChar> charactersIn(const cv::Mat& /*window*/) const { return {}; }
};

// Columns [begin, end) of the line with `reach` columns each side, the line's background
// standing in for what lies beyond its ends.
cv::Mat windowAround(const cv::Mat& line, int begin, int end, int reach);

// `decoded` with the symbols the reader found under the characters the recogniser was unsure
// of, and in the inked stretches it was unsure were blank. `scores` are the recogniser's for `line`.
std::string withSymbols(const std::string& decoded, const cv::Mat& line, const float* scores, int steps, int classes,
                        const std::vector<std::string>& characters, const CellReader& reader);

} // namespace Velto::OCR::SymbolCheck
