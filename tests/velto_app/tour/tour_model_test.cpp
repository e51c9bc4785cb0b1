// The tour's state machine: starting and resuming chapters, ending steps, the records it
// writes and the text form of chapter states.
#include <gtest/gtest.h>

#include "velto_app/tour/tour_model.h"
#include "velto_app/tour/tour_script.h"

#include <string>

namespace {

using namespace Tour;
using std::chrono::seconds;

// Fixed rather than read from a clock, so durations come out exact. It lies 50 years of 365 days
// after the epoch, which leaves room to go backwards in the test of a clock set back.
const TimePoint kT0 = TimePoint(std::chrono::hours(24 * 365 * 50));

// Builds card.s0 to card.s3. Only card.s1 awaits an event, the shortcut with detail "capture"; the
// other steps end by Next or a skip. All four carry ShortcutPressed, so the tests can show that
// the event counts only where awaitsEvent is set.
Chapter fourSteps() {
    Chapter c{ChapterId::Card, "tour.chapter.card", {}};
    for (int i = 0; i < 4; ++i) {
        Step s;
        s.id = "card.s" + std::to_string(i);
        s.awaitsEvent = i == 1;
        s.event = Event::ShortcutPressed;
        s.detail = i == 1 ? "capture" : "";
        c.steps.push_back(s);
    }
    return c;
}

// Nothing is stored here, yet the model must still hold a state for each chapter id, so callers
// can read a state without checking that it exists.
TEST(TourModel, FreshModelHasEveryChapterNotStartedAndNoStep) {
    Model m(pretendScript(), {});
    // Stops the test on a wrong size; over an empty map the loop below would pass without checking
    // anything.
    ASSERT_EQ(m.states.size(), 4u);
    for (const auto& [id, state] : m.states) EXPECT_EQ(state, ChapterState{}) << chapterKey(id);
    EXPECT_EQ(m.current(), nullptr);
    EXPECT_EQ(m.stepIndex(), -1);
    EXPECT_EQ(m.stepCount(), 0);
    EXPECT_FALSE(m.next(kT0));
    EXPECT_FALSE(m.skip(kT0));
    EXPECT_FALSE(m.leave(kT0));
    EXPECT_TRUE(m.records.empty());
}

// The stored kind decides first, then the index. With four steps, 3 is kept, while 4 and -2 fall
// outside 0 to 3 and start at 0. NotStarted with index 2 also starts at 0, because only InProgress
// may resume.
TEST(TourModel, StartResumesOnlyAnInProgressStepInsideTheChapter) {
    struct Case {
        ChapterState stored;
        int expectedStep;
    } cases[] = {
        {{ChapterState::InProgress, 3}, 3}, {{ChapterState::InProgress, 4}, 0},
        {{ChapterState::InProgress, -2}, 0}, {{ChapterState::Done, 0}, 0},
        {{ChapterState::Skipped, 0}, 0},    {{ChapterState::NotStarted, 2}, 0},
    };
    for (const Case& c : cases) {
        Model m({fourSteps()}, {{ChapterId::Card, c.stored}});
        m.start(ChapterId::Card, kT0);
        ASSERT_TRUE(m.active);
        EXPECT_EQ(m.stepIndex(), c.expectedStep) << stateToString(c.stored);
        // Starting a Done or Skipped chapter puts it back to InProgress, so the earlier mark is
        // replaced as soon as the chapter starts again.
        EXPECT_EQ(m.states[ChapterId::Card].kind, ChapterState::InProgress);
        EXPECT_EQ(m.stepCount(), 4);
        // A record belongs to the end of a step, so starting or resuming writes none.
        EXPECT_TRUE(m.records.empty());
    }
}

TEST(TourModel, StartOfAMissingOrEmptyChapter) {
    // Watch is in the script but has no steps, Reading is not in it at all, and Everything is
    // known only from the stored states. These are three different paths through start and the
    // constructor.
    Model m({fourSteps(), Chapter{ChapterId::Watch, "t", {}}}, {{ChapterId::Everything, {ChapterState::Done, 0}}});
    m.start(ChapterId::Card, kT0);
    m.start(ChapterId::Reading, kT0);   // not in this script: the running chapter stays
    EXPECT_TRUE(m.active);
    EXPECT_EQ(m.currentChapter, ChapterId::Card);
    m.start(ChapterId::Watch, kT0);     // no steps: done at once
    // Starting the empty chapter also ends the Card chapter that was running. No step of Watch
    // ever becomes current, so nothing stays active.
    EXPECT_FALSE(m.active);
    EXPECT_EQ(m.states[ChapterId::Watch], (ChapterState{ChapterState::Done, 0}));
    EXPECT_EQ(m.states[ChapterId::Everything], (ChapterState{ChapterState::Done, 0}));   // kept
}

TEST(TourModel, EndingStepsWritesOneRecordEach) {
    Model m({fourSteps()}, {});
    m.start(ChapterId::Card, kT0);
    EXPECT_FALSE(m.event(Event::ShortcutPressed, "capture", kT0));   // step 0 waits for Next
    EXPECT_TRUE(m.next(kT0 + seconds(2)));
    EXPECT_FALSE(m.next(kT0 + seconds(3)));                            // step 1 awaits an event
    // An event ends the step only if its kind and its whole detail match. The three refused calls
    // have another detail, another kind, and a detail that is only the beginning of the right one.
    EXPECT_FALSE(m.event(Event::ShortcutPressed, "watch", kT0 + seconds(3)));
    EXPECT_FALSE(m.event(Event::BoxOverText, "capture", kT0 + seconds(3)));
    EXPECT_FALSE(m.event(Event::ShortcutPressed, "captur", kT0 + seconds(3)));
    // The awaited event gives Completed, while the Next button on card.s0 gives CompletedNext, so
    // the records tell the two apart.
    EXPECT_TRUE(m.event(Event::ShortcutPressed, "capture", kT0 + seconds(5)));
    EXPECT_TRUE(m.skip(kT0 + seconds(6)));
    // Ends the last step and with it the chapter. The reason passed in becomes the detail of the
    // record.
    EXPECT_TRUE(m.autoSkip("no voice", kT0 + seconds(7)));
    EXPECT_FALSE(m.active);
    EXPECT_EQ(m.current(), nullptr);
    // Reaching the end counts as Done even though the last two steps were skipped, and the step
    // index goes back to 0.
    EXPECT_EQ(m.states[ChapterId::Card], (ChapterState{ChapterState::Done, 0}));

    // Takes the records out of the model, which is empty afterwards; a second call would not
    // deliver the same ones again.
    const auto records = m.takeRecords();
    EXPECT_TRUE(m.records.empty());
    ASSERT_EQ(records.size(), 4u);
    const struct {
        const char* step;
        Outcome outcome;
        double seconds;
        const char* detail;
    } expected[] = {{"card.s0", Outcome::CompletedNext, 2.0, ""},
                    {"card.s1", Outcome::Completed, 3.0, ""},
                    {"card.s2", Outcome::Skipped, 1.0, ""},
                    {"card.s3", Outcome::AutoSkipped, 1.0, "no voice"}};
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].chapter, "card");
        EXPECT_EQ(records[i].step, expected[i].step);
        EXPECT_EQ(records[i].outcome, expected[i].outcome);
        EXPECT_DOUBLE_EQ(records[i].seconds, expected[i].seconds);
        EXPECT_EQ(records[i].detail, expected[i].detail);
    }
    // A record carries the time its step ended, not the time it began.
    EXPECT_EQ(records.back().time, kT0 + seconds(7));
}

