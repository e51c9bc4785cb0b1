// The step record line: how it is written, which lines read back, and the record file.
#include <gtest/gtest.h>

#include "velto_app/tour/tour_record.h"
#include "velto_core/settings/paths.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using namespace Tour;

// Counts whole seconds in nanoseconds, plus an optional part of a second. The product must fit 64
// bits: 1,700,000,000 seconds give 1.7e18, below the limit of about 9.2e18.
TimePoint at(long long secondsSinceEpoch, long long extraNanos = 0) {
    return TimePoint(std::chrono::nanoseconds(secondsSinceEpoch * 1'000'000'000LL + extraNanos));
}

StepRecord sample() {
    StepRecord r;
    // Almost a full second is added on purpose. The line must still say 22:13:20; rounding to the
    // nearest second would give 22:13:21.
    r.time = at(1'700'000'000, 999'999'999);   // 2023-11-14T22:13:20Z
    r.chapter = "reading";
    r.step = "reading.draw";
    r.outcome = Outcome::Completed;
    r.seconds = 12.34;
    r.demo = DemoSeen::Watched;
    r.replays = 2;
    return r;
}

// Eight fields separated by tabs: time, chapter, step, outcome, seconds, detail, demo and replays.
// A field without text still keeps its place, so two tabs stand side by side.
TEST(TourRecord, LineFormat) {
    StepRecord r = sample();
    EXPECT_EQ(formatRecord(r), "2023-11-14T22:13:20Z\treading\treading.draw\tcompleted\t12.3\t\twatched\t2");
    // Seconds are rounded to one decimal, not cut off: 0.05 is written as 0.1, and 12.34 above as
    // 12.3.
    r.seconds = 0.05;
    // A tab or line break inside the detail would split the record. Each one becomes a single
    // space, which is why the expected text has a space after "now".
    r.detail = "other\tscreen\nnow\r";
    r.outcome = Outcome::Left;
    r.demo = DemoSeen::None;
    r.replays = 0;
    EXPECT_EQ(formatRecord(r), "2023-11-14T22:13:20Z\treading\treading.draw\tleft\t0.1\tother screen now \t-\t0");
    r.time = at(0);
    // The time stamp is always 20 characters here, from the year to the final Z.
    EXPECT_EQ(formatRecord(r).substr(0, 20), "1970-01-01T00:00:00Z");
}

TEST(TourRecord, WrittenLinesReadBack) {
    for (Outcome outcome : {Outcome::Completed, Outcome::CompletedNext, Outcome::Skipped, Outcome::AutoSkipped,
                            Outcome::Left})
        for (DemoSeen demo : {DemoSeen::None, DemoSeen::Watched, DemoSeen::Interrupted}) {
            StepRecord r = sample();
            r.outcome = outcome;
            r.demo = demo;
            // One decimal survives the round trip. The 12.34 of the sample would come back as
            // 12.3.
            r.seconds = 3.5;
            r.detail = "a\tb";
            const auto back = parseRecord(formatRecord(r));
            ASSERT_TRUE(back) << formatRecord(r);
            // The part of a second in the sample is not written, so the time comes back as the
            // whole second.
            EXPECT_EQ(back->time, at(1'700'000'000));
            EXPECT_EQ(back->chapter, r.chapter);
            EXPECT_EQ(back->step, r.step);
            EXPECT_EQ(back->outcome, outcome);
            EXPECT_DOUBLE_EQ(back->seconds, 3.5);
            EXPECT_EQ(back->detail, "a b");
            EXPECT_EQ(back->demo, demo);
            EXPECT_EQ(back->replays, 2);
        }
}

// A line has either six or eight fields; seven or nine are refused. Names must match exactly, and
// seconds need digits on both sides of a dot or no dot at all. Dates follow the calendar: 29
// February exists in 2000 and 2024 but not in 1900 or 2023.
TEST(TourRecord, WhichLinesAreWellFormed) {
    // The first three fields with their last tab, so most rows vary only what follows.
    const std::string head = "2024-02-29T10:00:00Z\tcard\tcard.pitch\t";
    const struct {
        std::string line;
        bool ok;
    } cases[] = {
        {head + "completed\t1.0\t\twatched\t0", true},
        {head + "completed\t1.0\t", true},   // six fields
        {head + "completed\t1.0\t\t-", false},
        {head + "completed\t1.0\t\t-\t0\t", false},
        {head + "completed\t1.0\t\tWatched\t0", false},
        {head + "completed\t1.0\t\twatched\t-1", false},
        {head + "completed\t1.0\t\twatched\t", false},
        {head + "Completed\t1.0\t\t-\t0", false},
        {head + "completed \t1.0\t\t-\t0", false},
        {head + "completed\t.5\t\t-\t0", false},
        {head + "completed\t5.\t\t-\t0", false},
        {head + "completed\t5.a\t\t-\t0", false},
        {head + "completed\t-5.0\t\t-\t0", false},
        {head + "completed\t5.-1\t\t-\t0", false},
        {head + "completed\t5\t\t-\t0", true},
        {"2023-02-29T10:00:00Z\tcard\tcard.pitch\tcompleted\t1.0\t\t-\t0", false},
        {"1900-02-29T10:00:00Z\tcard\tcard.pitch\tcompleted\t1.0\t\t-\t0", false},
        {"2000-02-29T10:00:00Z\tcard\tcard.pitch\tcompleted\t1.0\t\t-\t0", true},
        {"2024-13-01T10:00:00Z\tcard\tcard.pitch\tcompleted\t1.0\t\t-\t0", false},
        {"2024-04-31T10:00:00Z\tcard\tcard.pitch\tcompleted\t1.0\t\t-\t0", false},
        {"2024-04-30 10:00:00Z\tcard\tcard.pitch\tcompleted\t1.0\t\t-\t0", false},
        {"2024-04-30T10:00:00\tcard\tcard.pitch\tcompleted\t1.0\t\t-\t0", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(parseRecord(c.line).has_value(), c.ok) << c.line;

    // The six-field form ends at the detail, so demo and replays take their defaults. Reading
    // accepts more decimals than formatRecord writes.
    const auto six = parseRecord(head + "skipped\t2.25\tleft it");
    ASSERT_TRUE(six);
    EXPECT_EQ(six->demo, DemoSeen::None);
    EXPECT_EQ(six->replays, 0);
    EXPECT_DOUBLE_EQ(six->seconds, 2.25);
    EXPECT_EQ(six->detail, "left it");
}

TEST(TourRecord, TimeAndSecondsFields) {
    const auto leap = parseRecord("2024-02-29T10:00:00Z\tc\ts\tcompleted\t05.50\t\t-\t0");
    ASSERT_TRUE(leap);
    EXPECT_EQ(leap->time, at(1'709'200'800));
    EXPECT_DOUBLE_EQ(leap->seconds, 5.5);
    // The hour is not limited to 23. Hour 25 carries into the next day, 15 hours after the 10:00
    // of the line above.
    const auto hour25 = parseRecord("2024-02-29T25:00:00Z\tc\ts\tcompleted\t0.0\t\t-\t0");
    ASSERT_TRUE(hour25);
    EXPECT_EQ(hour25->time, at(1'709'200'800 + 15 * 3600));   // 2024-03-01T01:00:00Z
    const auto old = parseRecord("1969-12-31T23:59:59Z\tc\ts\tcompleted\t0.0\t\t-\t0");
    ASSERT_TRUE(old);
    // One second before the epoch is a valid time with a negative count, not an error.
    EXPECT_EQ(old->time, at(-1));
}

TEST(TourRecord, AppendWritesOneLfLinePerRecord) {
    // The process id keeps test runs at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("tour_record_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "tour_record.txt").string();
    StepRecord a = sample();
    StepRecord b = sample();
    b.step = "reading.words";
    b.outcome = Outcome::Left;
    b.detail = "quit";
    ASSERT_TRUE(appendRecords(path, {a}));
    // A second call on the same file, so a writer that starts the file afresh would lose the first
    // record.
    ASSERT_TRUE(appendRecords(path, {b}));
    // Read as binary, so the comparison sees the bytes as written, with one line feed per record.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), formatRecord(a) + "\n" + formatRecord(b) + "\n");
    // The folder is not created on demand: the call reports failure.
    EXPECT_FALSE(appendRecords((dir / "missing" / "tour_record.txt").string(), {a}));
    std::filesystem::remove_all(dir);
}

TEST(TourRecord, FileLiesBesideTheUserDatabase) {
    Settings::setDatabasePathOverrides("", "/srv/velto/db/userdict.db3");
    EXPECT_EQ(recordFilePath(), "/srv/velto/db/tour_record.txt");
    Settings::setDatabasePathOverrides("", "");
    const std::filesystem::path path = recordFilePath();
    EXPECT_EQ(path.filename(), "tour_record.txt");
    // The folder depends on the machine here, so the test compares it with the one the settings
    // report instead of a fixed path.
    const std::filesystem::path userDb = Settings::getUserDatabasePath();
    EXPECT_EQ(path.parent_path(), userDb.parent_path());
}

} // namespace
