#include "velto_app/ocr/rules/symbols/symbol_check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>

#include <opencv2/core.hpp>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/layout/ink.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::SymbolCheck {

namespace {

// Classes this far below the best logit are not exponentiated one by one: each adds less than
// e^-24 (4e-11) to the softmax's sum, all of them together less than 2e-7 of it.
constexpr float kFarBelow = 24.0f;

// The probability of class `best`, the highest logit of `row`. A step whose probability is
// surely over kSureStep is given that lower bound, close to it, without an exp for every class
// (most steps are like that); the others are worked out over every class.
float bestProbability(const float* row, int classes, int best) {
    const float top = row[best];
    const float floor = top - kFarBelow;
    float near = 0.0f;
    int far = 0;
    for (int k = 0; k < classes; ++k) {
        if (row[k] > floor) near += std::exp(row[k] - top);
        else ++far;
    }
    const float atLeast = 1.0f / (near + static_cast<float>(far) * std::exp(-kFarBelow));
    if (atLeast >= kSureStep) return atLeast;
    float denominator = 0.0f;
    for (int k = 0; k < classes; ++k) denominator += std::exp(row[k] - top);
    return 1.0f / denominator;
}

// Over this a probability is the highest of its row: the others share the rest of a sum of 1.
constexpr float kMajority = 0.5005f;

// The best class of a row of probabilities. Most steps are a blank or the character of the step
// before, over a half: those cost one or two reads instead of a pass over every class.
int bestOf(const float* row, int classes, int previous) {
    if (row[previous] > kMajority) return previous;
    if (row[0] > kMajority) return 0;
    for (int k = 0; k < classes; ++k) {
        if (row[k] > kMajority) return k;
    }
    return static_cast<int>(std::max_element(row, row + classes) - row);
}

// A reading this sure of a letter in an inked blank stretch is taken.
constexpr float kSureLetter = 0.9f;

bool latinAt(const std::vector<std::string>& plain, std::size_t at) {
    if (at >= plain.size() || plain[at].size() != 1) return false;
    const char c = plain[at][0];
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == ':' || c == '/' || c == '-' || c == '_';
}

// The second reading's characters are placed this near the first's, in text heights.
constexpr double kSamePlace = 0.35;

// The letter the second recogniser surely reads in columns [begin, end) of `window`, an inked
// blank stretch before plain character `at`, where Latin stands on both sides: beside an
// address's dot the recogniser spreads a letter thinly over two steps, neither over the blank
// ("docs.xample"). The second reading must hold the two characters around the stretch where
// the first placed them (`left`, `right`, columns of the window), that one letter between;
// else empty.
std::string letterBetweenLatin(const std::vector<std::string>& plain, std::size_t at, const cv::Mat& window, int begin,
                               int end, double left, double right, int textHeight, const CellReader& reader) {
    if (at == 0 || !latinAt(plain, at - 1) || !latinAt(plain, at)) return {};
    const std::vector<WindowChar> seen = reader.charactersIn(window);
    const double near = kSamePlace * textHeight;
    for (std::size_t k = 1; k + 1 < seen.size(); ++k) {
        const WindowChar& c = seen[k];
        if (c.centre < begin || c.centre >= end) continue;
        const bool letter = c.text.size() == 1 && std::isalpha(static_cast<unsigned char>(c.text[0])) != 0;
        const bool around = seen[k - 1].text == plain[at - 1] && seen[k + 1].text == plain[at] &&
                            std::abs(seen[k - 1].centre - left) <= near && std::abs(seen[k + 1].centre - right) <= near;
        // A letter drawn twice is the doubled-letter rule's to read (its cells are the blank's too).
        const bool twice = c.text == plain[at - 1] || c.text == plain[at];
        if (letter && around && !twice && c.peak >= kSureLetter) return c.text;
    }
    return {};
}

// Whether `decoded` holds plain characters `at` - 1 and `at` side by side: the decoder, which
// may have read a letter the plain reading let go, read none between them.
bool nothingBetween(const std::string& decoded, const std::vector<std::string>& plain, std::size_t at) {
    if (at == 0 || at >= plain.size()) return false;
    std::vector<std::string> chars;
    for (char32_t c : UnicodeConvert::detail::utf8ToUtf32(decoded)) chars.push_back(UnicodeConvert::detail::utf32ToUtf8(c));
    const std::vector<long> pair = pairing(plain, chars);
    return pair[at - 1] >= 0 && pair[at] == pair[at - 1] + 1;
}

} // namespace

