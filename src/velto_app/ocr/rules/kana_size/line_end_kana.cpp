#include "velto_app/ocr/rules/kana_size/line_end_kana.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/rules/kana_size/kana_band.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::LineEndKana {

namespace {

// Of the line's height: gaps inside one character are narrower than this (い, ハ), and no
// character is wider than kMaxWidth.
constexpr float kInnerGap = 0.12f;
constexpr float kMaxWidth = 1.05f;
// A row or column holding fewer ink pixels than this share of the line's longest one is a crumb.
constexpr float kCrumb = 0.02f;
// Where a character's ink stands against its line's: all as shares of the line's height.
struct Measure {
    float top = 0.0f;  // from the line's top to the character's
    float tall = 0.0f;
    float wide = 0.0f;
};

// A small kana is a full-size one shrunk towards the baseline: its top lies lower than the
// line's, by more where its full-size twin fills the em (ア, オ, ヤ) than where it is low (エ, つ,
// ユ). Faces differ, though: a serif face's full-size ア at the start of a line tops out a fifth of
// the line below its kanji, a gothic's small ャ less than that. The limits keep clear of every
// full-size kana of the bench's tuning part, so a small kana near them is left unclear (the
// recogniser's weighing does not settle it: it reads a full-size ア at a line's start as ァ). A
// full-size kana that fills the em reaches within kFullTop of the line's top.
struct SmallLimits {
    float top;    // at least
    float tall;   // at most
    float wide;   // at most
};
constexpr SmallLimits kSmallOfFilling{0.24f, 0.8f, 0.87f};
constexpr SmallLimits kSmallOfLow{0.29f, 0.67f, 0.87f};
constexpr float kFullTop = 0.1f;
constexpr float kFullHeight = 0.8f;
// Inside a line a kana is measured in the cell the recogniser's steps place it in. There a small
// kana is told by how low it stands for its width, top - kWidthWeight * width (a small kana is a
// full-size one shrunk towards the baseline): at least kLowLowness for the low pairs and
// kFillingLowness for the others, which clears every full-size kana of the tuning faces at 16-32 px
// by 0.01-0.03 of the line. Under kLeastMeasuredRows rows a pixel is more than that margin.
constexpr float kWidthWeight = 0.25f;
constexpr float kLowLowness = 0.08f;
constexpr float kFillingLowness = 0.1f;
constexpr int kLeastMeasuredRows = 15;
// A kana at a line's end that the picture leaves open is read again beside the inkiest of the
// kNeighbours characters next to it, with the line up to kReadAhead of its heights in.
constexpr int kNeighbours = 5;
constexpr float kReadAhead = 4.0f;
// Whatever the recogniser weighs, an end kana whose top stands less than this below the line's is
// taken as full-size: the small kana of the tuning faces stand lower (Takao's highest), and beside
// some neighbours the recogniser takes a full-size イ or ユ for small.
constexpr float kLeastSmallTop = 0.12f;

const std::unordered_map<char32_t, char32_t>& fullOfSmall() {
    static const std::unordered_map<char32_t, char32_t> table{
        {U'ぁ', U'あ'}, {U'ぃ', U'い'}, {U'ぅ', U'う'}, {U'ぇ', U'え'}, {U'ぉ', U'お'}, {U'っ', U'つ'},
        {U'ゃ', U'や'}, {U'ゅ', U'ゆ'}, {U'ょ', U'よ'}, {U'ゎ', U'わ'}, {U'ァ', U'ア'}, {U'ィ', U'イ'},
        {U'ゥ', U'ウ'}, {U'ェ', U'エ'}, {U'ォ', U'オ'}, {U'ッ', U'ツ'}, {U'ャ', U'ヤ'}, {U'ュ', U'ユ'},
        {U'ョ', U'ヨ'}, {U'ヮ', U'ワ'}};
    return table;
}

const std::unordered_map<char32_t, char32_t>& smallOfFull() {
    static const std::unordered_map<char32_t, char32_t> table = [] {
        std::unordered_map<char32_t, char32_t> out;
        for (const auto& [small, full] : fullOfSmall()) out.emplace(full, small);
        return out;
    }();
    return table;
}

struct Span {
    int first = -1; // inclusive
    int last = -1;  // inclusive
    bool empty() const { return first < 0; }
    int length() const { return last - first + 1; }
};

// The line's rows and columns of ink, crumbs left out.
struct Profile {
    std::vector<int> columns;
    Span rows;
};

Span spanOf(const std::vector<int>& counts, int least) {
    Span span;
    for (int i = 0; i < static_cast<int>(counts.size()); ++i) {
        if (counts[static_cast<std::size_t>(i)] < least) continue;
        if (span.first < 0) span.first = i;
        span.last = i;
    }
    return span;
}

Profile profileOf(const Ink::Map& ink) {
    Profile p;
    std::vector<int> rows(static_cast<std::size_t>(ink.height), 0);
    p.columns.assign(static_cast<std::size_t>(ink.width), 0);
    for (int y = 0; y < ink.height; ++y) {
        const std::uint8_t* row = ink.row(y);
        for (int x = 0; x < ink.width; ++x) {
            rows[static_cast<std::size_t>(y)] += row[x];
            p.columns[static_cast<std::size_t>(x)] += row[x];
        }
    }
    const int longest = rows.empty() ? 0 : *std::max_element(rows.begin(), rows.end());
    p.rows = spanOf(rows, std::max(1, static_cast<int>(kCrumb * static_cast<float>(longest))));
    return p;
}

// The columns of the character at one end: from the outermost ink column inwards, across gaps
// narrower than a character's own, no wider than a character.
Span endCharacter(const std::vector<int>& columns, int height, bool fromStart) {
    const int n = static_cast<int>(columns.size());
    const int gap = std::max(1, static_cast<int>(kInnerGap * static_cast<float>(height)));
    const int widest = static_cast<int>(kMaxWidth * static_cast<float>(height));
    const auto at = [&](int i) { return columns[static_cast<std::size_t>(fromStart ? i : n - 1 - i)]; };
    int first = 0;
    while (first < n && at(first) == 0) ++first;
    if (first == n) return {};
    int last = first;
    for (int i = first + 1; i < n && i - first < widest; ++i) {
        if (at(i) == 0) continue;
        if (i - last - 1 > gap) break;
        last = i;
    }
    return fromStart ? Span{first, last} : Span{n - 1 - last, n - 1 - first};
}

// The rows holding ink in columns `columns` of the map.
Span inkRows(const Ink::Map& ink, const Span& columns) {
    std::vector<int> rows(static_cast<std::size_t>(ink.height), 0);
    for (int y = 0; y < ink.height; ++y) {
        const std::uint8_t* row = ink.row(y);
        for (int x = columns.first; x <= columns.last; ++x) rows[static_cast<std::size_t>(y)] += row[x];
    }
    return spanOf(rows, 1);
}

// The ink of the character in `columns` against the line's rows.
std::optional<Measure> measureOf(const Ink::Map& ink, const Profile& p, const Span& columns) {
    if (columns.empty()) return std::nullopt;
    const Span own = inkRows(ink, columns);
    if (own.empty()) return std::nullopt;
    const float h = static_cast<float>(p.rows.length());
    return Measure{static_cast<float>(own.first - p.rows.first) / h, static_cast<float>(own.length()) / h,
                   static_cast<float>(columns.length()) / h};
}

// The character's ink at one end of the line; none where the line holds no ink.
std::optional<Measure> measureAt(const Ink::Map& ink, bool fromStart) {
    if (ink.width == 0 || ink.height == 0) return std::nullopt;
    const Profile p = profileOf(ink);
    if (p.rows.empty()) return std::nullopt;
    const std::optional<Measure> m = measureOf(ink, p, endCharacter(p.columns, p.rows.length(), fromStart));
    if (m) {
        BT_DEBUG("Line end ({}): top {:.2f}, height {:.2f}, width {:.2f} of the line's {} px\n",
                 fromStart ? "first" : "last", m->top, m->tall, m->wide, p.rows.length());
    }
    return m;
}

bool within(const Measure& m, const SmallLimits& limits) {
    return m.top >= limits.top && m.tall <= limits.tall && m.wide <= limits.wide;
}

Size sizeOf(const std::optional<Measure>& m, char32_t read) {
    if (!m) return Size::Unclear;
    if (within(*m, lowPair(read) ? kSmallOfLow : kSmallOfFilling)) return Size::Small;
    if (m->top <= kFullTop && m->tall >= kFullHeight) return Size::Full;
    return Size::Unclear;
}

Size sizeAt(const Ink::Map& ink, bool fromStart, char32_t read) { return sizeOf(measureAt(ink, fromStart), read); }

// The twin of `c` that `size` calls for, or c.
char32_t twinFor(char32_t c, Size size) {
    if (size == Size::Small) {
        const auto it = smallOfFull().find(c);
        return it != smallOfFull().end() ? it->second : c;
    }
    if (size == Size::Full) {
        const auto it = fullOfSmall().find(c);
        return it != fullOfSmall().end() ? it->second : c;
    }
    return c;
}

bool kanaPair(char32_t c) { return fullOfSmall().count(c) != 0 || smallOfFull().count(c) != 0; }

// The columns of the character at one end of columns [begin, end).
Span characterWithin(const std::vector<int>& columns, int height, int begin, int end, bool fromStart) {
    if (begin >= end) return {};
    const std::vector<int> part(columns.begin() + begin, columns.begin() + end);
    const Span found = endCharacter(part, height, fromStart);
    return found.empty() ? found : Span{found.first + begin, found.last + begin};
}

// The line's end kana with the inkiest of the few characters next to it put beyond it (before the
// first, after the last) and the line up to a few characters in: the picture the recogniser reads
// to weigh the kana against a full-size neighbour. Empty where the line's characters are not found.
cv::Mat withNeighbourBeyond(const cv::Mat& line, const Ink::Map& ink, bool atStart) {
    const Profile p = profileOf(ink);
    if (p.rows.empty()) return {};
    const int height = p.rows.length();
    const int n = static_cast<int>(p.columns.size());
    const Span kana = endCharacter(p.columns, height, atStart);
    if (kana.empty()) return {};
    // The neighbour with the most ink: a kanji where there is one, the plainest full-size reference.
    Span reference;
    int most = 0;
    int begin = atStart ? kana.last + 1 : 0, end = atStart ? n : kana.first;
    for (int k = 0; k < kNeighbours; ++k) {
        const Span next = characterWithin(p.columns, height, begin, end, atStart);
        if (next.empty()) break;
        int inkInside = 0;
        for (int x = next.first; x <= next.last; ++x) inkInside += p.columns[static_cast<std::size_t>(x)];
        if (inkInside > most) reference = next, most = inkInside;
        (atStart ? begin : end) = atStart ? next.last + 1 : next.first;
    }
    if (reference.empty()) return {};
    const int room = std::max(1, static_cast<int>(kInnerGap * static_cast<float>(height)));
    const cv::Mat neighbour =
        line.colRange(std::max(0, reference.first - room), std::min(line.cols, reference.last + 1 + room));
    const int reach = static_cast<int>(kReadAhead * static_cast<float>(height));
    cv::Mat out;
    if (atStart) cv::hconcat(neighbour, line.colRange(0, std::min(line.cols, kana.last + 1 + reach)), out);
    else cv::hconcat(line.colRange(std::max(0, kana.first - reach), line.cols), neighbour, out);
    return out;
}

// Whether the recogniser, reading the end kana `read` beside a full-size neighbour of its line
// (at the start it has nothing there to measure the kana against), weighs its small twin over the
// full-size one.
bool smallBesideNeighbour(const cv::Mat& line, const Ink::Map& ink, bool atStart, char32_t read, const Reader& reader) {
    const cv::Mat picture = withNeighbourBeyond(line, ink, atStart);
    if (picture.empty()) return false;
    RecText again = reader(picture);
    std::u32string text = UnicodeConvert::detail::utf8ToUtf32(again.text);
    if (again.choices.size() != text.size()) return false;
    // A space read between the neighbour and the kana is no character of the line.
    for (std::size_t i = text.size(); i-- > 0;) {
        if (text[i] != U' ' && text[i] != U'\u3000') continue;
        text.erase(i, 1);
        again.choices.erase(again.choices.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (text.size() < 2) return false;
    // The neighbour is read beyond the kana: the kana is second (or second to last).
    const std::size_t at = atStart ? 1 : text.size() - 2;
    const char32_t small = twinFor(read, Size::Small), full = twinFor(read, Size::Full);
    if (text[at] != small && text[at] != full) return false;
    const float smallWeight = probabilityOf(again.choices[at], small);
    const float fullWeight = probabilityOf(again.choices[at], full);
    BT_DEBUG("Line {}: {} read beside a neighbour as \"{}\" (small {:.3f}, full {:.3f})\n", atStart ? "start" : "end",
             UnicodeConvert::detail::utf32ToUtf8(std::u32string(1, read)), again.text, smallWeight, fullWeight);
    return smallWeight > fullWeight;
}

// Whether the kana measured `m` at one end may be small and the recogniser, reading it beside a
// neighbour, says it is.
bool smallByRecogniser(const std::optional<Measure>& m, const cv::Mat& line, const Ink::Map& ink, bool atStart,
                       char32_t read, const Reader& reader) {
    const float widest = (lowPair(read) ? kSmallOfLow : kSmallOfFilling).wide;
    return reader && m && m->wide <= widest && m->top >= kLeastSmallTop &&
           smallBesideNeighbour(line, ink, atStart, read, reader);
}

} // namespace

Size firstSize(const Ink::Map& ink, char32_t read) { return sizeAt(ink, true, read); }
Size lastSize(const Ink::Map& ink, char32_t read) { return sizeAt(ink, false, read); }

Size sizeWithin(const Ink::Map& ink, int begin, int end, char32_t read) {
    begin = std::max(0, begin);
    end = std::min(ink.width, end);
    if (begin >= end || ink.height == 0) return Size::Unclear;
    const Profile p = profileOf(ink);
    if (p.rows.empty()) return Size::Unclear;
    // The cell's ink columns: its edges lie in the gaps beside the character.
    Span columns;
    for (int x = begin; x < end; ++x) {
        if (p.columns[static_cast<std::size_t>(x)] == 0) continue;
        if (columns.first < 0) columns.first = x;
        columns.last = x;
    }
    const std::optional<Measure> m = measureOf(ink, p, columns);
    if (m) {
        BT_DEBUG("Kana in columns {}-{}: top {:.2f}, height {:.2f}, width {:.2f} of the line's {} px\n", begin, end,
                 m->top, m->tall, m->wide, p.rows.length());
    }
    // Ink wider than a character: the cell took in some of a neighbour, whose height says nothing.
    if (!m || m->wide > kMaxWidth) return Size::Unclear;
    if (m->top <= kFullTop && m->tall >= kFullHeight) return Size::Full;
    if (p.rows.length() < kLeastMeasuredRows) return Size::Unclear;
    // The ends' limits for the pairs whose full-size kana fills the em do not hold here: the line
    // around may stand higher than the ends' (a hand-lettered い after 新し measured as small).
    const bool low = lowPair(read);
    if (low && within(*m, kSmallOfLow)) return Size::Small;
    const bool narrow = m->wide <= (low ? kSmallOfLow : kSmallOfFilling).wide;
    return narrow && m->top - kWidthWeight * m->wide >= (low ? kLowLowness : kFillingLowness) ? Size::Small
                                                                                                : Size::Unclear;
}

char32_t twinOf(char32_t c) {
    if (const auto it = fullOfSmall().find(c); it != fullOfSmall().end()) return it->second;
    if (const auto it = smallOfFull().find(c); it != smallOfFull().end()) return it->second;
    return 0;
}

bool isSmall(char32_t c) { return fullOfSmall().count(c) != 0; }

bool lowPair(char32_t c) { return std::u32string_view(U"エェつっツッユュヨョ").find(c) != std::u32string_view::npos; }

namespace {

// The size of the character at `at` against the line's other kana, where the cells allow.
Size sizeAgainstKana(const std::u32string& text, const Ink::Map& ink, const KanaBand::Cells& cells, std::size_t at) {
    if (cells.size() != text.size()) return Size::Unclear;
    const std::optional<KanaBand::Band> band = KanaBand::bandOf(text, ink, cells, at);
    const std::optional<float> lowness = band ? KanaBand::lownessIn(ink, cells[at].first, cells[at].second, *band) : std::nullopt;
    if (lowness) BT_DEBUG("Line end kana {}: lowness {:.3f} against the line's kana\n", at, *lowness);
    return lowness ? KanaBand::sizeOf(*lowness, text[at]) : Size::Unclear;
}

} // namespace

std::string settled(const std::string& utf8, const LineChoices& choices, const cv::Mat& line, const Reader& read,
                    const std::vector<std::pair<int, int>>& cells) {
    std::u32string text = UnicodeConvert::detail::utf8ToUtf32(utf8);
    // The small tsu starts words in speech, so the rule on words leaves it as read at a line's start.
    const auto tsu = [](char32_t c) { return std::u32string_view(U"つっツッ").find(c) != std::u32string_view::npos; };
    const bool start = !text.empty() && kanaPair(text.front()) && !tsu(text.front());
    const bool end = !text.empty() && kanaPair(text.back());
    // One character is no word to wrap, and its line gives no height to measure against.
    if (text.size() < 2 || (!start && !end)) return utf8;
    const Ink::Map ink = Ink::mapOf(line);
    if (start) {
        // A line may start in the middle of a wrapped word. Where the picture alone is clear (the
        // low pairs ェ, ュ, ョ), it decides. Otherwise the recogniser decides, reading the kana
        // again after a full-size neighbour from the line: at a line's start it has nothing to
        // measure the kana against and reads ァ as ア, but beside a neighbour it tells them apart.
        // A kana the picture shows full-size, or too wide for a small one, stays as the rule on
        // words made it.
        char32_t& c = text.front();
        const std::optional<Measure> m = measureAt(ink, true);
        const Size seen = sizeOf(m, c);
        if (lowPair(c) && seen == Size::Small) c = twinFor(c, Size::Small);
        else if (seen == Size::Full || sizeAgainstKana(text, ink, cells, 0) == Size::Full) c = twinFor(c, Size::Full);
        else if (smallByRecogniser(m, line, ink, true, c, read)) c = twinFor(c, Size::Small);
    }
    if (end) {
        // The end of a line: small where the recogniser weighed the small twin as well (a
        // line-final full-size kana is far more common). Where the picture is not clear (faces
        // whose small kana are large), the recogniser reads the kana again before a neighbour.
        char32_t& c = text.back();
        const std::optional<Measure> m = measureAt(ink, false);
        const Size size = sizeOf(m, c);
        const bool weighed = choices.empty() || probabilityOf(choices.back(), twinFor(c, Size::Small)) > 0.0f;
        if (size == Size::Full || (weighed && size == Size::Small)) c = twinFor(c, size);
        else if (weighed && size == Size::Unclear && smallByRecogniser(m, line, ink, false, c, read)) {
            c = twinFor(c, Size::Small);
        }
    }
    return UnicodeConvert::detail::utf32ToUtf8(text);
}

} // namespace Velto::OCR::LineEndKana
