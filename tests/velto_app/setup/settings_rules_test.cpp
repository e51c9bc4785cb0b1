// The settings screen's rules that hold apart from drawing: the reading strip's day fields and
// the tour chapters' saved states as the screen shows them.
#include "velto_app/setup/settings_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "velto_app/setup/size_text.h"
#include "velto_app/ui_text/ui_text.h"

namespace {

// typed is the new value of the edited field and other the value standing in the second field;
// learning and known are the pair expected afterwards.
struct DaysCase {
    const char* what;
    bool learningField;
    int typed;
    int other;
    int learning;
    int known;
};

// Learning stays within 1 to 364 and known within 2 to 365. The edited field wins and the other
// gives way: 9 typed for learning over known 5 gives 9 and 10.
TEST(SettingsRules, DayFieldsClampAndKeepLearningBelowKnown) {
    const DaysCase cases[] = {
        {"learning 0 is raised to 1", true, 0, 5, 1, 5},
        {"learning 400 is cut to 364, known follows", true, 400, 365, 364, 365},
        {"learning 9 over known 5 pushes known to 10", true, 9, 5, 9, 10},
        {"learning below known keeps known", true, 3, 5, 3, 5},
        {"known 2 under learning 3 pulls learning to 1", false, 2, 3, 1, 2},
        {"known 1 is raised to 2", false, 1, 1, 1, 2},
        {"known 999 is cut to 365", false, 999, 2, 2, 365},
    };
    for (const DaysCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Both functions take the edited value first, so the order of learning and known is
        // swapped between them.
        const VeltoSettings::Familiarity f = c.learningField ? VeltoSettings::afterLearningEdit(c.typed, c.other)
                                                             : VeltoSettings::afterKnownEdit(c.typed, c.other);
        EXPECT_EQ(f.learning, c.learning);
        EXPECT_EQ(f.known, c.known);
        EXPECT_LT(f.learning, f.known);
    }
}

TEST(SettingsRules, ChapterStatesReadFromTheirSavedText) {
    // The expected texts are English, so the language is set here rather than left to whichever
    // test ran before.
    VeltoUI::Text::initFrom("en", {}, false);
    const struct {
        const char* saved;
        int steps;
        const char* shown;
    } cases[] = {
        {"not_started", 6, "Not started"},
        {"in_progress:2", 7, "Step 3 of 7"},
        {"in_progress:0", 4, "Step 1 of 4"},
        {"in_progress:7", 7, "Not started"},   // past the chapter's last step
        {"in_progress:x", 7, "Not started"},   // unreadable
        {"in_progress:2x", 7, "Not started"},
        {"done", 5, "Done"},
        {"skipped", 5, "Skipped"},
        {"", 5, "Not started"},
    };
    // The saved step counts from 0: "in_progress:2" of 7 is shown as step 3, and 6 is the last one
    // valid. The number must be the whole rest of the text, so "2x" is not read as 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        EXPECT_EQ(VeltoSettings::chapterStateText(c.saved, c.steps), c.shown);
    }
}

} // namespace

namespace {

// Sizes as the setup and settings screens give them, from the bytes of the data.
TEST(SettingsRules, SizesReadAsTheLearnerExpects) {
    VeltoUI::Text::initFrom("en", {}, false);
    // KB are rounded up, so 1025 bytes give 2 KB and a single byte never shows as 0. MB go to the
    // nearest: 54 MB and 400 KB is 54.39, shown as 54, while 160 MB and 600 KB is 160.59, shown as
    // 161. GB keep one decimal.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {1, "1 KB"},
        {1024, "1 KB"},
        {1025, "2 KB"},
        {820 * 1024, "820 KB"},
        {1024 * 1024, "1 MB"},
        {54 * 1024 * 1024 + 400 * 1024, "54 MB"},
        {160 * 1024 * 1024 + 600 * 1024, "161 MB"},
        {std::uint64_t{1288490188}, "1.2 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(VeltoUI::sizeText(bytes), text) << bytes;
}

} // namespace
