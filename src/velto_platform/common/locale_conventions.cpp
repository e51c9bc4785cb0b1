/*
 * Formats numbers, dates and times from a fixed table of regional conventions, without asking the
 * system. A language code becomes a locale name, the name finds a table row, and the three
 * formatters at the end read that row; they also accept null, for a locale without a row, and then
 * use a plain form. Numbers stay digit strings throughout, so no precision is lost to floating
 * point. Dates and times are written by walking a picture string run by run. The tables are
 * constant, so calls share no changing state.
 */
#include "velto_platform/common/locale_conventions.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace Velto::Platform::LocaleConventions {
namespace {

// This character takes two bytes in UTF-8, which is why separators are handled as strings and not
// as single characters.
constexpr std::string_view kNbsp = "\u00A0";

// Serves as both month lists of the en-US row, because English month names do not change beside a
// day; the German list is shared in the same way.
constexpr std::array<std::string_view, 12> kEnglishMonths = {
    "January", "February", "March", "April", "May", "June",
    "July", "August", "September", "October", "November", "December"};
constexpr std::array<std::string_view, 12> kGermanMonths = {
    "Januar", "Februar", "M\u00E4rz", "April", "Mai", "Juni",
    "Juli", "August", "September", "Oktober", "November", "Dezember"};

// Written as Windows writes these regions; thousands separators of ru, uk and pl are
// non-breaking spaces.
const std::array<Conventions, 5> kTable = {{
    {"en-US", ".", ",", "3;0", "1", "M/d/yyyy", "MMMM d", "h:mm:ss tt", "AM", "PM", kEnglishMonths, kEnglishMonths},
    {"ru-RU", ",", kNbsp, "3;0", "1", "dd.MM.yyyy", "d MMMM", "H:mm:ss", "", "",
     {"\u044F\u043D\u0432\u0430\u0440\u044C", "\u0444\u0435\u0432\u0440\u0430\u043B\u044C", "\u043C\u0430\u0440\u0442",
      "\u0430\u043F\u0440\u0435\u043B\u044C", "\u043C\u0430\u0439", "\u0438\u044E\u043D\u044C", "\u0438\u044E\u043B\u044C",
      "\u0430\u0432\u0433\u0443\u0441\u0442", "\u0441\u0435\u043D\u0442\u044F\u0431\u0440\u044C",
      "\u043E\u043A\u0442\u044F\u0431\u0440\u044C", "\u043D\u043E\u044F\u0431\u0440\u044C", "\u0434\u0435\u043A\u0430\u0431\u0440\u044C"},
     {"\u044F\u043D\u0432\u0430\u0440\u044F", "\u0444\u0435\u0432\u0440\u0430\u043B\u044F", "\u043C\u0430\u0440\u0442\u0430",
      "\u0430\u043F\u0440\u0435\u043B\u044F", "\u043C\u0430\u044F", "\u0438\u044E\u043D\u044F", "\u0438\u044E\u043B\u044F",
      "\u0430\u0432\u0433\u0443\u0441\u0442\u0430", "\u0441\u0435\u043D\u0442\u044F\u0431\u0440\u044F",
      "\u043E\u043A\u0442\u044F\u0431\u0440\u044F", "\u043D\u043E\u044F\u0431\u0440\u044F", "\u0434\u0435\u043A\u0430\u0431\u0440\u044F"}},
    {"uk-UA", ",", kNbsp, "3;0", "1", "dd.MM.yyyy", "d MMMM", "HH:mm:ss", "", "",
     {"\u0441\u0456\u0447\u0435\u043D\u044C", "\u043B\u044E\u0442\u0438\u0439", "\u0431\u0435\u0440\u0435\u0437\u0435\u043D\u044C",
      "\u043A\u0432\u0456\u0442\u0435\u043D\u044C", "\u0442\u0440\u0430\u0432\u0435\u043D\u044C", "\u0447\u0435\u0440\u0432\u0435\u043D\u044C",
      "\u043B\u0438\u043F\u0435\u043D\u044C", "\u0441\u0435\u0440\u043F\u0435\u043D\u044C", "\u0432\u0435\u0440\u0435\u0441\u0435\u043D\u044C",
      "\u0436\u043E\u0432\u0442\u0435\u043D\u044C", "\u043B\u0438\u0441\u0442\u043E\u043F\u0430\u0434", "\u0433\u0440\u0443\u0434\u0435\u043D\u044C"},
     {"\u0441\u0456\u0447\u043D\u044F", "\u043B\u044E\u0442\u043E\u0433\u043E", "\u0431\u0435\u0440\u0435\u0437\u043D\u044F",
      "\u043A\u0432\u0456\u0442\u043D\u044F", "\u0442\u0440\u0430\u0432\u043D\u044F", "\u0447\u0435\u0440\u0432\u043D\u044F",
      "\u043B\u0438\u043F\u043D\u044F", "\u0441\u0435\u0440\u043F\u043D\u044F", "\u0432\u0435\u0440\u0435\u0441\u043D\u044F",
      "\u0436\u043E\u0432\u0442\u043D\u044F", "\u043B\u0438\u0441\u0442\u043E\u043F\u0430\u0434\u0430", "\u0433\u0440\u0443\u0434\u043D\u044F"}},
    {"pl-PL", ",", kNbsp, "3;0", "1", "dd.MM.yyyy", "d MMMM", "HH:mm:ss", "", "",
     {"stycze\u0144", "luty", "marzec", "kwiecie\u0144", "maj", "czerwiec",
      "lipiec", "sierpie\u0144", "wrzesie\u0144", "pa\u017Adziernik", "listopad", "grudzie\u0144"},
     {"stycznia", "lutego", "marca", "kwietnia", "maja", "czerwca",
      "lipca", "sierpnia", "wrze\u015Bnia", "pa\u017Adziernika", "listopada", "grudnia"}},
    {"de-DE", ",", ".", "3;0", "1", "dd.MM.yyyy", "d. MMMM", "HH:mm:ss", "", "", kGermanMonths, kGermanMonths},
}};

// A further interface language needs an entry here and a row in kTable. With the entry alone, find
// returns null and the fallbacks apply.
const std::map<std::string_view, std::string_view>& regions() {
    // Built once; a function-local static is safe against concurrent first calls.
    static const std::map<std::string_view, std::string_view> kRegions = {
        {"en", "en-US"}, {"ru", "ru-RU"}, {"uk", "uk-UA"}, {"pl", "pl-PL"}, {"de", "de-DE"}};
    return kRegions;
}

// Folds ASCII letters only and does not depend on the C locale: "EN-us" matches "en-US", "en_US"
// does not.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Group sizes from the most significant digit of the grouping number down; the last repeats.
std::vector<int> groupSizes(int grouping) {
    // 32 becomes {3, 2}: three digits in the group nearest the decimal separator, then pairs. The
    // list has at least one entry, as a number has at least one digit.
    std::vector<int> sizes;
    for (char c : std::to_string(grouping)) sizes.push_back(c - '0');
    return sizes;
}

// Cuts groups from the right end and joins them in reverse. 1234567 with grouping 3 is cut into
// 567, 234 and 1, giving "1,234,567"; with 32 it is cut into 567, 34 and 12, giving "12,34,567".
std::string groupIntegerPart(const std::string& digits, int grouping, std::string_view separator) {
    const std::vector<int> sizes = groupSizes(grouping);
    std::vector<std::string> groups;   // least significant first
    size_t end = digits.size();
    size_t index = 0;
    while (end > 0) {
        // Holding the index at the last entry is what makes the last size repeat.
        const int size = sizes[std::min(index, sizes.size() - 1)];
        // A zero size, as in grouping 30, takes all remaining digits at once, so 1234567 becomes
        // "1234,567". Without this exit, end would not shrink and the loop would not finish.
        if (size <= 0) {   // no further grouping
            groups.push_back(digits.substr(0, end));
            break;
        }
        // The leading group may be shorter than its size; the comparison keeps the unsigned
        // subtraction from wrapping.
        const size_t begin = end > static_cast<size_t>(size) ? end - size : 0;
        groups.push_back(digits.substr(begin, end - begin));
        end = begin;
        ++index;
    }
    std::string out;
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        if (!out.empty()) out += separator;
        out += *it;
    }
    return out;
}

