/*
 * Spreads a kana reading over the kanji of a word and returns segments of text, each with its ruby
 * or none. distributeFurigana cuts the text into kanji and other runs and lets match share out the
 * reading by backtracking. The display variant carries a dictionary form's reading over to an
 * inflected surface, and distributeFuriganaOfWord turns to the text's own reading where that
 * leaves kanji bare. splitOverKanji works on finished segments and divides them kanji by kanji.
 * Positions count UTF-32 code points, not bytes, and comparisons ignore the difference between
 * katakana and hiragana.
 */
#include "velto_core/nihongo/furigana.h"

#include <algorithm>

#include "velto_core/text/kana_proc.h"
#include "velto_core/text/unicode_convert.h"

namespace Nihongo {
namespace {

using UnicodeConvert::detail::utf32ToUtf8;
using UnicodeConvert::detail::utf8ToUtf32;

// Katakana from ァ to ヶ lie 0x60 above their hiragana, so カ becomes か; anything else, the long mark
// ー included, passes unchanged. One code point stays one, so positions hold before and after
// folding.
char32_t fold(char32_t c) { return (c >= 0x30A1 && c <= 0x30F6) ? c - 0x60 : c; }

// Characters that take a reading from the kanji run they stand in (々, ヶ as in 一ヶ月).
bool needsReading(char32_t c) { return KanaProc::isJKanji(c) || c == U'ヶ' || c == U'ヵ' || c == U'〆'; }

// A stretch of text that either needs a reading throughout or not at all. Runs are not empty and
// neighbours differ in kind, so kana beside a kanji run marks where its reading must end.
struct Run {
    std::u32string text;
    bool kanji;
};

std::vector<Run> runsOf(const std::u32string& text) {
    std::vector<Run> runs;
    for (char32_t c : text) {
        const bool k = needsReading(c);
        if (runs.empty() || runs.back().kanji != k) runs.push_back(Run{{}, k});
        runs.back().text.push_back(c);
    }
    return runs;
}

// Shortest-first backtracking: kanji run i takes reading[pos, pos + n).
bool match(const std::vector<Run>& runs, std::size_t i, const std::u32string& reading, std::size_t pos,
           std::vector<std::u32string>& taken) {
    // The reading must be used up exactly; kana left over sends the caller back to try a longer
    // piece.
    if (i == runs.size()) return pos == reading.size();
    const Run& run = runs[i];
    if (!run.kanji) {
        if (pos + run.text.size() > reading.size()) return false;
        for (std::size_t k = 0; k < run.text.size(); ++k)
            if (fold(run.text[k]) != fold(reading[pos + k])) return false;
        taken[i] = run.text;
        return match(runs, i + 1, reading, pos + run.text.size(), taken);
    }
    // A kanji run takes at least one kana. For 母の花 with ははのはな, は fails because の does not follow,
    // はは fits, and 花 then grows from は to はな.
    for (std::size_t n = 1; pos + n <= reading.size(); ++n) {
        taken[i] = reading.substr(pos, n);
        if (match(runs, i + 1, reading, pos + n, taken)) return true;
    }
    return false;
}

// The reading of 来 by the kana after it: 来ます gives き, 来れば gives く, 来ない gives こ.
std::string kuruReading(char32_t next) {
    switch (next) {
    case U'ま': case U'た': case U'て': case U'ち': case U'そ': return "き";
    case U'る': case U'れ': return "く";
    default: return "こ";
    }
}

bool allKana(const std::u32string& text) {
    for (char32_t c : text)
        if (!KanaProc::isJKana(c)) return false;
    return true;
}

// The same kana with its first mora voiced (か -> が, は -> ば or ぱ); empty when it has no voiced form.
std::vector<std::u32string> voicedStarts(const std::u32string& r) {
    std::vector<std::u32string> out;
    if (r.empty()) return out;
    const char32_t c = r.front();
    auto with = [&](char32_t first) {
        std::u32string v = r;
        v.front() = first;
        out.push_back(std::move(v));
    };
    // か..ぢ and つ..ど alternate plain, voiced; は..ぽ go plain, voiced, half-voiced.
    if ((c >= U'か' && c <= U'ぢ' && (c - U'か') % 2 == 0) || (c >= U'つ' && c <= U'ど' && (c - U'つ') % 2 == 0)) with(c + 1);
    // Each plain kana here is followed by its two voiced forms, so ひ at offset 3 gives び and ぴ,
    // while び at offset 4 gives nothing.
    if (c >= U'は' && c <= U'ほ' && (c - U'は') % 3 == 0) {
        with(c + 1);
        with(c + 2);
    }
    return out;
}

// The i-row kana of a u-row one (く -> き), 0 when there is none.
char32_t iRowOf(char32_t c) {
    // The strings pair up by position, く with き at index 1, so a kana added to one needs its
    // partner at the same place in the other.
    static const std::u32string kU = U"うくぐすずつぬふぶむる", kI = U"いきぎしじちにひびみり";
    const std::size_t at = kU.find(c);
    return at == std::u32string::npos ? 0 : kI[at];
}

// The hiragana forms a kanji may take inside a word.
std::vector<std::u32string> kanjiForms(const std::vector<std::string>& listed) {
    std::vector<std::u32string> base;
    for (const std::string& text : listed) {
        std::u32string r;
        for (char32_t c : utf8ToUtf32(text)) {
            if (c == U'-') continue;
            r.push_back(fold(c));
        }
        const std::size_t dot = r.find(U'.');
        if (dot == std::u32string::npos) {
            base.push_back(r);
            continue;
        }
        // The dot separates the kanji's own part from its kana ending. た.べる yields た, たべる and たべり,
        // the last with its final kana moved to the i-row.
        const std::u32string stem = r.substr(0, dot), okurigana = r.substr(dot + 1);
        base.push_back(stem);
        if (!okurigana.empty()) {
            base.push_back(stem + okurigana);
            if (const char32_t i = iRowOf(okurigana.back())) base.push_back(stem + okurigana.substr(0, okurigana.size() - 1) + i);
        }
    }
    std::vector<std::u32string> forms;
    for (const std::u32string& r : base) {
        // An empty form would let splitRun give a kanji no kana at all, and back() below needs a
        // last kana.
        if (r.empty()) continue;
        forms.push_back(r);
        for (std::u32string& v : voicedStarts(r)) forms.push_back(std::move(v));
    }
    // The count is taken first because the loop appends to the same vector. がく adds がっ, which 学
    // needs in がっこう; a form of one kana is passed over, since only っ would remain.
    const std::size_t plain = forms.size();
    for (std::size_t k = 0; k < plain; ++k) {
        const char32_t last = forms[k].back();
        if (forms[k].size() > 1 && (last == U'つ' || last == U'ち' || last == U'く' || last == U'き')) {
            std::u32string doubled = forms[k];
            doubled.back() = U'っ';
            forms.push_back(std::move(doubled));
        }
    }
    return forms;
}

// Tries the forms of kanji k in list order and backs up when the rest does not fit, so the first
// complete split wins. pos advances only over matched forms and thus stays within reading, as
// compare requires. A kanji without forms makes the split fail.
bool splitRun(const std::vector<std::vector<std::u32string>>& forms, std::size_t k, const std::u32string& reading,
              std::size_t pos, std::vector<std::u32string>& taken) {
    if (k == forms.size()) return pos == reading.size();
    for (const std::u32string& f : forms[k]) {
        if (reading.compare(pos, f.size(), f) != 0) continue;
        taken[k] = f;
        if (splitRun(forms, k + 1, reading, pos + f.size(), taken)) return true;
    }
    return false;
}

// The reading of a dictionary form whose reading lacks its kana ending: the entry of a
// する verb is its noun (散歩する read さんぽ gives さんぽする).
std::string readingOfForm(const std::u32string& form, std::string_view reading) {
    std::size_t kana = form.size();
    while (kana > 0 && !needsReading(form[kana - 1])) --kana;
    const std::u32string ending = form.substr(kana);
    const std::u32string r = utf8ToUtf32(reading);
    // Nothing can be added when the form has no kana ending, no kanji before it, or no reading.
    if (ending.empty() || kana == 0 || r.empty()) return std::string(reading);
    // A reading that already has the ending is kept, as たべる for 食べる. The size test comes first so
    // that the iterator cannot start before the reading.
    if (r.size() >= ending.size() && std::equal(ending.begin(), ending.end(), r.end() - static_cast<long>(ending.size()),
                                                [](char32_t a, char32_t b) { return fold(a) == fold(b); }))
        return std::string(reading);
    return std::string(reading) + utf32ToUtf8(ending);
}

// A segment with ruby counts as read; one without passes only if no character in it needs a
// reading.
bool everyKanjiRead(const std::vector<FuriganaSegment>& segments) {
    for (const FuriganaSegment& seg : segments)
        if (seg.ruby.empty())
            for (char32_t c : utf8ToUtf32(seg.base))
                if (needsReading(c)) return false;
    return true;
}

} // namespace

// Cuts a segment of several kanji into one per kanji, using the readings that readingsOf lists: 学校
// with がっこう becomes 学 with がっ and 校 with こう. A segment stays whole when it is a single character,
// has no ruby, holds anything but kanji, or fits no combination of forms.
std::vector<FuriganaSegment> splitOverKanji(std::vector<FuriganaSegment> segments, const KanjiReadings& readingsOf) {
    if (!readingsOf) return segments;
    std::vector<FuriganaSegment> out;
    for (FuriganaSegment& seg : segments) {
        const std::u32string base = utf8ToUtf32(seg.base);
        std::u32string reading;
        for (char32_t c : utf8ToUtf32(seg.ruby)) reading.push_back(fold(c));
        const bool run = base.size() > 1 && !reading.empty() && std::all_of(base.begin(), base.end(), KanaProc::isJKanji);
        std::vector<std::vector<std::u32string>> forms;
        if (run)
            for (char32_t c : base) forms.push_back(kanjiForms(readingsOf(c)));
        std::vector<std::u32string> taken(base.size());
        if (!run || !splitRun(forms, 0, reading, 0, taken)) {
            out.push_back(std::move(seg));
            continue;
        }
        // The split is in hiragana; the ruby keeps the script it came in.
        const std::u32string ruby = utf8ToUtf32(seg.ruby);
        // Folding kept the number of code points, so lengths found in hiragana cut the original
        // ruby at the same places: ガッコウ becomes ガッ and コウ.
        std::size_t at = 0;
        for (std::size_t k = 0; k < base.size(); ++k) {
            out.push_back(FuriganaSegment{utf32ToUtf8(base.substr(k, 1)), utf32ToUtf8(ruby.substr(at, taken[k].size()))});
            at += taken[k].size();
        }
    }
    return out;
}

// Gives each kanji run its part of the reading and leaves the other runs bare: 食べる with たべる
// becomes 食 with た, then べる.
std::vector<FuriganaSegment> distributeFurigana(std::string_view text, std::string_view reading) {
    if (text.empty()) return {};
    const std::u32string t = utf8ToUtf32(text);
    const std::u32string r = utf8ToUtf32(reading);
    const std::vector<Run> runs = runsOf(t);
    const bool hasKanji = std::any_of(runs.begin(), runs.end(), [](const Run& run) { return run.kanji; });
    if (r.empty() || !hasKanji) return {FuriganaSegment{std::string(text), {}}};
    std::vector<std::u32string> taken(runs.size());
    // A reading that does not fit the runs stands undivided over the whole text, in one segment.
    if (!match(runs, 0, r, 0, taken)) return {FuriganaSegment{std::string(text), std::string(reading)}};
    std::vector<FuriganaSegment> out;
    for (std::size_t i = 0; i < runs.size(); ++i)
        out.push_back(FuriganaSegment{utf32ToUtf8(runs[i].text), runs[i].kanji ? utf32ToUtf8(taken[i]) : std::string()});
    return out;
}

// For 食べた from 食べる with たべる, the shared start is 食べ: 食 with た is copied, べる reaches past that
// start and ends the loop, and べた follows without ruby.
std::vector<FuriganaSegment> distributeFuriganaForDisplay(std::string_view surface, std::string_view dictionaryForm,
                                                          std::string_view reading) {
    if (surface.empty()) return {};
    if (dictionaryForm.empty() || surface == dictionaryForm) return distributeFurigana(surface, reading);
    const std::u32string s = utf8ToUtf32(surface);
    const std::u32string d = utf8ToUtf32(dictionaryForm);
    if (allKana(s)) return {FuriganaSegment{std::string(surface), {}}};
    std::size_t shared = 0;
    while (shared < s.size() && shared < d.size() && s[shared] == d[shared]) ++shared;
    // Without a common start the dictionary reading has no place here, so the surface comes back
    // bare.
    if (shared == 0) return distributeFurigana(surface, {});

    std::vector<FuriganaSegment> out;
    std::size_t at = 0;   // code points of the surface placed so far
    for (const FuriganaSegment& seg : distributeFurigana(dictionaryForm, readingOfForm(d, reading))) {
        const std::size_t length = UnicodeConvert::detail::codePointCount(seg.base);
        if (at + length <= shared) {
            FuriganaSegment copy = seg;
            // 来る reads こ or き in its other forms; the dictionary reading gives く.
            if (seg.base == "来" && seg.ruby == "く" && at + 1 < s.size()) copy.ruby = kuruReading(s[at + 1]);
            out.push_back(std::move(copy));
            at += length;
            continue;
        }
        break;
    }
    if (at < s.size()) {
        // The rest begins after the last copied piece, not at shared, so the characters of a piece
        // that was not copied still appear. Kanji in it get no ruby at this stage.
        const std::u32string rest = s.substr(at);
        if (allKana(rest)) out.push_back(FuriganaSegment{utf32ToUtf8(rest), {}});
        else for (FuriganaSegment& seg : distributeFurigana(utf32ToUtf8(rest), {})) out.push_back(std::move(seg));
    }
    return out;
}

// Prefers the dictionary's reading and uses textReading only when a kanji would stay bare and the
// surface can be split by it. A disagreement in the leading pieces that have ruby keeps the
// dictionary's result.
std::vector<FuriganaSegment> distributeFuriganaOfWord(std::string_view surface, std::string_view dictionaryForm,
                                                      std::string_view reading, std::string_view textReading) {
    std::vector<FuriganaSegment> shown = distributeFuriganaForDisplay(surface, dictionaryForm, reading);
    if (textReading.empty() || everyKanjiRead(shown)) return shown;
    std::vector<FuriganaSegment> heard = distributeFurigana(surface, textReading);
    // A failed match returns one segment with the whole reading, which everyKanjiRead accepts, so
    // the size test is what turns it away.
    if (!everyKanjiRead(heard) || heard.size() < 2) return shown;
    // The text's reading must agree with the dictionary's where both read a piece.
    for (std::size_t k = 0; k < shown.size() && k < heard.size() && !shown[k].ruby.empty(); ++k)
        if (shown[k].base != heard[k].base || KanaProc::toHiragana(shown[k].ruby) != KanaProc::toHiragana(heard[k].ruby))
            return shown;
    return heard;
}

} // namespace Nihongo
