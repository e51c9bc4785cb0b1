// Reads the display languages from the POSIX locale variables and writes numbers, dates and
// times as en-US and ru-RU do.
#include "velto_app/ui_text/user_locale.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace VeltoUI::Text::UserLocale {

namespace {

// "ru_RU.UTF-8@euro" -> "ru-RU"; "C" and "POSIX" name no language.
std::string localeName(std::string_view value) {
    // Without "." or "@" the whole value is kept. The cut comes before the comparison, so
    // "C.UTF-8" also counts as "C" and names no language.
    value = value.substr(0, value.find_first_of(".@"));
    if (value.empty() || value == "C" || value == "POSIX") return {};
    std::string out(value);
    for (char& c : out) {
        if (c == '_') c = '-';
    }
    return out;
}

// The first occurrence keeps its place, which preserves the order of preference; the empty result
// of localeName() is skipped.
void addUnique(std::vector<std::string>& list, std::string name) {
    if (name.empty()) return;
    for (const auto& known : list) {
        if (known == name) return;
    }
    list.push_back(std::move(name));
}

// Matches the bare code only: "ru-RU", the form uiLanguages() returns, is not Russian here.
bool isRussian(std::string_view code) { return code == "ru"; }

} // namespace

std::vector<std::string> uiLanguages() {
    std::vector<std::string> out;
    // LANGUAGE is a colon-separated preference list; the others name one locale each.
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string_view rest = list;
        // "ru_RU:en_US:ru_RU" gives ru-RU and en-US. The last item has no colon, so it is taken
        // whole and ends the loop.
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            addUnique(out, localeName(rest.substr(0, colon)));
            if (colon == std::string_view::npos) break;
            rest = rest.substr(colon + 1);
        }
    }
    // This is the POSIX order of precedence. The first variable with a value settles it, even when
    // that value is "C" and adds nothing.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(var); value && *value) {
            addUnique(out, localeName(value));
            break;
        }
    }
    return out;
}

// Expects plain digits with "." as the decimal point. "-1234567.5" with two decimals becomes
// "-1,234,567.50" for en; ru has a no-break space between groups and a decimal comma.
std::string formatNumber(std::string_view code, std::string_view digits, int decimals) {
    const bool ru = isRussian(code);
    // Other codes get the digits back as given, and decimals is not applied.
    if (!ru && code != "en" && code != "pseudo") return std::string(digits);
    const std::string_view group = ru ? "\xC2\xA0" : ",";
    const std::string_view point = ru ? "," : ".";
    std::string_view sign;
    // The sign is taken off before grouping; counted as a digit, it would turn "-123" into
    // "-,123".
    if (!digits.empty() && digits.front() == '-') {
        sign = "-";
        digits.remove_prefix(1);
    }
    const std::size_t dot = digits.find('.');
    const std::string_view whole = digits.substr(0, dot);
    std::string fraction = dot == std::string_view::npos ? std::string() : std::string(digits.substr(dot + 1));
    // The fraction is cut or padded with zeros, not rounded: "1.239" with two decimals gives
    // "1.23", so the caller rounds beforehand.
    if (decimals <= 0) fraction.clear();
    else fraction.resize(static_cast<std::size_t>(decimals), '0');
    std::string out(sign);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A separator goes where a multiple of three digits remains: in "1234567" before the 2,
        // with six left, and before the 5, with three left.
        if (i > 0 && (whole.size() - i) % 3 == 0) out += group;
        out += whole[i];
    }
    // An input such as ".5" still gets a digit before the point.
    if (whole.empty()) out += '0';
    if (!fraction.empty()) {
        out += point;
        out += fraction;
    }
    return out;
}

std::string shortDate(std::string_view code, long long t) {
    static const char* const kEnMonths[12] = {"January", "February", "March", "April", "May", "June",
                                              "July", "August", "September", "October", "November", "December"};
    static const char* const kRuMonths[12] = {"января", "февраля", "марта", "апреля", "мая", "июня",
                                              "июля", "августа", "сентября", "октября", "ноября", "декабря"};
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm fields{};
    // Converts to local time into our own struct; localtime() would share one buffer between
    // threads.
    localtime_r(&tt, &fields);
    char buf[64];
    if (isRussian(code)) {
        std::snprintf(buf, sizeof buf, "%d %s", fields.tm_mday, kRuMonths[fields.tm_mon % 12]);
    } else if (code == "en" || code == "pseudo") {
        std::snprintf(buf, sizeof buf, "%s %d", kEnMonths[fields.tm_mon % 12], fields.tm_mday);
    } else {
        // tm_year counts from 1900 and tm_mon from 0, so 124, 2 and 7 print as 2024-3-7. Only this
        // form shows the year.
        std::snprintf(buf, sizeof buf, "%d-%d-%d", fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
    }
    return buf;
}

std::string shortTime(std::string_view code, long long t) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm fields{};
    localtime_r(&tt, &fields);
    char buf[32];
    if (code == "en" || code == "pseudo") {
        // Hours 0 and 12 both show as 12: 00:05 is "12:05 AM" and 13:05 is "1:05 PM".
        const int hour12 = fields.tm_hour % 12 == 0 ? 12 : fields.tm_hour % 12;
        std::snprintf(buf, sizeof buf, "%d:%02d %s", hour12, fields.tm_min, fields.tm_hour < 12 ? "AM" : "PM");
    } else if (isRussian(code)) {
        // Russian hours have no leading zero, so 9:05 here is 09:05 in the branch below.
        std::snprintf(buf, sizeof buf, "%d:%02d", fields.tm_hour, fields.tm_min);
    } else {
        std::snprintf(buf, sizeof buf, "%02d:%02d", fields.tm_hour, fields.tm_min);
    }
    return buf;
}

} // namespace VeltoUI::Text::UserLocale
