#include "velto_core/text/reading_context.h"

#include "velto_core/text/counter_reading.h"
#include "velto_core/text/kana_proc.h"
#include "velto_core/text/split_work.h"
#include "velto_core/text/unicode_convert.h"

namespace ReadingContext {
namespace {

// A word whose neighbours choose its reading. Each condition lists alternatives split by '|':
// a text the morpheme is written as or has as its base form, or '@' and the start of its part
// of speech ("@助詞,連体化"). `before` is the morpheme just before the word; `after` the ones
// just after it, in order, split by ','; `later` any morpheme after it in the same sentence.
// An empty condition always holds.
struct ContextRow {
    const char* writing;
    const char* reading;
    const char* before;
    const char* after;
    const char* later;
    const char* reason;
};

const ContextRow kContextRows[] = {
    {"方", "かた", "この|その|あの|どの", "",
     "どなた|いらっしゃる|おっしゃる|なさる|召し上がる|くださる|下さる|ござる|お越し|ご覧",
     "a demonstrative and an honorific verb or どなた around it: the polite \"person\""},
    {"方", "ほう", "@助詞,連体化", "", "", "after の (駅の方): the side or direction of something"},
    {"方", "ほう", "@名詞,固有名詞,地域", "", "", "after a place name: the direction of it"},
    {"大勢", "おおぜい", "", "の,人|人々|人たち|方|者|客|お客|子供|子供たち|学生|観客|仲間", "",
     "before の and people: \"many people\", not \"the general trend\""},
    {"大勢", "おおぜい", "", "で|@動詞", "", "大勢で, 大勢来た: \"in great numbers\""},
};

// Words the analyser's dictionary (IPADIC) reads otherwise than ordinary text does.
struct PreferenceRow {
    const char* writing;
    const char* reading;
    const char* reason;
};

const PreferenceRow kPreferenceRows[] = {
    {"日本", "にほん", "IPADIC reads ニッポン; にほん is the reading of ordinary text (にっぽん the formal one)"},
    {"日本人", "にほんじん", "IPADIC reads ニッポンジン; にほんじん is the common reading"},
    {"日本一", "にほんいち", "IPADIC reads ニッポンイチ; にほんいち is the common reading"},
    {"日本中", "にほんじゅう", "IPADIC reads ニッポンジュウ; にほんじゅう is the common reading"},
};

std::string surfaceOf(const Sentence& s, const MorphemeBounds::Morpheme& m) {
    if (m.end > s.text.size() || m.begin >= m.end) return {};
    return UnicodeConvert::detail::utf32ToUtf8(s.text.substr(m.begin, m.end - m.begin));
}

bool matchesOne(const Sentence& s, const MorphemeBounds::Morpheme& m, std::string_view alternative) {
    if (!alternative.empty() && alternative.front() == '@') {
        std::string pos = m.pos;
        if (!m.subPos.empty()) pos += "," + m.subPos;
        if (!m.detail.empty()) pos += "," + m.detail;
        return pos.compare(0, alternative.size() - 1, alternative.substr(1)) == 0;
    }
    return surfaceOf(s, m) == alternative || m.baseForm == alternative;
}

bool endsSentence(const Sentence& s, const MorphemeBounds::Morpheme& m) {
    const std::string t = surfaceOf(s, m);
    return m.subPos == "句点" || t == "？" || t == "！" || t == "?" || t == "!";
}

bool holds(const Sentence& s, std::size_t first, std::size_t last, const ContextRow& row) {
    const auto& ms = s.morphemes;
    if (*row.before && (first == 0 || !matches(s, ms[first - 1], row.before))) return false;
    std::string_view after = row.after;
    for (std::size_t k = last; !after.empty(); ++k) {
        const std::size_t comma = after.find(',');
        if (k >= ms.size() || !matches(s, ms[k], after.substr(0, comma))) return false;
        after = comma == std::string_view::npos ? std::string_view() : after.substr(comma + 1);
    }
    if (!*row.later) return true;
    for (std::size_t k = last; k < ms.size() && !endsSentence(s, ms[k]); ++k)
        if (matches(s, ms[k], row.later)) return true;
    return false;
}

bool isNumber(const MorphemeBounds::Morpheme& m) { return m.pos == "名詞" && m.subPos == "数"; }

// The most morphemes a number read with its counter has: the longest the counter readings
// know, 九千九百九十九億九千九百九十九万九千九百九十九, is 23 of them; a longer run of
// numerals (a table's digits, a row of 一) is no count of anything.
constexpr std::size_t kMostNumberParts = 32;

// A day of the month follows its month (四月一日, 4月1日, 毎月一日); else a count of days.
CounterReading::DayUse dayUseAt(const Sentence& s, std::size_t first) {
    if (first == 0) return CounterReading::DayUse::Count;
    const std::string before = surfaceOf(s, s.morphemes[first - 1]);
    const bool month = before.size() >= 3 && before.compare(before.size() - 3, 3, "月") == 0 &&
                       before.find("ヶ") == std::string::npos && before.find("か月") == std::string::npos &&
                       before.find("カ月") == std::string::npos;
    return month ? CounterReading::DayUse::Date : CounterReading::DayUse::Count;
}

std::string countedReading(const Sentence& s, std::size_t first, std::size_t last) {
    std::string number;
    for (std::size_t k = first; k + 1 < last; ++k) number += surfaceOf(s, s.morphemes[k]);
    const auto parsed = CounterReading::parseNumber(number);
    if (!parsed) return {};
    const MorphemeBounds::Morpheme& counter = s.morphemes[last - 1];
    const std::string written = surfaceOf(s, counter);
    std::string read = CounterReading::reading(*parsed, written, dayUseAt(s, first));
    if (!read.empty() || CounterReading::isCounter(written) || counter.reading.empty()) return read;
    // A counter the table does not know is read as the analyser reads it, after the number.
    const std::string head = parsed->question ? std::string("なん") : CounterReading::numberReading(parsed->value);
    return head + KanaProc::toHiragana(counter.reading);
}

} // namespace

bool matches(const Sentence& s, const MorphemeBounds::Morpheme& m, std::string_view alternatives) {
    while (true) {
        const std::size_t bar = alternatives.find('|');
        if (matchesOne(s, m, alternatives.substr(0, bar))) return true;
        if (bar == std::string_view::npos) return false;
        alternatives.remove_prefix(bar + 1);
    }
}

std::size_t countedEnd(const Sentence& s, std::size_t first) {
    const auto& ms = s.morphemes;
    std::size_t k = first;
    // Asked at every place of a run of numerals, a scan to the run's end would cost the square
    // of its length.
    while (k < ms.size() && k - first <= kMostNumberParts && isNumber(ms[k])) ++k;
    SplitWork::thisThread().numberScanSteps += k - first + 1;
    if (k - first > kMostNumberParts) return first;
    if (k == first || k >= ms.size() || ms[k].begin != ms[k - 1].end) return first;
    const MorphemeBounds::Morpheme& counter = ms[k];
    const bool isCounter = (counter.subPos == "接尾" && counter.detail == "助数詞") ||
                           (counter.pos == "名詞" && CounterReading::isCounter(surfaceOf(s, counter)));
    if (!isCounter) return first;
    std::string number;
    for (std::size_t j = first; j < k; ++j) number += surfaceOf(s, ms[j]);
    return CounterReading::parseNumber(number) ? k + 1 : first;
}

std::string preferred(const Sentence& s, std::size_t first, std::size_t last, std::string_view writing) {
    if (first >= last || last > s.morphemes.size()) return {};
    if (countedEnd(s, first) == last) return countedReading(s, first, last);
    // A row speaks for the word it names, and for a word ending in it (この方 of この|方): the
    // parts before it are read as the analyser reads them.
    const std::size_t anchor = last - 1;
    for (const ContextRow& row : kContextRows) {
        const std::string_view named = row.writing;
        if (writing.size() < named.size() || writing.substr(writing.size() - named.size()) != named) continue;
        if (writing == named && holds(s, first, last, row)) return row.reading;
        if (anchor == first || surfaceOf(s, s.morphemes[anchor]) != named || !holds(s, anchor, last, row)) continue;
        std::string head;
        for (std::size_t k = first; k < anchor; ++k) {
            if (s.morphemes[k].reading.empty()) return {};
            head += KanaProc::toHiragana(s.morphemes[k].reading);
        }
        return head + row.reading;
    }
    for (const PreferenceRow& row : kPreferenceRows)
        if (writing == row.writing) return row.reading;
    return {};
}

} // namespace ReadingContext
