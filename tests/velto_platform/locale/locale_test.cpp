/*
 * Checks how numbers, dates, times and language preferences are turned into text or lists for a
 * given locale. The table-driven tests feed a language code through the Locale functions, while
 * others call LocaleConventions directly with a picture, a grouping or an edited set of
 * conventions. Dates and times start as local calendar fields, become a Unix time through
 * localInstant and must come back as the same fields, so these tests hold in whatever zone they
 * run. Tests that depend on environment variables change them through EnvGuard, which restores
 * them when it goes out of scope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "velto_platform/common/locale.h"
#include "velto_platform/common/locale_conventions.h"

namespace {

namespace Locale = Velto::Platform::Locale;
namespace Conv = Velto::Platform::LocaleConventions;

// The group separator expected for ru, uk and pl. It is a no-break space, so a plain space in the
// output fails the comparison although both look alike.
const std::string kNbsp = "\u00A0";

// Sets environment variables for one test and puts the old values back afterwards.
class EnvGuard {
public:
    void set(const char* name, const char* value) {
        // Only the first change of a name records the old value. A second set of the same name
        // would otherwise save the test's own value and restore that at the end.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        // A null value removes the variable, which is not the same as setting it to an empty text.
        if (value) setenv(name, value, 1);
        else unsetenv(name);
        // The C library keeps its own copy of the zone, so a changed TZ has to be read again
        // before local times are computed.
        tzset();
    }
    ~EnvGuard() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        tzset();
    }

private:
    // An empty optional means the variable did not exist and must be removed again, not restored
    // as an empty text.
    std::map<std::string, std::optional<std::string>> saved_;
};

// A Unix time whose local calendar fields are the given ones, whatever the time zone.
std::int64_t localInstant(int year, int month, int day, int hour, int minute, int second) {
    std::tm fields{};
    // The tm structure counts years from 1900 and months from 0, so 2026-12-31 is stored as 126,
    // 11, 31.
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // A negative value lets mktime decide whether summer time applies. With 0, the June times used
    // below could come back an hour off in zones that have it.
    fields.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&fields));
}

struct NumberCase {
    const char* code;
    const char* digits;
    int decimals;
    std::string expected;
};

TEST(LocaleFormat, NumbersFollowTheRegionOfTheInterfaceLanguage) {
    // Rounding comes before grouping: 999.95 with one decimal carries to 1000.0 and only then
    // gains its comma. A half goes up, so 0.5 without decimals is 1. The sign is dropped when
    // nothing but zeros remain, as with -0.001 at two decimals. Leading zeros vanish, and a
    // missing whole part becomes 0.
    const NumberCase cases[] = {
        {"en", "1234.5", 1, "1,234.5"},
        {"ru", "1234.5", 1, "1" + kNbsp + "234,5"},
        {"uk", "1234.5", 1, "1" + kNbsp + "234,5"},
        {"pl", "1234.5", 1, "1" + kNbsp + "234,5"},
        {"de", "1234.5", 1, "1.234,5"},
        {"pseudo", "1234.5", 1, "1,234.5"},
        {"en-US", "1234", 0, "1,234"},
        {"en", "1234567", 0, "1,234,567"},
        {"ru", "1234567", 0, "1" + kNbsp + "234" + kNbsp + "567"},
        {"de", "1234567.891", 2, "1.234.567,89"},
        {"en", "-1234.567", 2, "-1,234.57"},
        {"de", "-1234", 0, "-1.234"},
        {"en", "999.95", 1, "1,000.0"},
        {"en", "0.5", 0, "1"},
        {"en", "12", 2, "12.00"},
        {"en", ".5", 1, "0.5"},
        {"en", "007", 0, "7"},
        {"en", "-0.001", 2, "0.00"},
        {"en", "123", 0, "123"},
        {"en", "0", 0, "0"},
        // Not a number, or a locale without conventions: the text comes back unchanged.
        {"xx", "1234567", 0, "1234567"},
        {"", "1234567", 0, "1234567"},
        {"en", "12a", 0, "12a"},
        {"en", "1.2.3", 0, "1.2.3"},
        {"en", "", 0, ""},
        {"en", "-", 0, "-"},
        {"en", "+5", 0, "+5"},
        {"en", "5", -1, "5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Locale::formatNumber(c.code, c.digits, c.decimals), c.expected)
            << c.code << " " << c.digits << " " << c.decimals;
}

TEST(LocaleFormat, GroupingTextsAndGroupSizes) {
    // The sizes before the closing zero are joined into one number, so 3;2;0 becomes 32. The text
    // with no closing zero gives the same number, and an empty text or a lone zero falls back to
    // groups of three.
    const std::pair<const char*, int> texts[] = {{"3;0", 3}, {"3;2;0", 32}, {"0", 3}, {"", 3}, {"3", 3}, {"3;2", 32}};
    for (const auto& [text, number] : texts) EXPECT_EQ(Conv::groupingNumber(text), number) << text;

    // Grouping 32 means three digits next to the decimal point and twos from there on: 789, then
    // 56, 34 and 12.
    EXPECT_EQ(Conv::formatDigits("123456789", 2, 32, ".", ",", 1), "12,34,56,789.00");
    EXPECT_EQ(Conv::formatDigits("123456789", 0, 3, ".", ",", 1), "123,456,789");
    // The last argument picks where the minus goes: brackets, in front, in front with a space,
    // behind, or behind with a space.
    const std::pair<int, const char*> orders[] = {{0, "(1.5)"}, {1, "-1.5"}, {2, "- 1.5"}, {3, "1.5-"}, {4, "1.5 -"}};
    for (const auto& [order, text] : orders) EXPECT_EQ(Conv::formatDigits("-1.5", 1, 3, ".", ",", order), text);
}

struct DateCase {
    const char* code;
    int year, month, day;
    const char* expected;
};

TEST(LocaleFormat, ShortDatesNameDayAndMonthWhereTheLocaleHasAMonthDayPattern) {
    const DateCase cases[] = {
        {"en", 2026, 12, 31, "December 31"},
        {"pseudo", 2026, 12, 31, "December 31"},
        {"ru", 2026, 12, 31, "31 \u0434\u0435\u043A\u0430\u0431\u0440\u044F"},
        {"uk", 2026, 12, 31, "31 \u0433\u0440\u0443\u0434\u043D\u044F"},
        {"pl", 2026, 12, 31, "31 grudnia"},
        {"de", 2026, 12, 31, "31. Dezember"},
        {"en", 2024, 5, 7, "May 7"},
        {"ru", 2024, 5, 7, "7 \u043C\u0430\u044F"},
        {"uk", 2024, 3, 1, "1 \u0431\u0435\u0440\u0435\u0437\u043D\u044F"},
        {"pl", 2024, 9, 30, "30 wrze\u015Bnia"},
        {"de", 2024, 3, 7, "7. M\u00E4rz"},
        // A locale without conventions: plain year-month-day without leading zeros.
        {"xx", 2024, 5, 7, "2024-5-7"},
    };
    // Noon keeps the instant well away from midnight, where a shift of an hour could move it to
    // another day.
    for (const auto& c : cases)
        EXPECT_EQ(Locale::shortDate(c.code, localInstant(c.year, c.month, c.day, 12, 0, 0)), c.expected) << c.code;
}

TEST(LocaleFormat, ShortDateWithoutMonthDayPatternShowsTheYear) {
    const std::pair<const char*, const char*> cases[] = {
        {"en-US", "12/31/2026"}, {"ru-RU", "31.12.2026"}, {"uk-UA", "31.12.2026"},
        {"pl-PL", "31.12.2026"}, {"de-DE", "31.12.2026"}};
    std::tm fields{};
    fields.tm_year = 126;
    fields.tm_mon = 11;
    fields.tm_mday = 31;
    for (const auto& [name, expected] : cases) {
        // A copy, so that clearing its month-day pattern leaves the shared conventions alone for
        // the other tests.
        Conv::Conventions conventions = *Conv::find(name);
        conventions.monthDay = "";
        EXPECT_EQ(Conv::shortDateWith(&conventions, fields), expected) << name;
    }
}

struct TimeCase {
    const char* code;
    int hour, minute, second;
    const char* expected;
};

TEST(LocaleFormat, ShortTimesLeaveOutTheSeconds) {
    // Seconds are cut off and not rounded: 9:05:59 stays 9:05. The hour is padded by locale, so ru
    // shows 9:05 where uk shows 09:05, and on the 12-hour clock midnight reads 12:00 AM.
    const TimeCase cases[] = {
        {"en", 15, 4, 30, "3:04 PM"}, {"ru", 15, 4, 30, "15:04"}, {"uk", 15, 4, 30, "15:04"},
        {"pl", 15, 4, 30, "15:04"},   {"de", 15, 4, 30, "15:04"}, {"pseudo", 15, 4, 0, "3:04 PM"},
        {"en", 9, 5, 59, "9:05 AM"},  {"ru", 9, 5, 59, "9:05"},   {"uk", 9, 5, 59, "09:05"},
        {"pl", 9, 5, 59, "09:05"},    {"de", 9, 5, 59, "09:05"},  {"en", 0, 0, 0, "12:00 AM"},
        {"en", 12, 30, 0, "12:30 PM"}, {"xx", 9, 5, 59, "09:05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Locale::shortTime(c.code, localInstant(2026, 6, 15, c.hour, c.minute, c.second)), c.expected)
            << c.code << " " << c.hour << ":" << c.minute;
}

TEST(LocaleFormat, PicturesWithQuotedTextAndSecondsRemoval) {
    // The odd letter case is deliberate input: names are looked up without regard to case.
    const Conv::Conventions& en = *Conv::find("EN-us");
    std::tm fields{};
    fields.tm_year = 124;
    fields.tm_mon = 4;
    fields.tm_mday = 7;
    fields.tm_hour = 21;
    fields.tm_min = 5;
    fields.tm_sec = 9;
    // Text between single quotes is copied without the quotes, so its letters are not read as
    // fields. The number of letters sets the form: dd pads to 07, d gives 7.
    EXPECT_EQ(Conv::formatPicture("dd'.'MM'.'yy", en, fields), "07.05.24");
    EXPECT_EQ(Conv::formatPicture("'day' d 'of' MMMM, yyyy", en, fields), "day 7 of May, 2024");
    EXPECT_EQ(Conv::formatPicture("HH:mm:ss", en, fields), "21:05:09");
    // The separator in front of the seconds goes with them, while the AM/PM mark behind them
    // stays.
    EXPECT_EQ(Conv::withoutSeconds("h:mm:ss tt"), "h:mm tt");
    EXPECT_EQ(Conv::withoutSeconds("HH.mm.ss"), "HH.mm");
    EXPECT_EQ(Conv::find("xx-XX"), nullptr);
}

TEST(LocaleFormat, CalendarFieldsInUtcAndLocalTime) {
    EnvGuard env;
    env.set("TZ", "America/New_York");
    const std::tm utc = Locale::utcTime(0);
    EXPECT_EQ(utc.tm_year, 70);
    EXPECT_EQ(utc.tm_mon, 0);
    EXPECT_EQ(utc.tm_mday, 1);
    EXPECT_EQ(utc.tm_hour, 0);
    // New York was five hours behind UTC at that moment, so the same instant falls on 31 December
    // 1969 at 19:00, and day, month and year all differ from the UTC fields.
    const std::tm local = Locale::localTime(0);
    EXPECT_EQ(local.tm_year, 69);
    EXPECT_EQ(local.tm_mon, 11);
    EXPECT_EQ(local.tm_mday, 31);
    EXPECT_EQ(local.tm_hour, 19);
}

// A null pointer leaves that variable unset, while an empty text sets it to nothing.
struct LanguageCase {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    std::vector<std::string> expected;
};

TEST(LocaleLanguages, PreferredLanguagesFromTheEnvironment) {
    // The locale comes from the first non-empty of LC_ALL, LC_MESSAGES and LANG. Languages listed
    // in LANGUAGE go in front of it, and a repeat is dropped: pl_PL:de_DE with LANG pl_PL gives
    // pl-PL, de-DE. The encoding and the part after @ are cut off, and the underscore becomes a
    // hyphen.
    const LanguageCase cases[] = {
        {nullptr, nullptr, nullptr, "ru_RU.UTF-8", {"ru-RU"}},
        {"uk:ru:en", nullptr, nullptr, "de_DE.UTF-8", {"uk", "ru", "en", "de-DE"}},
        {"pl_PL:de_DE", nullptr, nullptr, "pl_PL.UTF-8", {"pl-PL", "de-DE"}},
        {nullptr, "en_US.UTF-8", "ru_RU.UTF-8", "de_DE.UTF-8", {"en-US"}},
        {nullptr, nullptr, "ru_RU.UTF-8", "de_DE.UTF-8", {"ru-RU"}},
        {nullptr, "", "", "sr_RS@latin", {"sr-RS"}},
        // The C locale ignores LANGUAGE, as gettext does.
        {"ru", nullptr, nullptr, "C.UTF-8", {}},
        {"ru", nullptr, nullptr, nullptr, {}},
        {"ru::", nullptr, nullptr, "POSIX", {}},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so the variables are restored before the next one. All four are
        // set or removed below, which keeps the settings of the machine running the test out of
        // the result.
        EnvGuard env;
        env.set("LANGUAGE", c.language);
        env.set("LC_ALL", c.lcAll);
        env.set("LC_MESSAGES", c.lcMessages);
        env.set("LANG", c.lang);
        EXPECT_EQ(Locale::uiLanguages(), c.expected) << (c.language ? c.language : "-") << " / "
                                                     << (c.lang ? c.lang : "-");
    }
}

} // namespace