// Adds one to a run of decimal digits, carrying to the left; true when a carry is left over.
bool incrementDigits(std::string& digits) {
    // The test comes before the decrement, so the unsigned index stops correctly at 0. "199"
    // becomes "200"; "99" becomes "00" with a carry left over. An empty string also reports a
    // carry, which formatDigits relies on when it keeps no decimals.
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            return false;
        }
    }
    return true;
}

int countLetter(std::string_view picture, size_t at, char letter) {
    int n = 0;
    while (at + n < picture.size() && picture[at + n] == letter) ++n;
    return n;
}

std::string twoDigits(int value) {
    // Two digits is the minimum width, not a limit; the buffer has room for any 32-bit int with
    // its sign.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", value);
    return buf;
}

// A day element in the picture makes Windows write full month names in the genitive.
bool pictureHasDay(std::string_view picture) {
    // d and dd are day numbers, while longer runs are day names and do not count. Such a run is
    // skipped as a whole, because its last two letters would otherwise look like dd. Quoted text
    // is passed over.
    bool quoted = false;
    for (size_t i = 0; i < picture.size(); ++i) {
        if (picture[i] == '\'') quoted = !quoted;
        else if (!quoted && picture[i] == 'd' && countLetter(picture, i, 'd') <= 2) return true;
        else if (!quoted && picture[i] == 'd') i += countLetter(picture, i, 'd') - 1;
    }
    return false;
}

} // namespace

