#pragma once
// The conventions of the regions the interface languages map to, written as the Windows
// national-language data has them, and the formatting rules over them. Kept apart from
// the public locale API so that the rules can be tested on made-up conventions too.
#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace Velto::Platform::LocaleConventions {

struct Conventions {
    std::string_view name;            // locale name, such as "en-US"
    std::string_view decimal;         // decimal separator
    std::string_view thousand;        // thousands separator
    std::string_view grouping;        // grouping text, such as "3;0"
    std::string_view negativeOrder;   // 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -"
    std::string_view shortDate;       // short date picture
    std::string_view monthDay;        // month-and-day picture; empty when the locale has none
    std::string_view timeFormat;      // time picture with seconds
    std::string_view am, pm;
    std::array<std::string_view, 12> months;
    std::array<std::string_view, 12> genitiveMonths;   // used where a day stands in the picture
};

// The locale name an interface language code maps to ("pseudo" and "en" give "en-US";
// any other code is taken as a locale name itself).
std::string localeFor(std::string_view code);
// The conventions of a locale name (case-insensitive), or null when there are none.
const Conventions* find(std::string_view localeName);

// The grouping number of a grouping text: "3;0" gives 3, "3;2;0" gives 32; 0 and "" give 3.
int groupingNumber(std::string_view grouping);
// A digit string written with the given format; empty when the digits are not a number.
std::optional<std::string> formatDigits(std::string_view digits, int decimals, int grouping,
                                        std::string_view decimalSep, std::string_view thousandSep,
                                        int negativeOrder);
// A date or time picture ("M/d/yyyy", "h:mm:ss tt", 'quoted' literals) filled from `fields`.
std::string formatPicture(std::string_view picture, const Conventions& conventions, const std::tm& fields);
// The picture without its seconds and the separator in front of them.
std::string withoutSeconds(std::string_view picture);

// The three formatters over given conventions (null: the locale is unknown).
std::string formatNumberWith(const Conventions* conventions, std::string_view digits, int decimals);
std::string shortDateWith(const Conventions* conventions, const std::tm& fields);
std::string shortTimeWith(const Conventions* conventions, const std::tm& fields);

} // namespace Velto::Platform::LocaleConventions
