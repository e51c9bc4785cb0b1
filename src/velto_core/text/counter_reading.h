#pragma once
// How Japanese reads a number with its counter (一人 ひとり, 三本 さんぼん, 四時 よじ, 二十日 はつか):
// the number's own reading, the sound changes where number and counter meet, and the readings
// a number and counter have as a whole. The counters and their rules are the table of
// counter_table.cpp.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace CounterReading {

// A number written in kanji numerals (二十四, 三百, 何 for "how many") or in digits of either
// width (24, ２４). Empty when the text is no such number.
struct Number {
    std::uint64_t value = 0;
    bool question = false;   // 何: "how many", "what"
};
std::optional<Number> parseNumber(std::string_view text);

// The number as read alone (にじゅうよん, さんびゃく); empty for a question or no number.
std::string numberReading(std::uint64_t value);

// Whether `counter` is in the table.
bool isCounter(std::string_view counter);

// What the number names with a counter that reads as dates do (日): a day of the month
// (一日 ついたち) or a count of days (一日 いちにち).
enum class DayUse { Count, Date };

// The reading of `number` followed by `counter` (hiragana), from the table's special readings
// and sound changes; empty when the counter is not in the table.
std::string reading(const Number& number, std::string_view counter, DayUse use = DayUse::Count);
// The same from the written number (一, 二十, ３); empty when either is unknown.
std::string reading(std::string_view number, std::string_view counter, DayUse use = DayUse::Count);

// The counter's own reading in the table (ほん of 本), empty when it is not there.
std::string counterReading(std::string_view counter);

} // namespace CounterReading