// Next ends step 0 and skip ends step 1, so the chapter is left on step 2. Leaving stores
// InProgress with that index, which is what start reads when it resumes.
TEST(TourModel, LeaveKeepsTheStepForTheNextStart) {
    Model m({fourSteps()}, {});
    m.start(ChapterId::Card, kT0);
    m.next(kT0);
    m.skip(kT0);
    EXPECT_TRUE(m.leave(kT0 + seconds(1)));
    EXPECT_FALSE(m.active);
    EXPECT_EQ(m.states[ChapterId::Card], (ChapterState{ChapterState::InProgress, 2}));
    // The first two records come from next and skip; the last one is for the step that was left
    // unfinished.
    EXPECT_EQ(m.takeRecords().back().outcome, Outcome::Left);
    m.start(ChapterId::Card, kT0);
    EXPECT_EQ(m.stepIndex(), 2);
    EXPECT_EQ(m.current()->id, "card.s2");
}

TEST(TourModel, StartOverBeginsAgainWithoutARecord) {
    Model m({fourSteps()}, {});
    m.startOver(kT0);   // not active: nothing
    EXPECT_FALSE(m.active);
    m.start(ChapterId::Card, kT0);
    m.next(kT0);
    // Throws away the record written by next, so that the check for no records below speaks of
    // startOver alone.
    m.takeRecords();
    m.startOver(kT0);
    EXPECT_EQ(m.stepIndex(), 0);
    EXPECT_TRUE(m.records.empty());
}

// The marks gather on the model while a step is current. Ending the step copies them into its
// record and clears them for the next one.
TEST(TourModel, DemoMarksDescribeTheCurrentStep) {
    Model m({fourSteps()}, {});
    m.demoWatched();   // no step: nothing
    EXPECT_EQ(m.demo, DemoSeen::None);
    m.start(ChapterId::Card, kT0);
    m.demoInterrupted();
    // A later "watched" does not replace "interrupted": the first record below still says
    // Interrupted.
    m.demoWatched();
    m.replayed();
    m.replayed();
    m.next(kT0);
    m.demoWatched();
    m.demoWatched();
    m.skip(kT0);
    const auto records = m.takeRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].demo, DemoSeen::Interrupted);
    EXPECT_EQ(records[0].replays, 2);
    EXPECT_EQ(records[1].demo, DemoSeen::Watched);
    // The two replays belonged to card.s0. A count that was not reset would show 2 here as well.
    EXPECT_EQ(records[1].replays, 0);
}