std::vector<Run> runsOf(const float* scores, int steps, int classes, bool withGaps) {
    std::vector<Run> runs;
    if (scores == nullptr || steps <= 0 || classes <= 0) return runs;
    const auto [lo, hi] = std::minmax_element(scores, scores + classes);
    const bool logits = *hi > 1.001f || *lo < -0.001f;
    // Rows that sum to 1 are a softmax's: a class over a half is their best.
    const float firstSum = std::accumulate(scores, scores + classes, 0.0f);
    const bool softmax = !logits && firstSum > 0.999f && firstSum < 1.001f;
    int previous = 0;
    for (int t = 0; t < steps; ++t) {
        const float* row = scores + static_cast<std::ptrdiff_t>(t) * classes;
        const int best = softmax ? bestOf(row, classes, previous)
                                 : static_cast<int>(std::max_element(row, row + classes) - row);
        const float probability = logits ? bestProbability(row, classes, best) : row[best];
        const bool gap = best == 0 && withGaps && probability < kUnsureBlank;
        const bool extends = !runs.empty() && runs.back().last == t - 1 && runs.back().classIndex == best;
        if ((best != 0 || gap) && best == previous && extends) {
            runs.back().last = t;
            runs.back().peak = best == 0 ? std::min(runs.back().peak, probability) : std::max(runs.back().peak, probability);
        } else if (best != 0 || gap) {
            runs.push_back(Run{best, t, t, probability});
        }
        previous = best;
    }
    return runs;
}

std::pair<int, int> cellOf(const std::vector<Run>& runs, std::size_t i, int steps, const std::vector<int>& ink,
                           int textHeight) {
    const int width = static_cast<int>(ink.size());
    if (i >= runs.size() || steps <= 0 || width <= 0 || textHeight <= 0) return {0, 0};
    const double perStep = static_cast<double>(width) / steps;
    const Run& run = runs[i];
    const double centre = (run.first + run.last + 1) * 0.5 * perStep;
    // A full-width character is about as wide as the text is high.
    const double half = 0.6 * textHeight;
    double left = centre - half;
    double right = centre + half;
    if (i > 0) left = std::max(left, (runs[i - 1].last + 1 + run.first) * 0.5 * perStep);
    if (i + 1 < runs.size()) right = std::min(right, (run.last + 1 + runs[i + 1].first) * 0.5 * perStep);
    const int reach = std::max(1, static_cast<int>(0.3 * textHeight));
    const auto leastInk = [&](double nominal, int from, int to) {
        from = std::clamp(from, 0, width - 1);
        to = std::clamp(to, from, width - 1);
        const int start = std::clamp(static_cast<int>(std::lround(nominal)), from, to);
        int best = start;
        for (int d = 1; start - d >= from || start + d <= to; ++d) {
            for (const int x : {start - d, start + d}) {
                if (x >= from && x <= to && ink[static_cast<std::size_t>(x)] < ink[static_cast<std::size_t>(best)]) best = x;
            }
        }
        return best;
    };
    const int middle = static_cast<int>(centre);
    const int quarter = std::max(1, textHeight / 4);
    const int begin = leastInk(left, static_cast<int>(left) - reach, std::min(static_cast<int>(left) + reach, middle - quarter));
    const int end = leastInk(right, std::max(static_cast<int>(right) - reach, middle + quarter), static_cast<int>(right) + reach);
    if (end <= begin) return {0, 0};
    return {begin, end + 1};
}

