#include "velto_app/ocr/rules/latin/latin_cells.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/rules/look_alikes/char_script.h"
#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/rules/latin/latin_chars.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::LatinCells {

namespace {

using LatinChars::alnum;
using LatinChars::letter;
using LatinChars::lowerLetter;

// A reading of the second recogniser under this is not trusted over the first.
constexpr float kSure = 0.6f;
static_assert(kSure < SymbolCheck::kSureStep, "peaks over kSureStep are bounds, not exact figures");
// A dot the recogniser lost leaves its room between two digits: their pitch this many times the
// number's narrowest, or this many times the text's height.
constexpr double kDotGap = 1.3;
constexpr double kDotPitch = 0.75;

using LatinChars::folded;
using LatinChars::in;

bool dotLike(char32_t c) { return in(U".。．,，", c); }

// The recogniser's readings of an @: a round letter or digit.
bool likeAt(char32_t c) { return in(U"oO0cCaeQG", folded(c)); }

// The end of a host that starts at `from`: words of letters, digits and hyphens parted by dots,
// the last of two or more letters, and no path or query after it; `from` when there is none.
// `firstDot` is set to the host's first dot.
std::size_t hostEnd(const std::u32string& text, std::size_t from, std::size_t& firstDot) {
    // A space read after a dot is a wide letter's gap ("example. jp").
    const auto gapAfterDot = [&](std::size_t k) {
        return text[k] == U' ' && k > 0 && dotLike(text[k - 1]) && k + 1 < text.size() && alnum(folded(text[k + 1]));
    };
    std::size_t end = from, lastDot = 0;
    firstDot = 0;
    for (; end < text.size() && (alnum(folded(text[end])) || text[end] == U'-' || dotLike(text[end]) || gapAfterDot(end));
         ++end) {
        if (!dotLike(text[end])) continue;
        lastDot = end;
        if (firstDot == 0) firstDot = end;
    }
    while (end > from && dotLike(text[end - 1])) --end; // a sentence's stop after the address
    while (lastDot > from && lastDot >= end) {
        --lastDot;
        while (lastDot > from && !dotLike(text[lastDot])) --lastDot;
    }
    if (firstDot <= from || lastDot <= from || lastDot + 1 >= end) return from;
    const std::size_t tld = text[lastDot + 1] == U' ' ? lastDot + 2 : lastDot + 1;
    for (std::size_t k = tld; k < end; ++k) {
        if (!letter(folded(text[k]))) return from;
    }
    if (end - tld < 2) return from;
    const bool path = end < text.size() && text[end] != U' ' && !dotLike(text[end]) &&
                      LatinChars::halfWidth(folded(text[end]));
    return path ? from : end;
}

// An e-mail address without its @: a word of Latin letters and digits (the local part and the
// host's first word run together) after the line's start, a space, a colon or Japanese, then the
// rest of a host. The suspect spans that first word.
bool addressWithoutAt(const std::u32string& text, std::size_t start, Suspect& out) {
    if (!alnum(folded(text[start]))) return false;
    // After a space only where Latin is not before it ("連絡先 info", not "/var/ log").
    std::size_t before = start;
    if (before > 0 && text[before - 1] == U' ') --before;
    if (before > 0 && LatinChars::halfWidth(folded(text[before - 1])) && folded(text[before - 1]) != U':') return false;
    std::size_t word = start;
    while (word < text.size() && (alnum(folded(text[word])) || in(U"_-+", folded(text[word])))) ++word;
    if (word - start < 3 || word >= text.size() || !dotLike(text[word])) return false;
    std::size_t firstDot = 0;
    if (hostEnd(text, start, firstDot) == start || firstDot != word) return false;
    out = {start, word, U'@'};
    return true;
}

// The recogniser's readings of a version's v.
bool likeV(char32_t c) { return in(U"vVwいぃν", folded(c)); }

// A number right after Japanese, or after a v-alike after Japanese, with fewer than two marks
// between its digits or no v: a version whose v and dots the recogniser may have lost
// ("最新版い201", "最新版2.0.1").
bool versionWithoutMarks(const std::u32string& text, std::size_t start, Suspect& out) {
    const auto digitAt = [&](std::size_t k) { return k < text.size() && LatinChars::digit(folded(text[k])); };
    std::size_t from = start;
    if (likeV(text[start]) && digitAt(start + 1)) ++from;
    if (!digitAt(from) || start == 0 || !CharScript::japanese(text[start - 1])) return false;
    // Its marks may be read as commas or dashes too.
    const auto markAt = [&](std::size_t k) {
        return k + 1 < text.size() && (dotLike(text[k]) || in(U"-－ー", text[k])) && digitAt(k + 1) && digitAt(k - 1);
    };
    std::size_t end = from;
    int digits = 0, marks = 0;
    for (; digitAt(end) || markAt(end); ++end) {
        if (digitAt(end)) ++digits;
        else if (in(U".．", text[end])) ++marks;
    }
    // With its dots, a number after Japanese may still have lost its v ("最新版2.0.1").
    if (digits < 2 || (marks >= 2 && folded(text[start]) == U'v')) return false;
    out = {start, end, U'v'};
    return true;
}

// The version the second recogniser read in `seen`, when it holds the digits of `number` with
// more marks between them (and a v before them perhaps): "v2.0.1" for "201"; else empty.
std::u32string versionRead(const std::vector<SymbolCheck::WindowChar>& seen, const std::u32string& number) {
    std::u32string read;
    for (const SymbolCheck::WindowChar& c : seen) {
        const std::u32string t = UnicodeConvert::detail::utf8ToUtf32(c.text);
        if (t.size() != 1 || c.peak < kSure) return {};
        const char32_t f = dotLike(t[0]) && t[0] != U',' && t[0] != U'，' ? U'.' : folded(t[0]);
        if (read.empty() && f != U'v' && f != U'V' && !LatinChars::digit(f)) continue; // the Japanese before it
        read += f == U'V' ? U'v' : f;
    }
    std::u32string digits, readDigits;
    int marks = 0, readMarks = 0;
    for (char32_t c : number) {
        if (LatinChars::digit(folded(c))) digits += folded(c);
        else if (in(U".．", c)) ++marks;
    }
    for (std::size_t k = 0; k < read.size(); ++k) {
        const char32_t c = read[k];
        if (LatinChars::digit(c)) readDigits += c;
        else if (c == U'.' && k > 0 && k + 1 < read.size() && LatinChars::digit(read[k - 1]) && LatinChars::digit(read[k + 1])) ++readMarks;
        else if (!(c == U'v' && k == 0)) return {};
    }
    const bool v = !read.empty() && read[0] == U'v';
    const bool version = readMarks >= 2 || (v && readMarks >= 1);
    // Or the same marks and the v the first reading lost or took for a kana.
    const bool more = readMarks > marks || (v && readMarks == marks && !(!number.empty() && number[0] == U'v'));
    return readDigits == digits && more && version ? read : std::u32string();
}

} // namespace

