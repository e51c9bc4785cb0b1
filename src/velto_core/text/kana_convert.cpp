/*
 * Converts romaji to kana, and kana to romaji or Cyrillic. Each direction decodes the text to
 * UTF-32 and walks it once, trying the longer table keys before the shorter ones and copying
 * through what the tables do not know. Sounds that depend on their neighbours (small tsu, ん, long
 * vowels) are handled around the lookup. Kana input is folded to hiragana first, so one table
 * serves both scripts.
 */
#include <cctype>

#include "velto_core/text/kana_proc.h"
#include "velto_core/text/kana_tables.h"
#include "velto_core/text/unicode_convert.h"

namespace KanaProc {
namespace {

using UnicodeConvert::detail::utf32ToUtf8;
using UnicodeConvert::detail::utf8ToUtf32;

constexpr char32_t kLongMark = U'ー';
constexpr char32_t kSmallTsu = U'っ';

// Leaves ー and half-width katakana unchanged.
char32_t foldToHiragana(char32_t c) {
    if (c >= 0x30A1 && c <= 0x30F6) return c - 0x60;
    return c;
}

bool isVowel(char c) { return c == 'a' || c == 'i' || c == 'u' || c == 'e' || c == 'o'; }

// Long vowels written with a macron (ā, ī, ū, ē, ō, and the circumflexed ô/û) on input.
char macronVowel(char32_t c) {
    switch (c) {
    case U'ā': case U'â': case U'Ā': case U'Â': return 'a';
    case U'ī': case U'î': case U'Ī': case U'Î': return 'i';
    case U'ū': case U'û': case U'Ū': case U'Û': return 'u';
    case U'ē': case U'ê': case U'Ē': case U'Ê': return 'e';
    case U'ō': case U'ô': case U'Ō': case U'Ô': return 'o';
    default: return 0;
    }
}

std::u32string vowelKana(char v) {
    switch (v) {
    case 'a': return U"あ";
    case 'i': return U"い";
    case 'u': return U"う";
    case 'e': return U"え";
    default: return U"お";
    }
}

// The vowel a romaji syllable ends on (for the long-vowel mark).
char lastVowel(const std::string& out) {
    // Steps back over consonants, so a long mark after "kon" still finds the o. Bytes of non-ASCII
    // characters match no vowel.
    for (auto it = out.rbegin(); it != out.rend(); ++it)
        if (isVowel(*it)) return *it;
    return 0;
}

} // namespace

std::string fromRomaji(std::string_view text, KanaType type) {
    // A macron vowel is read as its plain vowel followed by a private marker for the length.
    constexpr char32_t kLengthMarker = 0xE000;
    // A long vowel takes two places here: ō becomes o and 0xE06F, the marker base plus the
    // letter's code, so the syllable is looked up as usual and the length follows it.
    std::u32string in;
    for (char32_t c : utf8ToUtf32(text)) {
        if (const char v = macronVowel(c)) {
            in.push_back(static_cast<char32_t>(v));
            in.push_back(kLengthMarker + static_cast<char32_t>(v));
        } else {
            in.push_back(c);
        }
    }
    const auto& table = tables::romajiInput();
    std::u32string out;
    // Takes hiragana and shifts it when katakana is wanted, so the callers need not care about the
    // script.
    auto emit = [&](std::u32string kana) {
        if (type == Katakana)
            for (char32_t& c : kana)
                if (c >= 0x3041 && c <= 0x3096) c += 0x60;
        out += kana;
    };
    // Gives 0 past the end and for non-ASCII characters, so looking ahead to i + 1 or i + 2 needs
    // no bounds check.
    auto lower = [&](std::size_t i) -> char {
        if (i >= in.size() || in[i] >= 0x80) return 0;
        return static_cast<char>(std::tolower(static_cast<int>(in[i])));
    };
    std::size_t i = 0;
    while (i < in.size()) {
        const char c = lower(i);
        // Has to come before the test for 0 below: lower gives 0 for a marker as well, and the
        // marker would be copied into the output.
        if (in[i] > kLengthMarker && in[i] <= kLengthMarker + 'z') {
            const char v = static_cast<char>(in[i] - kLengthMarker);
            // Katakana writes the length as ー, hiragana as a vowel, with う for a long o: tōkyō
            // gives トーキョー or とうきょう.
            if (type == Katakana) out.push_back(kLongMark);
            else emit(v == 'o' ? U"う" : vowelKana(v));
            ++i;
            continue;
        }
        if (c == 0) {
            out.push_back(in[i++]);
            continue;
        }
        if (c == '-') {
            out.push_back(kLongMark);
            ++i;
            continue;
        }
        if (c == 'n') {
            const char next = lower(i + 1);
            // The apostrophe closes the ん and is dropped: kin'en gives きんえん, not きねん.
            if (next == '\'') {
                emit(U"ん");
                i += 2;
                continue;
            }
            if (next == 'n') {
                const char after = lower(i + 2);
                emit(U"ん");
                // Before a vowel or y the second n belongs to the next syllable, so konna uses up
                // one n and gives こんな. Elsewhere both are used up: konn gives こん.
                i += (isVowel(after) || after == 'y') ? 1 : 2;
                continue;
            }
            // Before another consonant or at the end n stands alone as ん; before a vowel or y it
            // goes on to the table, as in na or nya.
            if (!isVowel(next) && next != 'y') {
                emit(U"ん");
                ++i;
                continue;
            }
        }
        // A doubled consonant, or "tch", is a small tsu before the syllable.
        if (std::isalpha(static_cast<unsigned char>(c)) && !isVowel(c) && c != 'n') {
            const char next = lower(i + 1);
            // Only the first letter is used up and the rest is read as an ordinary syllable: kitte
            // gives き, っ, て, and matcha gives ま, っ, ちゃ.
            if (next == c || (c == 't' && next == 'c' && lower(i + 2) == 'h')) {
                emit(std::u32string(1, kSmallTsu));
                ++i;
                continue;
            }
        }
        bool matched = false;
        // The longest key goes first, so that a short one cannot split a longer syllable. A length
        // marker is not ASCII and so never becomes part of a key.
        for (std::size_t len = 4; len >= 1 && !matched; --len) {
            if (i + len > in.size()) continue;
            std::string key;
            bool ascii = true;
            for (std::size_t k = 0; k < len; ++k) {
                const char ch = lower(i + k);
                if (ch == 0) { ascii = false; break; }
                key.push_back(ch);
            }
            if (!ascii) continue;
            const auto it = table.find(key);
            if (it != table.end()) {
                emit(it->second);
                i += len;
                matched = true;
            }
        }
        // Copies the character in its original case and moves on by one, so the loop always ends.
        if (!matched) out.push_back(in[i++]);
    }
    return utf32ToUtf8(out);
}

// A small tsu writes nothing at once: it sets geminate, and the next syllable or unknown character
// settles what is written for it.
std::string toRomaji(std::string_view text, RomanizationType type) {
    const std::u32string in = utf8ToUtf32(text);
    const auto& table = tables::hepburn();
    std::string out;
    bool geminate = false;
    std::size_t i = 0;
    while (i < in.size()) {
        const char32_t c = foldToHiragana(in[i]);
        if (c == kSmallTsu) {
            geminate = true;
            ++i;
            continue;
        }
        if (c == kLongMark) {
            // Repeats the vowel, so ラーメン gives raamen; with no vowel written yet the mark is
            // dropped.
            if (const char v = lastVowel(out)) out.push_back(v);
            ++i;
            continue;
        }
        std::string syllable;
        std::size_t used = 0;
        // The pair is tried before the single kana, otherwise きょ would be read as き and a stray ょ.
        if (i + 1 < in.size()) {
            const std::u32string pair{c, foldToHiragana(in[i + 1])};
            if (const auto it = table.find(pair); it != table.end()) {
                syllable = it->second;
                used = 2;
            }
        }
        if (used == 0) {
            if (const auto it = table.find(std::u32string(1, c)); it != table.end()) {
                syllable = it->second;
                used = 1;
            }
        }
        if (used == 0) {
            if (geminate) out += "t";   // a small tsu before no syllable: a glottal stop
            geminate = false;
            out += utf32ToUtf8(in[i]);
            ++i;
            continue;
        }
        // Has to run before the doubling below, which copies the first letter: っち becomes tti in
        // Kunrei but tchi in Hepburn.
        if (type == Kunrei) {
            static const std::pair<const char*, const char*> kKunrei[] = {
                {"shi", "si"}, {"chi", "ti"}, {"tsu", "tu"}, {"fu", "hu"}, {"ji", "zi"}, {"sha", "sya"},
                {"shu", "syu"}, {"sho", "syo"}, {"cha", "tya"}, {"chu", "tyu"}, {"cho", "tyo"}, {"ja", "zya"},
                {"ju", "zyu"}, {"jo", "zyo"}, {"wo", "o"}};
            for (const auto& [from, to] : kKunrei)
                if (syllable == from) syllable = to;
        }
        if (geminate) {
            if (syllable.rfind("ch", 0) == 0) out += "t";
            else if (!isVowel(syllable[0])) out.push_back(syllable[0]);
            else out += "t";
            geminate = false;
        }
        if (c == U'ん') {
            // n before a vowel or y is written n' so that it reads back as ん.
            syllable = "n";
            // きんえん gives kin'en, while かんな gives kanna, since な starts with neither a vowel nor y.
            if (i + 1 < in.size()) {
                const auto next = table.find(std::u32string(1, foldToHiragana(in[i + 1])));
                if (next != table.end() && (isVowel(next->second[0]) || next->second[0] == 'y')) syllable = "n'";
            }
        }
        out += syllable;
        i += used;
    }
    // A small tsu at the very end has no syllable to double: あっ gives at.
    if (geminate) out += "t";
    return out;
}

std::string toKiriji(std::string_view text) {
    const std::u32string in = utf8ToUtf32(text);
    const auto& table = tables::kiriji();
    std::u32string out;
    bool geminate = false;
    auto isCyrVowel = [](char32_t c) {
        return c == U'а' || c == U'и' || c == U'у' || c == U'э' || c == U'о' || c == U'я' || c == U'ю' ||
               c == U'ё' || c == U'е';
    };
    std::size_t i = 0;
    while (i < in.size()) {
        const char32_t c = foldToHiragana(in[i]);
        if (c == kSmallTsu) {
            geminate = true;
            ++i;
            continue;
        }
        // Vowel length is left unmarked, as in the usual practice of the system: the long-vowel
        // mark, and う lengthening an o (とうきょう -> кёто, じゅうどう -> дзюдо), write nothing.
        if (c == kLongMark && !out.empty() && isCyrVowel(out.back())) {
            ++i;
            continue;
        }
        // こう gives ко. The う is kept after a small tsu, or when a small kana follows, as it then
        // belongs to a syllable such as うぃ.
        if (c == U'う' && !geminate && !out.empty() && (out.back() == U'о' || out.back() == U'ё' || out.back() == U'ю') &&
            !(i + 1 < in.size() && isSmallKana(in[i + 1]))) {
            ++i;
            continue;
        }
        std::u32string syllable;
        std::size_t used = 0;
        if (i + 1 < in.size()) {
            const std::u32string pair{c, foldToHiragana(in[i + 1])};
            if (const auto it = table.find(pair); it != table.end()) {
                syllable = utf8ToUtf32(it->second);
                used = 2;
            }
        }
        if (used == 0) {
            if (const auto it = table.find(std::u32string(1, c)); it != table.end()) {
                syllable = utf8ToUtf32(it->second);
                used = 1;
            }
        }
        if (used == 0) {
            geminate = false;
            out.push_back(in[i++]);
            continue;
        }
        // さい gives сай, but いい keeps its second и, as и is not among these vowels. An い read as
        // part of a pair is left alone.
        if (c == U'い' && used == 1 && !out.empty() && i > 0 && (out.back() == U'а' || out.back() == U'о' ||
                                                                  out.back() == U'у' || out.back() == U'э')) {
            syllable = U"й";   // the second half of a diphthong: ай, ой, уй, эй
        }
        if (c == U'ん') {
            syllable = U"н";
            // The sound after ん decides its letter: かんぱい gives кампай, きんえん gives кинъэн, and at
            // the end of the text it stays н.
            if (i + 1 < in.size()) {
                const char32_t next = foldToHiragana(in[i + 1]);
                const auto it = table.find(std::u32string(1, next));
                if (it != table.end()) {
                    const std::u32string n = utf8ToUtf32(it->second);
                    if (isCyrVowel(n[0])) syllable = U"нъ";            // ん before a vowel or я/ю/ё
                    else if (n[0] == U'м' || n[0] == U'б' || n[0] == U'п') syllable = U"м";
                }
            }
        }
        // がっこう gives гакко. Before a vowel, an unknown character or the end, the small tsu writes
        // nothing, unlike in toRomaji.
        if (geminate && !isCyrVowel(syllable[0])) syllable.insert(syllable.begin(), syllable[0]);
        geminate = false;
        out += syllable;
        i += used;
    }
    return utf32ToUtf8(out);
}

} // namespace KanaProc