bool isSymbol(char32_t c) {
    const auto in = [c](char32_t from, char32_t to) { return c >= from && c <= to; };
    if (in(0xFF10, 0xFF19) || in(0xFF21, 0xFF3A) || in(0xFF41, 0xFF5A)) return false; // full-width letters, digits
    return in(0x00A1, 0x00BF) || c == 0x00D7 || c == 0x00F7 || in(0x2010, 0x205E) || in(0x2190, 0x23FF) ||
           in(0x2460, 0x27BF) || in(0x3001, 0x3004) || c == 0x3007 || in(0x3008, 0x3020) || c == 0x3030 || in(0xFF01, 0xFF65);
}

namespace {

bool likeJapaneseMark(char32_t c) {
    const auto in = [c](char32_t from, char32_t to) { return c >= from && c <= to; };
    return in(0x2010, 0x2015) || in(0x2018, 0x201F) || c == 0x2212 || c == 0x2500 || c == 0x2501 || // dashes, quotes
           c == 0x00B7 || c == 0x2027 || c == 0x2219 || c == 0x22C5 || c == 0x2022 ||             // dots
           c == 0x00B0 || c == 0x00BA || c == 0x2218 ||                                            // rings
           c == 0x301C || c == 0x3030 || c == 0x223C || c == 0xFF5E;                               // wave dashes
}

} // namespace

std::vector<std::string> symbolsToTake(const std::vector<std::string>& second, const std::vector<std::string>& first) {
    std::vector<std::string> known = first;
    std::sort(known.begin(), known.end());
    const auto holds = [&](const std::string& s) { return std::binary_search(known.begin(), known.end(), s); };
    std::vector<std::string> take(second.size() + 1);
    for (std::size_t i = 0; i < second.size(); ++i) {
        const std::u32string code = UnicodeConvert::detail::utf8ToUtf32(second[i]);
        if (code.size() != 1) continue;
        const char32_t c = code[0];
        if (c < 0x80) {
            constexpr std::u32string_view kSigns = U"<>*$|^";
            const std::string wide = UnicodeConvert::detail::utf32ToUtf8(static_cast<char32_t>(c + 0xFEE0));
            if (kSigns.find(c) != std::u32string_view::npos && !holds(wide)) take[i + 1] = wide;
        } else if (isSymbol(c) && !likeJapaneseMark(c) && !holds(second[i])) {
            take[i + 1] = second[i];
        }
    }
    return take;
}

bool keepsFirst(const std::string& first, const std::string& symbol) {
    static const std::pair<std::u32string_view, std::u32string_view> kReadAs[] = {
        {U"＞〉》＾", U"へべぺヘベペ"},
        {U"＜〈《", U"くぐ"},
        {U"○〇◯", U"。゜ロ口"},
        {U"□", U"ロ口"},
    };
    const std::u32string a = UnicodeConvert::detail::utf8ToUtf32(first);
    const std::u32string s = UnicodeConvert::detail::utf8ToUtf32(symbol);
    if (a.size() != 1 || s.size() != 1) return false;
    for (const auto& [symbols, japanese] : kReadAs) {
        if (symbols.find(s[0]) != std::u32string_view::npos && japanese.find(a[0]) != std::u32string_view::npos) return true;
    }
    return false;
}

bool suspect(const std::string& before, const std::string& character, const std::string& after) {
    const std::u32string c = UnicodeConvert::detail::utf8ToUtf32(character);
    if (c.size() != 1) return false;
    const auto katakana = [](const std::string& s) {
        const std::u32string u = UnicodeConvert::detail::utf8ToUtf32(s);
        return u.size() == 1 && ((u[0] >= 0x30A1 && u[0] <= 0x30FA) || u[0] == 0x30FC);
    };
    if (c[0] == U'口') return true;
    if (c[0] == U'ロ') return !katakana(before) && !katakana(after); // inside a katakana word it is ロ
    if (std::u32string_view(U"OoＯｏ0０").find(c[0]) == std::u32string_view::npos) return false;
    const auto alnum = [](const std::string& s) {
        const std::u32string u = UnicodeConvert::detail::utf8ToUtf32(s);
        if (u.size() != 1) return false;
        const char32_t a = u[0] >= 0xFF01 && u[0] <= 0xFF5E ? u[0] - 0xFEE0 : u[0];
        return (a >= U'0' && a <= U'9') || (a >= U'A' && a <= U'Z') || (a >= U'a' && a <= U'z');
    };
    return !alnum(before) && !alnum(after);
}