std::string localeFor(std::string_view code) {
    if (code == "pseudo") return "en-US";
    const auto& map = regions();
    if (auto it = map.find(code); it != map.end()) return std::string(it->second);
    // A code without an entry is taken as a locale name, so "de-DE" works as well as "de"; whether
    // the name is known shows only in find.
    return std::string(code);
}

// The pointer leads into the constant table, so it stays valid for the life of the process and the
// caller does not own it.
const Conventions* find(std::string_view localeName) {
    for (const auto& c : kTable)
        if (equalsIgnoringCase(c.name, localeName)) return &c;
    return nullptr;
}

int groupingNumber(std::string_view grouping) {
    if (grouping.empty()) return 3;
    std::string_view text = grouping;
    // The closing 0 only marks that the last size repeats, so it is dropped: "3;2;0" becomes
    // "3;2;" and then 32. A lone "0" is kept, leaves the value at 0 and so ends as 3.
    if (text.size() > 1 && text.back() == '0') text.remove_suffix(1);
    int value = 0;
    for (char c : text) {
        // Semicolons are skipped. The limit stops the value at six digits, so a long text cannot
        // overflow the int.
        if (isDigit(c) && value < 100000) value = value * 10 + (c - '0');
    }
    return value == 0 ? 3 : value;
}

