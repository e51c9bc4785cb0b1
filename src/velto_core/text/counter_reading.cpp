/*
 * Reads a number together with its counter in hiragana. parseNumber() turns the written number
 * into a value, find() picks the counter's rule, and readWith() joins the two, with spoken()
 * splitting the number so that only its last element meets the counter's sound changes. The rules
 * are parsed from the table once, on first use, and not changed afterwards. An unknown number or
 * counter ends in an empty string.
 */
#include "velto_core/text/counter_reading.h"

#include <map>
#include <set>
#include <vector>

#include "velto_core/text/counter_table.h"
#include "velto_core/text/unicode_convert.h"

namespace CounterReading {
namespace {

// One row of the table with its lists read into maps.
struct Rule {
    std::string reading, geminated, afterN, afterYon;
    std::set<std::uint64_t> geminates;
    std::map<std::uint64_t, std::string> digits, whole, ending, dates;
};

// "4=よ,7=しち" gives {4: よ, 7: しち}; a bare list such as "1,8,10" gives the same keys with empty
// values. Keys must be plain ASCII digits, as nothing here checks them, and a repeated key keeps
// its last value.
std::map<std::uint64_t, std::string> pairsOf(std::string_view list) {
    std::map<std::uint64_t, std::string> out;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        const std::size_t eq = item.find('=');
        std::uint64_t key = 0;
        for (char c : item.substr(0, eq)) key = key * 10 + static_cast<std::uint64_t>(c - '0');
        out[key] = eq == std::string_view::npos ? std::string() : std::string(item.substr(eq + 1));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return out;
}

// std::less<> lets a string_view be looked up without building a string. Since the map stays
// unchanged once built, pointers to its rules remain valid for the life of the program.
const std::map<std::string, Rule, std::less<>>& rules() {
    static const auto kRules = [] {
        std::map<std::string, Rule, std::less<>> out;
        for (const detail::CounterRow& row : detail::counterTable()) {
            Rule r{row.reading, row.geminated, row.afterN, row.afterYon, {}, pairsOf(row.digits), pairsOf(row.whole),
                   pairsOf(row.ending), pairsOf(row.dates)};
            for (const auto& [key, unused] : pairsOf(row.geminates)) r.geminates.insert(key);
            // emplace() keeps the first row if two rows share a writing.
            out.emplace(row.writing, std::move(r));
        }
        return out;
    }();
    return kRules;
}

const char* const kDigits[] = {"", "いち", "に", "さん", "よん", "ご", "ろく", "なな", "はち", "きゅう"};

// A number read in two parts: all but its last element, and that element (いち of
// にじゅういち, じゅう of にじゅう, さんびゃく of さんびゃく), which meets the counter.
struct Spoken {
    std::string head, last;
    std::uint64_t key = 0;   // the last element: its digit (1-9), or 10, 100, 1000, 10000, 100000000
};

// Expects 1 to 9. One is silent (ひゃく, not いちひゃく), and 3, 6 and 8 change the sound of ひゃく itself.
std::string hundreds(std::uint64_t d) {
    if (d == 3) return "さんびゃく";
    if (d == 6) return "ろっぴゃく";
    if (d == 8) return "はっぴゃく";
    return (d == 1 ? std::string() : std::string(kDigits[d])) + "ひゃく";
}

std::string thousands(std::uint64_t d) {
    if (d == 3) return "さんぜん";
    if (d == 8) return "はっせん";
    return (d == 1 ? std::string() : std::string(kDigits[d])) + "せん";
}

// A group below 10,000 as elements in order, each with its key.
void groupElements(std::uint64_t v, std::vector<std::pair<std::string, std::uint64_t>>& out) {
    // A zero digit adds no element: 3050 gives さんぜん with key 1000 and ごじゅう with key 10. For the
    // units the key is the digit itself, which is what the rules for single digits look up.
    if (const std::uint64_t d = v / 1000 % 10) out.emplace_back(thousands(d), 1000);
    if (const std::uint64_t d = v / 100 % 10) out.emplace_back(hundreds(d), 100);
    if (const std::uint64_t d = v / 10 % 10) out.emplace_back((d == 1 ? std::string() : std::string(kDigits[d])) + "じゅう", 10);
    if (const std::uint64_t d = v % 10) out.emplace_back(kDigits[d], d);
}

// 24 becomes head にじゅう, last よん, key 4; 20 has no head, last にじゅう, key 10; 20000 becomes head に,
// last まん, key 10000.
Spoken spoken(std::uint64_t value) {
    std::vector<std::pair<std::string, std::uint64_t>> elements;
    if (value == 0) return Spoken{{}, "ぜろ", 0};
    const std::uint64_t oku = value / 100000000, man = value / 10000 % 10000, rest = value % 10000;
    if (oku) {
        groupElements(oku, elements);
        elements.emplace_back("おく", 100000000);
    }
    // Ten thousand keeps its いち, unlike 10, 100 and 1000, and forms one element with it.
    if (man == 1) {
        elements.emplace_back("いちまん", 10000);
    } else if (man) {
        groupElements(man, elements);
        elements.emplace_back("まん", 10000);
    }
    groupElements(rest, elements);
    Spoken s;
    for (std::size_t i = 0; i + 1 < elements.size(); ++i) s.head += elements[i].first;
    // Zero has returned above, so there is at least one element here.
    s.last = elements.back().first;
    s.key = elements.back().second;
    return s;
}

// The small っ for the final く, ち or う of an element (いち -> いっ, じゅう -> じゅっ).
std::string geminate(std::string last) {
    for (const char* tail : {"く", "ち", "う"}) {
        const std::string t = tail;
        // Works on UTF-8 bytes, cutting the whole final character: ろく becomes ろっ, ひゃく becomes ひゃっ.
        // Text with another ending comes back unchanged.
        if (last.size() >= t.size() && last.compare(last.size() - t.size(), t.size(), t) == 0)
            return last.substr(0, last.size() - t.size()) + "っ";
    }
    return last;
}

// ん is three bytes in UTF-8.
bool endsWithN(const std::string& s) { return s.size() >= 3 && s.compare(s.size() - 3, 3, "ん") == 0; }

// The most specific rule wins: dates, then whole numbers, then an ending after a longer number,
// and only then the sound changes. 34 with 日 matches ending 4 and gives さんじゅうよっか; 6 with 本
// shortens to ろっ and gives ろっぽん.
std::string readWith(const Number& number, const Rule& rule, DayUse use) {
    if (number.question) return "なん" + (rule.afterN.empty() ? rule.reading : rule.afterN);
    // Must come before the whole readings, which also hold 1 for 日: a date gives ついたち, a count
    // いちにち.
    if (use == DayUse::Date)
        if (auto it = rule.dates.find(number.value); it != rule.dates.end()) return it->second;
    if (auto it = rule.whole.find(number.value); it != rule.whole.end()) return it->second;
    const Spoken s = spoken(number.value);
    if (s.key < 10)
        if (auto it = rule.ending.find(s.key); it != rule.ending.end()) return s.head + it->second;
    std::string last = s.last;
    // A replaced digit skips the よん rule below, so 4 with 時 becomes よ and then よじ.
    if (s.key < 10)
        if (auto it = rule.digits.find(s.key); it != rule.digits.end()) last = it->second;
    if (rule.geminates.count(s.key))
        return s.head + geminate(last) + (rule.geminated.empty() ? rule.reading : rule.geminated);
    // よん takes its own form; the other elements ending in ん (さん, せん, まん) the voiced one.
    if (s.key == 4 && last == "よん") return s.head + last + (rule.afterYon.empty() ? rule.reading : rule.afterYon);
    // よん has returned above even when afterYon is empty, so 4 with 本 gives よんほん while 3 gives
    // さんぼん.
    if (endsWithN(last) && !rule.afterN.empty()) return s.head + last + rule.afterN;
    return s.head + last + rule.reading;
}

// A counter made of a table counter and a suffix read the same after any number (三日間
// みっかかん, 九時半 くじはん, 二回目 にかいめ).
struct Suffixed {
    // counter may point into the text given to find(), so it must not outlive that text. A null
    // rule means not found.
    std::string_view counter, suffix;
    const Rule* rule = nullptr;
};

Suffixed find(std::string_view counter) {
    const auto& table = rules();
    // The full writing is tried before a suffix is cut off, so a table row of its own would win.
    // Just one suffix is removed: 日間 becomes 日 plus かん.
    if (auto it = table.find(counter); it != table.end()) return {counter, "", &it->second};
    static const std::pair<std::string_view, std::string_view> kSuffixes[] = {{"間", "かん"}, {"半", "はん"}, {"目", "め"}};
    for (const auto& [written, read] : kSuffixes) {
        // The size test also refuses a suffix standing alone, such as 半 with no counter before it.
        if (counter.size() <= written.size() || counter.substr(counter.size() - written.size()) != written) continue;
        const std::string_view stem = counter.substr(0, counter.size() - written.size());
        if (auto it = table.find(stem); it != table.end()) return {stem, read, &it->second};
    }
    return {};
}

} // namespace

std::optional<Number> parseNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text == "何") return Number{0, true};
    const std::u32string t = UnicodeConvert::detail::utf8ToUtf32(text);
    auto digitOf = [](char32_t c) -> int {
        if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
        if (c >= 0xFF10 && c <= 0xFF19) return static_cast<int>(c - 0xFF10);
        // A character's position in this string is its value, so the order matters.
        static const std::u32string kKanji = U"〇一二三四五六七八九";
        const std::size_t at = kKanji.find(c);
        if (at != std::u32string::npos) return static_cast<int>(at);
        return c == U'零' ? 0 : -1;
    };
    auto unitOf = [](char32_t c) -> std::uint64_t {
        switch (c) {
        case U'十': return 10;
        case U'百': return 100;
        case U'千': return 1000;
        case U'万': return 10000;
        case U'億': return 100000000;
        default: return 0;
        }
    };
    // digits holds the run being read, section the sum below the next 万 or 億, total what those
    // units have closed. 三百二十四 goes 3, section 300, 2, section 320, 4, and ends as 324.
    std::uint64_t total = 0, section = 0, digits = 0;
    bool haveDigits = false;
    for (char32_t c : t) {
        const int d = digitOf(c);
        if (d >= 0) {
            // Tested before the multiplication, which keeps digits at or below 10000000000009, far
            // from overflowing 64 bits here.
            if (digits > 1000000000000ULL) return std::nullopt;
            digits = digits * 10 + static_cast<std::uint64_t>(d);   // 二〇二四 and 2024 read by position
            haveDigits = true;
            continue;
        }
        const std::uint64_t unit = unitOf(c);
        if (!unit) return std::nullopt;
        // A unit without a digit counts once: 十 is 10.
        const std::uint64_t times = haveDigits ? digits : 1;
        if (unit >= 10000) {
            // 万 or 億 multiplies all that was gathered since the last such unit: 二十三万 is (20 + 3) *
            // 10000. The final 1 serves a bare 万, while 十万 already has section 10 and must not
            // gain one.
            total += (section + (haveDigits ? digits : 0) + (section == 0 && !haveDigits ? 1 : 0)) * unit;
            section = 0;
        } else {
            section += times * unit;
        }
        digits = 0;
        haveDigits = false;
    }
    return Number{total + section + digits, false};
}

std::string numberReading(std::uint64_t value) {
    const Spoken s = spoken(value);
    return s.head + s.last;
}

// Also true for a table counter with a suffix, such as 日間, though counterReading() gives nothing
// for it.
bool isCounter(std::string_view counter) { return find(counter).rule != nullptr; }

std::string reading(const Number& number, std::string_view counter, DayUse use) {
    const Suffixed found = find(counter);
    if (!found.rule) return {};
    // Ten things are とお; the native count stops there.
    if (found.counter == "つ" && !number.question && !found.rule->whole.count(number.value)) return {};
    // Without this, 何つ would come out as なんつ.
    if (found.counter == "つ" && number.question) return {};
    // The suffix follows the finished reading, so 三つ目 is みっつ plus め.
    return readWith(number, *found.rule, use) + std::string(found.suffix);
}

std::string reading(std::string_view number, std::string_view counter, DayUse use) {
    const auto parsed = parseNumber(number);
    return parsed ? reading(*parsed, counter, use) : std::string();
}

std::string counterReading(std::string_view counter) {
    // An exact lookup that cuts off no suffix, unlike find().
    const auto& table = rules();
    const auto it = table.find(counter);
    return it == table.end() ? std::string() : it->second.reading;
}

} // namespace CounterReading