std::vector<long> pairing(const std::vector<std::string>& plain, const std::vector<std::string>& chars) {
    // The decoder changes a few characters, rarely adds or drops one.
    const std::size_t n = plain.size(), m = chars.size();
    std::vector<std::vector<int>> cost(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = 0; i <= n; ++i) cost[i][0] = static_cast<int>(i);
    for (std::size_t j = 0; j <= m; ++j) cost[0][j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const int same = plain[i - 1] == chars[j - 1] ? 0 : 1;
            cost[i][j] = std::min({cost[i - 1][j - 1] + same, cost[i - 1][j] + 1, cost[i][j - 1] + 1});
        }
    }
    std::vector<long> pair(n, 0);
    std::size_t i = n, j = m;
    while (i > 0) {
        if (j > 0 && cost[i][j] == cost[i - 1][j - 1] + (plain[i - 1] == chars[j - 1] ? 0 : 1)) {
            pair[i - 1] = static_cast<long>(j - 1);
            --i, --j;
        } else if (j > 0 && cost[i][j] == cost[i][j - 1] + 1) {
            --j;
        } else {
            pair[i - 1] = -static_cast<long>(j) - 1;
            --i;
        }
    }
    return pair;
}

std::vector<long> runOfEach(const std::u32string& text, const std::vector<Run>& runs,
                            const std::vector<std::string>& characters) {
    std::vector<std::string> plain, chars;
    for (const Run& run : runs) {
        const auto k = static_cast<std::size_t>(run.classIndex - 1);
        plain.push_back(k < characters.size() ? characters[k] : std::string());
    }
    for (char32_t c : text) chars.push_back(UnicodeConvert::detail::utf32ToUtf8(c));
    const std::vector<long> pair = pairing(plain, chars);
    std::vector<long> runOf(text.size(), -1);
    for (std::size_t r = 0; r < pair.size(); ++r) {
        if (pair[r] >= 0) runOf[static_cast<std::size_t>(pair[r])] = static_cast<long>(r);
    }
    return runOf;
}

std::string replaced(const std::string& decoded, const std::vector<std::string>& plain,
                     const std::vector<std::pair<std::size_t, std::string>>& replacements,
                     const std::vector<std::pair<std::size_t, std::string>>& insertions) {
    const std::u32string text = UnicodeConvert::detail::utf8ToUtf32(decoded);
    std::vector<std::string> chars;
    for (char32_t c : text) chars.push_back(UnicodeConvert::detail::utf32ToUtf8(c));
    const std::size_t n = plain.size(), m = chars.size();
    const std::vector<long> pair = pairing(plain, chars);
    std::vector<std::string> inserted(m + 1);
    for (const auto& [index, symbol] : replacements) {
        if (index >= n) continue;
        if (pair[index] >= 0) chars[static_cast<std::size_t>(pair[index])] = symbol;
        else inserted[static_cast<std::size_t>(-pair[index] - 1)] += symbol;
    }
    for (const auto& [before, symbol] : insertions) {
        if (before > n) continue;
        const long at = before == n ? static_cast<long>(m) : pair[before] >= 0 ? pair[before] : -pair[before] - 1;
        inserted[static_cast<std::size_t>(at)] = symbol + inserted[static_cast<std::size_t>(at)];
    }
    std::string out;
    for (std::size_t k = 0; k <= m; ++k) {
        out += inserted[k];
        if (k < m) out += chars[k];
    }
    return out;
}

cv::Mat windowAround(const cv::Mat& line, int begin, int end, int reach) {
    const int from = std::max(0, begin - reach), to = std::min(line.cols, end + reach);
    const cv::Mat inside = line(cv::Rect(from, 0, to - from, line.rows));
    const int left = reach - (begin - from), right = reach - (to - end);
    if (left == 0 && right == 0) return inside;
    cv::Mat out;
    cv::copyMakeBorder(inside, out, 0, 0, left, right, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED, cv::mean(line.row(0)));
    return out;
}