// Checks the text, rounds, groups and only then puts the sign back, so both signs round alike.
// "-1234.565" with 2 decimals, grouping 3, "." and "," as separators and order 1 gives
// "-1,234.57".
std::optional<std::string> formatDigits(std::string_view digits, int decimals, int grouping,
                                        std::string_view decimalSep, std::string_view thousandSep,
                                        int negativeOrder) {
    if (decimals < 0 || decimals > 99) return std::nullopt;
    std::string_view rest = digits;
    const bool negative = !rest.empty() && rest.front() == '-';
    if (negative) rest.remove_prefix(1);
    // Without a point, find gives npos and the whole text is the integer part. A second point
    // stays in fracText and fails the digit check.
    const size_t point = rest.find('.');
    std::string_view intText = rest.substr(0, point);
    std::string_view fracText = point == std::string_view::npos ? std::string_view{} : rest.substr(point + 1);
    // One side may be empty: ".5" and "5." are numbers, while "", "-" and "." are not.
    if (intText.empty() && fracText.empty()) return std::nullopt;
    if (!std::all_of(intText.begin(), intText.end(), isDigit)) return std::nullopt;
    if (!std::all_of(fracText.begin(), fracText.end(), isDigit)) return std::nullopt;

    std::string intPart(intText);
    std::string fracPart(fracText);
    // Round half away from zero to the asked decimals, or pad with zeros.
    if (fracPart.size() > static_cast<size_t>(decimals)) {
        // The first dropped digit decides the rounding and has to be read before resize removes
        // it.
        const bool up = fracPart[decimals] >= '5';
        fracPart.resize(decimals);
        // The integer part is touched only when the fraction carries over, and the new 1 is added
        // only when the integer part carries too. "999.5" with 0 decimals leaves an empty
        // fraction, which carries; 999 becomes 000 and then 1000.
        if (up && incrementDigits(fracPart) && incrementDigits(intPart)) intPart.insert(intPart.begin(), '1');
    } else {
        fracPart.append(decimals - fracPart.size(), '0');
    }
    // Leading zeros must go before grouping, or they would be grouped as digits. An empty or
    // all-zero integer part becomes a single 0.
    const size_t firstNonZero = intPart.find_first_not_of('0');
    intPart = firstNonZero == std::string::npos ? "0" : intPart.substr(firstNonZero);

    std::string number = groupIntegerPart(intPart, grouping, thousandSep);
    if (decimals > 0) {
        number += decimalSep;
        number += fracPart;
    }
    // Tested after rounding, so "-0.004" with 2 decimals is written "0.00" without a sign.
    const bool zero = intPart == "0" && fracPart.find_first_not_of('0') == std::string::npos;
    if (!negative || zero) return number;
    switch (negativeOrder) {
    case 0: return "(" + number + ")";
    case 2: return "- " + number;
    case 3: return number + "-";
    case 4: return number + " -";
    default: return "-" + number;
    }
}

// The letter of each run picks the field and its length picks the form. For 4 July 2024 (tm_mon 6,
// tm_mday 4, tm_year 124), "M/d/yyyy" gives "7/4/2024".
std::string formatPicture(std::string_view picture, const Conventions& conventions, const std::tm& fields) {
    // Settled for the whole picture in advance, because the month can stand before the day, as in
    // "MMMM d".
    const bool genitive = pictureHasDay(picture);
    // The month indexes the name arrays, so a value outside 0..11 must not reach them.
    const int month = std::clamp(fields.tm_mon, 0, 11);
    std::string out;
    size_t i = 0;
    while (i < picture.size()) {
        const char c = picture[i];
        if (c == '\'') {
            const size_t close = picture.find('\'', i + 1);
            // An opening quote without a partner makes the rest of the picture literal text.
            if (close == std::string_view::npos) {
                out += picture.substr(i + 1);
                break;
            }
            if (close == i + 1) out += '\'';   // '' stands for one quote
            else out += picture.substr(i + 1, close - i - 1);
            i = close + 1;
            continue;
        }
        // The letter at i is counted itself, so n is at least 1 and the loop moves forward on each
        // pass.
        const int n = countLetter(picture, i, c);
        switch (c) {
        case 'd':
            if (n <= 2) out += n == 1 ? std::to_string(fields.tm_mday) : twoDigits(fields.tm_mday);
            break;   // day names are not used by these pictures
        case 'M':
            if (n == 1) out += std::to_string(month + 1);
            else if (n == 2) out += twoDigits(month + 1);
            else out += genitive ? conventions.genitiveMonths[month] : conventions.months[month];
            break;
        case 'y': {
            const int year = fields.tm_year + 1900;
            // 2005 is written 5 for y, 05 for yy and 2005 for longer runs.
            if (n <= 2) out += n == 1 ? std::to_string(year % 100) : twoDigits(year % 100);
            else out += std::to_string(year);
            break;
        }
        case 'h': {
            // On the 12-hour clock both 0 and 12 are written 12, and 13 is written 1.
            int hour = fields.tm_hour % 12;
            if (hour == 0) hour = 12;
            out += n == 1 ? std::to_string(hour) : twoDigits(hour);
            break;
        }
        case 'H': out += n == 1 ? std::to_string(fields.tm_hour) : twoDigits(fields.tm_hour); break;
        case 'm': out += n == 1 ? std::to_string(fields.tm_min) : twoDigits(fields.tm_min); break;
        case 's': out += n == 1 ? std::to_string(fields.tm_sec) : twoDigits(fields.tm_sec); break;
        case 't': {
            // Only the en-US row has markers; elsewhere they are empty, and taking the first
            // character of an empty view is allowed and gives nothing.
            const std::string_view marker = fields.tm_hour < 12 ? conventions.am : conventions.pm;
            out += n == 1 ? marker.substr(0, 1) : marker;
            break;
        }
        // Separators and unknown letters are copied as a whole run, since i then moves on by n.
        default: out.append(n, c); break;
        }
        i += n;
    }
    return out;
}