std::vector<Suspect> suspectsIn(const std::u32string& text) {
    std::vector<Suspect> out;
    const bool hasAt = text.find_first_of(U"@＠") != std::u32string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        Suspect address;
        if (!hasAt && addressWithoutAt(text, i, address)) {
            out.push_back(address);
            i = address.to;
            continue;
        }
        Suspect number;
        if (versionWithoutMarks(text, i, number)) {
            out.push_back(number);
            i = number.to - 1;
            continue;
        }
        // A g inside a word of Latin letters.
        const bool before = i > 0 && lowerLetter(text[i - 1]), after = i + 1 < text.size() && lowerLetter(text[i + 1]);
        if (text[i] == U'g' && (before || after)) out.push_back({i, i + 1, U'q'});
    }
    return out;
}

void settle(RecText& read, const cv::Mat& line, const float* scores, int steps, int classes,
            const std::vector<std::string>& characters, const SymbolCheck::CellReader& reader) {
    const std::u32string text = UnicodeConvert::detail::utf8ToUtf32(read.text);
    const std::vector<Suspect> suspects = suspectsIn(text);
    if (suspects.empty() || line.empty() || steps <= 0) return;
    // The plain reading's runs, paired with the read characters to place each suspect.
    const std::vector<SymbolCheck::Run> runs = SymbolCheck::runsOf(scores, steps, classes);
    const std::vector<long> runOf = SymbolCheck::runOfEach(text, runs, characters);
    std::vector<int> ink;
    int textHeight = 0;
    Ink::columnProfile(line, ink, textHeight);
    const double perStep = static_cast<double>(line.cols) / steps;
    const auto centreOf = [&](std::size_t i) {
        const SymbolCheck::Run& run = runs[static_cast<std::size_t>(runOf[i])];
        return (run.first + run.last + 1) * 0.5 * perStep;
    };
    // The second recogniser misses a letter it sees with little of its line: a few characters'
    // room each side.
    const int reach = std::max(4, 3 * textHeight);
    std::u32string out = text;
    struct Edit {
        std::size_t from, to;
        std::u32string with;
    };
    std::vector<Edit> edits; // in the order of the line, none overlapping
    for (const Suspect& s : suspects) {
        // Its ends placed (a dot put in from the picture has no steps of its own).
        if (runOf[s.from] < 0 || runOf[s.to - 1] < 0) continue;
        const auto begin = SymbolCheck::cellOf(runs, static_cast<std::size_t>(runOf[s.from]), steps, ink, textHeight).first;
        const auto end = SymbolCheck::cellOf(runs, static_cast<std::size_t>(runOf[s.to - 1]), steps, ink, textHeight).second;
        if (end - begin < 2) continue;
        std::vector<SymbolCheck::WindowChar> seen = reader.charactersIn(SymbolCheck::windowAround(line, begin, end, reach));
        for (SymbolCheck::WindowChar& c : seen) c.centre += begin - reach; // to the line's columns
        std::erase_if(seen, [](const SymbolCheck::WindowChar& c) { return c.text.empty() || c.text == " "; });
        // The second reading's character nearest to a column.
        const auto nearest = [&](double column) {
            const SymbolCheck::WindowChar* best = nullptr;
            for (const SymbolCheck::WindowChar& c : seen) {
                if (best == nullptr || std::abs(c.centre - column) < std::abs(best->centre - column)) best = &c;
            }
            return best;
        };
        const auto is = [](const SymbolCheck::WindowChar* c, char32_t code) {
            const std::u32string t = c != nullptr ? UnicodeConvert::detail::utf8ToUtf32(c->text) : std::u32string();
            return t.size() == 1 && folded(t[0]) == code && c->peak >= kSure;
        };
        if (s.maybe == U'v') {
            // Only where the picture says so: a gap between two digits as wide as a dot's, or a
            // letter read before them.
            std::vector<double> centres;
            for (std::size_t k = s.from; k < s.to; ++k) {
                if (LatinChars::digit(folded(text[k])) && runOf[k] >= 0) centres.push_back(centreOf(k));
            }
            double least = 1e9, most = 0.0;
            for (std::size_t k = 1; k < centres.size(); ++k) {
                least = std::min(least, centres[k] - centres[k - 1]);
                most = std::max(most, centres[k] - centres[k - 1]);
            }
            const bool gap = most > kDotGap * least || most > kDotPitch * textHeight;
            if (!gap && !likeV(text[s.from])) continue;
            // The characters read after the middle of the Japanese one before the number.
            const double after = s.from > 0 && runOf[s.from - 1] >= 0 ? centreOf(s.from - 1) + 0.25 * textHeight : begin;
            std::erase_if(seen, [&](const SymbolCheck::WindowChar& c) { return c.centre <= after || c.centre >= end; });
            const std::u32string version = versionRead(seen, text.substr(s.from, s.to - s.from));
            if (version.empty()) continue;
            BT_DEBUG("Latin cells: a version read again as {}\n", UnicodeConvert::detail::utf32ToUtf8(version));
            edits.push_back({s.from, s.to, version});
            continue;
        }
        if (s.maybe != U'@') {
            const SymbolCheck::WindowChar* c = nearest(centreOf(s.from));
            if (is(c, s.maybe) && std::abs(c->centre - centreOf(s.from)) < 0.5 * textHeight) out[s.from] = s.maybe;
            continue;
        }
        // The second reading of the span paired with the first: its @ is a letter of the first
        // read otherwise, or one left out.
        std::vector<std::string> second;
        const SymbolCheck::WindowChar* at = nullptr;
        std::size_t atIndex = 0;
        for (const SymbolCheck::WindowChar& c : seen) {
            if (c.centre < begin || c.centre >= end) continue;
            if (is(&c, U'@') && (at == nullptr || c.peak > at->peak)) at = &c, atIndex = second.size();
            second.push_back(c.text == "＠" ? "@" : c.text);
        }
        if (at == nullptr) continue;
        std::vector<std::string> first;
        for (std::size_t k = s.from; k < s.to; ++k) first.push_back(UnicodeConvert::detail::utf32ToUtf8(text[k]));
        const long paired = SymbolCheck::pairing(second, first)[atIndex];
        BT_DEBUG("Latin cells: an @ read at column {:.0f} ({:.2f}), paired with {}\n", at->centre, at->peak, paired);
        if (paired >= 0 && likeAt(text[s.from + static_cast<std::size_t>(paired)])) {
            out[s.from + static_cast<std::size_t>(paired)] = U'@';
        } else if (paired < 0 && -paired - 1 > 0 && static_cast<std::size_t>(-paired - 1) < s.to - s.from) {
            const std::size_t place = s.from + static_cast<std::size_t>(-paired - 1);
            edits.push_back({place, place, U"@"});
        }
    }
    // From the last, so that the places of those before stay. What was read anew has no choices.
    const bool weighed = read.choices.size() == text.size();
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        out.replace(it->from, it->to - it->from, it->with);
        if (!weighed) continue;
        const auto at = read.choices.begin() + static_cast<std::ptrdiff_t>(it->from);
        read.choices.erase(at, at + static_cast<std::ptrdiff_t>(it->to - it->from));
        read.choices.insert(read.choices.begin() + static_cast<std::ptrdiff_t>(it->from), it->with.size(),
                            std::vector<CharChoice>{});
    }
    if (out != text) read.text = UnicodeConvert::detail::utf32ToUtf8(out);
}

} // namespace Velto::OCR::LatinCells