std::string withSymbols(const std::string& decoded, const cv::Mat& line, const float* scores, int steps, int classes,
                        const std::vector<std::string>& characters, const CellReader& reader) {
    if (line.empty()) return decoded;
    const std::vector<Run> runs = runsOf(scores, steps, classes, true);
    // The plain reading's characters, and for each run its character's place among them.
    std::vector<std::string> plain;
    std::vector<std::size_t> place(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        place[i] = plain.size();
        if (runs[i].classIndex == 0) continue;
        const auto k = static_cast<std::size_t>(runs[i].classIndex - 1);
        plain.push_back(k < characters.size() ? characters[k] : std::string());
    }
    std::vector<std::pair<std::size_t, std::string>> replacements, insertions;
    std::vector<int> ink;
    int textHeight = line.rows;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].classIndex != 0 && runs[i].peak >= kUnsure) {
            const std::size_t at = place[i];
            const std::string before = at > 0 ? plain[at - 1] : std::string();
            const std::string after = at + 1 < plain.size() ? plain[at + 1] : std::string();
            if (!suspect(before, plain[at], after)) continue;
        }
        if (ink.empty()) Ink::columnProfile(line, ink, textHeight);
        const auto [begin, end] = cellOf(runs, i, steps, ink, textHeight);
        if (end - begin < 2) continue;
        long inkInCell = 0;
        for (int x = begin; x < end; ++x) inkInCell += ink[static_cast<std::size_t>(x)];
        if (inkInCell < textHeight) continue; // blank, or a speck
        const cv::Mat window = windowAround(line, begin, end, textHeight);
        const int offset = (window.cols - (end - begin)) / 2;
        const std::string symbol = reader.symbolIn(window, offset, offset + end - begin);
        if (symbol.empty() && runs[i].classIndex == 0) {
            // Where the first reading placed the characters around the stretch, in the window.
            const double perStep = static_cast<double>(line.cols) / steps;
            const auto inWindow = [&](const Run& r) { return (r.first + r.last + 1) * 0.5 * perStep - begin + offset; };
            const std::string letter =
                i > 0 && i + 1 < runs.size() && runs[i - 1].classIndex != 0 && runs[i + 1].classIndex != 0
                    ? letterBetweenLatin(plain, place[i], window, offset, offset + end - begin, inWindow(runs[i - 1]),
                                         inWindow(runs[i + 1]), textHeight, reader)
                    : std::string();
            if (!letter.empty() && nothingBetween(decoded, plain, place[i])) {
                BT_DEBUG("Symbol check: a letter {} found between Latin (columns {}-{})\n", letter, begin, end);
                insertions.emplace_back(place[i], letter);
            }
            continue;
        }
        if (symbol.empty()) continue;
        if (runs[i].classIndex == 0) {
            // The cell of a doubtful blank takes in some of the characters beside it: a sign the
            // second recogniser reads for one of them (く as <) is that character read again.
            const std::size_t at = place[i];
            if ((at > 0 && keepsFirst(plain[at - 1], symbol)) || (at < plain.size() && keepsFirst(plain[at], symbol))) {
                continue;
            }
            BT_DEBUG("Symbol check: {} found in a blank stretch (columns {}-{})\n", symbol, begin, end);
            insertions.emplace_back(place[i], symbol);
            continue;
        }
        if (keepsFirst(plain[place[i]], symbol)) continue;
        BT_DEBUG("Symbol check: {} (p {:.2f}, columns {}-{}) read again as {}\n", plain[place[i]], runs[i].peak, begin,
                 end, symbol);
        replacements.emplace_back(place[i], symbol);
    }
    if (replacements.empty() && insertions.empty()) return decoded;
    return replaced(decoded, plain, replacements, insertions);
}

} // namespace Velto::OCR::SymbolCheck
