// Word familiarity and the translation row: the rules and the texts they give.
#include <gtest/gtest.h>

#include "velto_app/ui_text/ui_text.h"
#include "velto_app/watch/familiarity.h"
#include "velto_app/watch/translation_line.h"

namespace {

using VeltoUI::Familiarity;
namespace Text = VeltoUI::Text;

// Loads the English texts before each test and resets them afterwards, because the tests compare
// whole English strings and the loaded texts are shared by the process.
class StripRules : public ::testing::Test {
protected:
    void SetUp() override { Text::initFrom("en", {}, false); }
    void TearDown() override { Text::resetForTests(); }
};

// One case of the familiarity rule: the two thresholds in days, then the word's lookup days and
// whether it is saved.
struct FamiliarityCase {
    int learning, known, days;
    bool saved;
    Familiarity expected;
};

TEST_F(StripRules, FamiliarityFollowsDaysAndSaving) {
    const FamiliarityCase cases[] = {
        {2, 5, 0, false, Familiarity::New},      {2, 5, 1, false, Familiarity::New},
        {2, 5, 2, false, Familiarity::Learning}, {2, 5, 4, false, Familiarity::Learning},
        {2, 5, 5, false, Familiarity::Known},    {2, 5, 40, false, Familiarity::Known},
        {2, 5, 0, true, Familiarity::Learning},  {2, 5, 1, true, Familiarity::Learning},
        {0, 5, 0, false, Familiarity::Learning}, {-3, 5, 0, false, Familiarity::Learning},
        {0, 0, 0, false, Familiarity::Learning}, {0, 0, 100, false, Familiarity::Learning},
        {3, 0, 3, false, Familiarity::Known},    {3, 0, 2, false, Familiarity::New},
        {3, 0, 2, true, Familiarity::Learning},  {4, 2, 4, false, Familiarity::Known},
        {4, 2, 3, false, Familiarity::New},      {4, 2, 3, true, Familiarity::Learning},
    };
    for (const auto& c : cases) {
        // A known threshold below the learning one is raised to it, so under {4, 2} three days are
        // still New and four are Known at once. Saving lifts New to Learning but no further. A
        // learning threshold of 0 or less makes every word at least Learning, and with {0, 0} even
        // 100 days do not reach Known.
        EXPECT_EQ(VeltoUI::familiarityOf(c.days, c.saved, {c.learning, c.known}), c.expected)
            << "rule " << c.learning << "/" << c.known << ", " << c.days << " days, saved " << c.saved;
    }
}

TEST_F(StripRules, FamiliarityNames) {
    EXPECT_STREQ(VeltoUI::familiarityName(Familiarity::New), "new");
    EXPECT_STREQ(VeltoUI::familiarityName(Familiarity::Learning), "learning");
    EXPECT_STREQ(VeltoUI::familiarityName(Familiarity::Known), "known");
    // A value outside the enumeration must still give a usable name, since callers can hold a
    // familiarity as a plain number.
    EXPECT_STREQ(VeltoUI::familiarityName(static_cast<Familiarity>(7)), "new");
}

TEST_F(StripRules, LegendNamesTheThresholds) {
    EXPECT_EQ(VeltoUI::familiarityLegend({2, 5}),
              "new - not looked up yet\n"
              "learning - looked up on 2 different days, or saved to Anki\n"
              "known - looked up on 5 different days\n"
              "Repeat lookups on one day count once.");
    // A known threshold below the learning one counts as the learning one.
    EXPECT_EQ(VeltoUI::familiarityLegend({4, 2}),
              "new - not looked up yet\n"
              "learning - looked up on 4 different days, or saved to Anki\n"
              "known - looked up on 4 different days\n"
              "Repeat lookups on one day count once.");
    // A threshold of 1 needs the singular wording, which also drops "different". Only that
    // fragment is searched for, as the rest of the legend is compared in full above.
    EXPECT_NE(VeltoUI::familiarityLegend({1, 1}).find("looked up on 1 day, or saved"), std::string::npos);
}

// One case of what was found for a line: the inputs of buildTranslationLine, then the expected
// kind, the text of the row and the shorter description used for the log.
struct TranslationCase {
    const char* what;
    const char* example;
    const char* name;
    const char* translated;
    const char* error;
    int kind;
    const char* row;
    const char* described;
};

TEST_F(StripRules, TranslationLineFromWhatWasFound) {
    const TranslationCase cases[] = {
        {"example wins", "I eat rice.", "Libre", "I eat rice!", "", 1, "I eat rice.   — example sentences",
         "from example sentences"},
        {"translator", "", "Libre", "I eat rice!", "", 2, "I eat rice!   — Libre", "from Libre"},
        {"translator error", "", "Libre", "", "too many requests", 0, "Libre failed: too many requests",
         "Libre failed: too many requests"},
        {"both text and error", "", "Libre", "Hello", "slow down", 2, "Hello   — Libre", "from Libre"},
        {"no answer", "", "Libre", "", "", 0, "Cannot reach Libre", "Cannot reach Libre"},
        {"nothing configured", "", "", "", "", 0, "No translation for this line", "no source"},
    };
    for (const auto& c : cases) {
        // The sources are tried in a fixed order: an example sentence (kind 1), then the
        // translator's text (kind 2), even when an error came with it. Without either the kind is
        // 0, and the problem names the error, or says the translator cannot be reached if it has a
        // name but gave nothing.
        const VeltoUI::TranslationLine line = VeltoUI::buildTranslationLine(c.example, c.name, c.translated, c.error, 1000);
        EXPECT_EQ(line.kind, c.kind) << c.what;
        EXPECT_FALSE(line.pending) << c.what;
        // The time belongs to a translation, so a line that has none carries 0 and not the time
        // passed in.
        EXPECT_EQ(line.time, c.kind == 0 ? 0 : 1000) << c.what;
        EXPECT_EQ(VeltoUI::translationRowText(line), c.row) << c.what;
        // The description names the source and leaves the sentence out. For kind 0 it repeats the
        // problem, or says "no source" when no translator is set.
        EXPECT_EQ(VeltoUI::describeTranslation(line), c.described) << c.what;
    }
}

TEST_F(StripRules, TranslationNotes) {
    const auto example = VeltoUI::buildTranslationLine("I eat rice.", "", "", "", 3600);
    // The expected time is formatted by Text::shortTime as well, so the check does not depend on
    // how 3600 is displayed.
    EXPECT_EQ(VeltoUI::translationNote(example), "From the example sentences, at " + Text::shortTime(3600));
    const auto machine = VeltoUI::buildTranslationLine("", "Libre", "Hi", "", 3600);
    EXPECT_EQ(VeltoUI::translationNote(machine),
              "Machine translation by Libre, at " + Text::shortTime(3600) + ". It can be wrong.");
    const auto unreachable = VeltoUI::buildTranslationLine("", "Libre", "", "", 0);
    EXPECT_EQ(VeltoUI::translationNote(unreachable),
              "Check that the translator is running, and its address in Settings > Reading strip.");
    // A default-made line has no source and no problem, which reads the same as having no
    // translator set.
    EXPECT_EQ(VeltoUI::translationNote({}), "To translate any line, set a translator in Settings > Reading strip.");
}

// Without a translator the learner is told where to set one without having to point at the row;
// a translation, a line on its way or a problem keeps its note for the pointer.
TEST_F(StripRules, WithoutATranslatorTheNoteSaysWhereToSetOneAtAllTimes) {
    EXPECT_TRUE(VeltoUI::translationNoteAlwaysShown(VeltoUI::buildTranslationLine("", "", "", "", 0)));
    EXPECT_FALSE(VeltoUI::translationNoteAlwaysShown(VeltoUI::buildTranslationLine("I eat rice.", "", "", "", 5)));
    // This line has kind 0 like the first one, but a translator is named, so the kind alone cannot
    // decide whether the note is always shown.
    EXPECT_FALSE(VeltoUI::translationNoteAlwaysShown(VeltoUI::buildTranslationLine("", "Libre", "", "", 0)));
    EXPECT_FALSE(VeltoUI::translationNoteAlwaysShown(VeltoUI::buildTranslationLine("", "Libre", "Hi", "", 5)));
    VeltoUI::TranslationLine pending;
    pending.pending = true;
    // A pending line has no source yet and would look like a missing translator if pending were
    // not taken into account.
    EXPECT_FALSE(VeltoUI::translationNoteAlwaysShown(pending));
}

TEST_F(StripRules, PendingLineSaysSoWhateverElseItHolds) {
    // Starts from a finished translation so that the test shows pending overriding the text, the
    // note and the description already there.
    VeltoUI::TranslationLine line = VeltoUI::buildTranslationLine("", "Libre", "Hi", "", 5);
    line.pending = true;
    EXPECT_EQ(VeltoUI::translationRowText(line), "Looking for a translation...");
    EXPECT_EQ(VeltoUI::translationNote(line), "");
    EXPECT_EQ(VeltoUI::describeTranslation(line), "pending");
}

TEST_F(StripRules, KindWithoutTextShowsTheProblemButLogsTheSource) {
    // Built by hand, because a kind of 2 without text is not what buildTranslationLine gives in
    // the cases above. The row needs a text to show a translation, so it falls back to the
    // problem, or to the general message if that is empty too.
    VeltoUI::TranslationLine line;
    line.kind = 2;
    line.source = "Libre";
    EXPECT_EQ(VeltoUI::translationRowText(line), "No translation for this line");
    line.problem = "Libre failed: x";
    EXPECT_EQ(VeltoUI::translationRowText(line), "Libre failed: x");
    // The description goes by kind and source alone, so the problem does not show up in it.
    EXPECT_EQ(VeltoUI::describeTranslation(line), "from Libre");
}

} // namespace
