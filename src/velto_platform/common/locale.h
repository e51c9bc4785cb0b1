#pragma once
// User-locale formatting: the preferred interface languages, and numbers, short dates and
// short times written as the region of an interface language writes them (en as en-US,
// ru as ru-RU, uk as uk-UA, pl as pl-PL, de as de-DE, the pseudo language as en-US).
// Nothing here fails towards the caller: an unknown locale gets fixed fallbacks.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace Velto::Platform::Locale {

// The user's preferred interface languages as locale names ("ru-RU"), most preferred first.
std::vector<std::string> uiLanguages();

// digits: an optional "-", decimal digits, optionally "." and more digits. The number is
// rounded or padded to `decimals` places; text that is not such a number comes back unchanged.
std::string formatNumber(std::string_view code, std::string_view digits, int decimals);

// Day and month without the year where the locale has a month-and-day pattern.
std::string shortDate(std::string_view code, std::int64_t time);
// The locale's time without seconds.
std::string shortTime(std::string_view code, std::int64_t time);

std::tm localTime(std::int64_t time);
std::tm utcTime(std::int64_t time);

} // namespace Velto::Platform::Locale
