/*
 * Writes step records as TAB-separated lines in UTC and reads such lines back. formatRecord and
 * parseRecord must agree on the field order and on the words for outcome and demo. The small
 * parsers each check one field and return nothing when they cannot read it, and parseRecord then
 * rejects the whole line. A round trip keeps only whole seconds of the time and one decimal of the
 * duration.
 */
#include "velto_app/tour/tour_record.h"

#include "velto_platform/common/locale.h"
#include "velto_core/settings/paths.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace Tour {
namespace {

// A tab or line end inside the detail would split it into extra fields or lines, so each becomes
// one space. Chapter and step are written as they stand and must not contain such characters.
std::string cleanDetail(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, which puts the leap day last; January and February therefore
    // belong to the year before. For 2024-03-01: era 5, yoe 24, doy 0, doe 8766, so 5 * 146097 +
    // 8766 - 719468 = 19783 days.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leapYear(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int monthLength(long long year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

std::optional<TimePoint> parseTime(std::string_view f) {
    if (f.size() != 20 || f[4] != '-' || f[7] != '-' || f[10] != 'T' || f[13] != ':' || f[16] != ':' ||
        f[19] != 'Z')
        return std::nullopt;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readNumber<int>(f.substr(0, 4), year) || !readNumber<int>(f.substr(5, 2), month) ||
        !readNumber<int>(f.substr(8, 2), day) || !readNumber<int>(f.substr(11, 2), hour) ||
        !readNumber<int>(f.substr(14, 2), minute) || !readNumber<int>(f.substr(17, 2), second))
        return std::nullopt;
    // The month has to be checked before monthLength uses it as an array index.
    if (month < 1 || month > 12 || day < 1 || day > monthLength(year, month)) return std::nullopt;
    const std::int64_t secs = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                              std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
    return TimePoint(std::chrono::nanoseconds(secs * 1'000'000'000LL));
}

std::optional<double> parseSeconds(std::string_view f) {
    const std::size_t dot = f.find('.');
    long long whole = 0;
    if (!readNumber<long long>(f.substr(0, dot), whole) || whole < 0) return std::nullopt;
    if (dot == std::string_view::npos) return static_cast<double>(whole);
    const std::string_view fraction = f.substr(dot + 1);
    long long part = 0;
    if (fraction.empty() || !readNumber<long long>(fraction, part) || part < 0) return std::nullopt;
    // The digits after the point are read as a whole number and divided by ten once per digit, so
    // leading zeros count: "3.05" gives 5, then 0.5, then 0.05.
    double value = static_cast<double>(part);
    for (std::size_t i = 0; i < fraction.size(); ++i) value /= 10.0;
    return static_cast<double>(whole) + value;
}

std::optional<Outcome> parseOutcome(std::string_view f) {
    if (f == "completed") return Outcome::Completed;
    if (f == "completed_next") return Outcome::CompletedNext;
    if (f == "skipped") return Outcome::Skipped;
    if (f == "auto_skipped") return Outcome::AutoSkipped;
    if (f == "left") return Outcome::Left;
    return std::nullopt;
}

std::optional<DemoSeen> parseDemo(std::string_view f) {
    if (f == "watched") return DemoSeen::Watched;
    if (f == "interrupted") return DemoSeen::Interrupted;
    // A dash is a valid "no demo", while unknown text gives an empty optional and so a rejected
    // line.
    if (f == "-") return DemoSeen::None;
    return std::nullopt;
}

} // namespace

std::string formatRecord(const StepRecord& r) {
    const std::int64_t secs = r.time.time_since_epoch().count() / 1'000'000'000LL;
    const std::tm t = Velto::Platform::Locale::utcTime(secs);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z\t{}\t{}\t{}\t{:.1f}\t{}\t{}\t{}",
                       t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, r.chapter,
                       r.step, outcomeName(r.outcome), r.seconds, cleanDetail(r.detail), demoName(r.demo),
                       r.replays);
}

std::optional<StepRecord> parseRecord(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        // Empty fields are kept, since two neighbouring tabs still enclose one; a tab at the very
        // end adds a last empty field.
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    if (fields.size() != 6 && fields.size() != 8) return std::nullopt;
    StepRecord r;
    const auto time = parseTime(fields[0]);
    if (!time) return std::nullopt;
    r.time = *time;
    r.chapter = std::string(fields[1]);
    r.step = std::string(fields[2]);
    const auto outcome = parseOutcome(fields[3]);
    if (!outcome) return std::nullopt;
    r.outcome = *outcome;
    const auto seconds = parseSeconds(fields[4]);
    if (!seconds) return std::nullopt;
    r.seconds = *seconds;
    r.detail = std::string(fields[5]);
    // A six-field line carries no demo data, so demo and replays keep their defaults, None and 0.
    if (fields.size() == 8) {
        const auto demo = parseDemo(fields[6]);
        int replays = 0;
        if (!demo || !readNumber<int>(fields[7], replays) || replays < 0) return std::nullopt;
        r.demo = *demo;
        r.replays = replays;
    }
    return r;
}

std::string recordFilePath() {
    const std::filesystem::path userDb = Settings::getUserDatabasePath();
    return (userDb.parent_path() / "tour_record.txt").string();
}

bool appendRecords(const std::string& path, const std::vector<StepRecord>& records) {
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) return false;
    bool ok = true;
    for (const StepRecord& r : records) {
        const std::string line = formatRecord(r) + '\n';
        // fwrite stands before ok so that later records are still tried after one fails. A false
        // result can therefore leave some of the records in the file.
        ok = std::fwrite(line.data(), 1, line.size(), file) == line.size() && ok;
    }
    // fclose comes first in the test, so the file is closed even after a failed write, and an
    // error while flushing the buffer counts as failure too.
    return std::fclose(file) == 0 && ok;
}

} // namespace Tour