// Copies the picture up to the seconds, takes back the separator already copied, and goes on after
// them: "h:mm:ss tt" reaches "h:mm:", is cut to "h:mm" and ends as "h:mm tt". An s inside quotes
// is kept as text.
std::string withoutSeconds(std::string_view picture) {
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < picture.size(); ++i) {
        const char c = picture[i];
        if (c == '\'') quoted = !quoted;
        if (!quoted && c == 's') {
            // Drop the separator run between the minutes and the seconds.
            while (!out.empty() && out.back() != 'm' && out.back() != 'h' && out.back() != 'H') out.pop_back();
            while (i + 1 < picture.size() && picture[i + 1] == 's') ++i;
            continue;
        }
        out += c;
    }
    return out;
}

std::string formatNumberWith(const Conventions* conventions, std::string_view digits, int decimals) {
    // An unknown locale makes the system formatter refuse: the digits come back unchanged.
    if (conventions == nullptr) return std::string(digits);
    const std::string_view order = conventions->negativeOrder;
    // A missing or non-digit order counts as 1, the minus sign in front.
    const int negativeOrder = order.empty() || !isDigit(order.front()) ? 1 : order.front() - '0';
    auto formatted = formatDigits(digits, decimals, groupingNumber(conventions->grouping),
                                  conventions->decimal, conventions->thousand, negativeOrder);
    // Text that is not a number, or decimals outside 0..99, brings the digits back unchanged.
    return formatted ? *formatted : std::string(digits);
}

// Prefers the month-and-day picture, then the full short date. Without either, or without
// conventions, the result is year-month-day with no padding, such as 2024-7-4.
std::string shortDateWith(const Conventions* conventions, const std::tm& fields) {
    if (conventions != nullptr) {
        if (!conventions->monthDay.empty()) return formatPicture(conventions->monthDay, *conventions, fields);
        if (!conventions->shortDate.empty()) return formatPicture(conventions->shortDate, *conventions, fields);
    }
    return std::to_string(fields.tm_year + 1900) + "-" + std::to_string(fields.tm_mon + 1) + "-" +
           std::to_string(fields.tm_mday);
}

std::string shortTimeWith(const Conventions* conventions, const std::tm& fields) {
    if (conventions != nullptr && !conventions->timeFormat.empty())
        return formatPicture(withoutSeconds(conventions->timeFormat), *conventions, fields);
    // The fallback is the 24-hour clock with both parts padded, such as 09:05.
    return twoDigits(fields.tm_hour) + ":" + twoDigits(fields.tm_min);
}

} // namespace Velto::Platform::LocaleConventions