// The step ends 30 seconds before it began. The result is held at 0 instead of -30; parseRecord
// would refuse a line with negative seconds.
TEST(TourModel, ClockGoneBackGivesZeroSeconds) {
    Model m({fourSteps()}, {});
    m.start(ChapterId::Card, kT0);
    m.next(kT0 - seconds(30));
    EXPECT_EQ(m.takeRecords().at(0).seconds, 0.0);
}

// Text that does not match exactly gives the default state instead of an error. Case and spaces
// count, and the number must be whole, not negative and small enough: 99999999999 is beyond a
// 32-bit int. "-0" passes because its value is 0.
TEST(TourModel, ChapterStateText) {
    const struct {
        const char* text;
        ChapterState state;
    } cases[] = {
        {"in_progress:3", {ChapterState::InProgress, 3}},
        {"in_progress:0", {ChapterState::InProgress, 0}},
        {"in_progress:-0", {ChapterState::InProgress, 0}},
        {"in_progress:007", {ChapterState::InProgress, 7}},
        {"done", {ChapterState::Done, 0}},
        {"skipped", {ChapterState::Skipped, 0}},
        {"not_started", {}},
        {"", {}},
        {"in_progress:", {}},
        {"in_progress:-1", {}},
        {"in_progress:+1", {}},
        {"in_progress: 1", {}},
        {"in_progress:1a", {}},
        {"in_progress:1.5", {}},
        {"in_progress:99999999999", {}},
        {"Done", {}},
        {"done ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(stateFromString(c.text), c.state) << '"' << c.text << '"';
    // Only InProgress writes its step number. A kind outside the enum falls back to "not_started".
    EXPECT_EQ(stateToString({ChapterState::InProgress, 12}), "in_progress:12");
    EXPECT_EQ(stateToString({ChapterState::Done, 0}), "done");
    EXPECT_EQ(stateToString({ChapterState::Skipped, 0}), "skipped");
    EXPECT_EQ(stateToString({}), "not_started");
    EXPECT_EQ(stateToString({static_cast<ChapterState::Kind>(9), 1}), "not_started");
}

// Outcome and demo names go into the record lines, so changing one changes that format. Values
// outside the enums get a fallback text, never a null pointer: "reading", "completed" and "-".
TEST(TourModel, FixedTexts) {
    EXPECT_STREQ(chapterKey(ChapterId::Reading), "reading");
    EXPECT_STREQ(chapterKey(ChapterId::Card), "card");
    EXPECT_STREQ(chapterKey(ChapterId::Watch), "watch");
    EXPECT_STREQ(chapterKey(ChapterId::Everything), "everything");
    EXPECT_STREQ(chapterKey(static_cast<ChapterId>(7)), "reading");
    EXPECT_STREQ(outcomeName(Outcome::CompletedNext), "completed_next");
    EXPECT_STREQ(outcomeName(Outcome::AutoSkipped), "auto_skipped");
    EXPECT_STREQ(outcomeName(Outcome::Left), "left");
    EXPECT_STREQ(outcomeName(static_cast<Outcome>(9)), "completed");
    EXPECT_STREQ(demoName(DemoSeen::Interrupted), "interrupted");
    EXPECT_STREQ(demoName(static_cast<DemoSeen>(9)), "-");
}

// The whole text must be one number. A minus and leading zeros are accepted; a plus, spaces and
// trailing characters are not. 9223372036854775808 is one above the largest 64-bit signed value
// and fails instead of wrapping round.
TEST(TourModel, ReadNumber) {
    const struct {
        const char* text;
        bool ok;
        long long value;
    } cases[] = {{"0", true, 0},   {"-0", true, 0},  {"0042", true, 42}, {"-17", true, -17},
                 {"", false, 0},   {"-", false, 0},  {"+1", false, 0},   {" 1", false, 0},
                 {"1 ", false, 0}, {"1x", false, 0}, {"9223372036854775808", false, 0}};
    for (const auto& c : cases) {
        // A start value that no row expects, so a call that reports success without storing a
        // result is noticed.
        long long v = -99;
        EXPECT_EQ(readNumber<long long>(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // The range is that of the type asked for: 2147483648 is one too many for a 32-bit int, while
    // -2147483648 is exactly its lowest value.
    int i = 0;
    EXPECT_FALSE(readNumber<int>("2147483648", i));
    EXPECT_TRUE(readNumber<int>("-2147483648", i));
}

TEST(TourModel, AutoStartDependsOnTheReadingChapterAlone) {
    using S = ChapterState;
    // A missing Reading entry counts as not started. The second argument, when true, blocks the
    // start whatever the states say.
    EXPECT_TRUE(shouldAutoStart({}, false));
    EXPECT_FALSE(shouldAutoStart({}, true));
    EXPECT_TRUE(shouldAutoStart({{ChapterId::Reading, {}}, {ChapterId::Card, {S::Done, 0}}}, false));
    // InProgress blocks the automatic start too, so a chapter that was begun and left does not
    // start again by itself.
    for (S state : {S{S::Skipped, 0}, S{S::Done, 0}, S{S::InProgress, 1}})
        EXPECT_FALSE(shouldAutoStart({{ChapterId::Reading, state}}, false)) << stateToString(state);
}

} // namespace
