/*
 * Checks the release notes from their text to what the user is offered. parseNotes turns the text
 * into entries in the order they are written, and entriesSince picks a range of them by version.
 * decideGreeting and offerNewTour work from versions and flags alone. The last test looks at the
 * notes built into the program.
 */
#include <gtest/gtest.h>

#include "velto_app/shell/release_notes.h"

namespace {
using namespace VeltoUI::Release;

TEST(ReleaseNotes, HeadingsAndTheirHeadlines) {
    // A heading needs a space after the two signs, so the third line makes no entry and four lines
    // give three. Only the first dash after the version is dropped; a second one belongs to the
    // headline.
    const auto e = parseNotes(
        "## 0.70.47 \xE2\x80\x94 A tour\n"
        "## 0.70.46\n"
        "##0.70.45 no heading\n"
        "## 0.70.44 \xE2\x80\x93 \xE2\x80\x93 twice\n");
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].version, "0.70.47");
    EXPECT_EQ(e[0].headline, "A tour");
    EXPECT_EQ(e[1].headline, "");
    EXPECT_EQ(e[2].version, "0.70.44");
    EXPECT_EQ(e[2].headline, "\xE2\x80\x93 twice");
}

TEST(ReleaseNotes, ChangesAndTheirContinuations) {
    // A change before the first heading is dropped. Indented lines join the change above with one
    // space, but an indented dash starts a new change, and a blank line ends the current one, so
    // the indented line after the gap is lost.
    const auto e = parseNotes(
        "- before any release\n"
        "## 1.0\r\n"
        "- first\n"
        "  goes on\n"
        "\tand on\n"
        "  - second\n"
        "- third\n"
        "\n"
        "  ignored after the gap\n"
        "- x\n"
        "  y\n");
    ASSERT_EQ(e.size(), 1u);
    const std::vector<std::string> want = {"first goes on and on", "second", "third", "x y"};
    EXPECT_EQ(e[0].changes, want);
}

TEST(ReleaseNotes, VersionsCompareByNumericComponents) {
    struct Case {
        const char* a;
        const char* b;
        int want;
    };
    // Parts compare as numbers, so 47 beats 5, and missing parts count as 0. Letters after the
    // digits are ignored, and a part with no digits is 0.
    const Case cases[] = {{"0.70", "0.70.0", 0}, {"0.70.47", "0.70.5", 1}, {"", "0.1", -1},
                          {"", "", 0},           {"2a", "2", 0},           {"a.1", "0.1", 0}};
    for (const Case& c : cases) EXPECT_EQ(compareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(ReleaseNotes, EntriesSinceAWindow) {
    const auto all = parseNotes("## 0.70.48\n## 0.70.47\n## 0.70.46\n## 0.70.45\n## 0.70.44\n");
    // The lower version is left out and the upper one kept: above 0.70.44 and up to 0.70.47 gives
    // 47, 46 and 45.
    const auto since = entriesSince(all, "0.70.44", "0.70.47", 4);
    ASSERT_EQ(since.size(), 3u);
    EXPECT_EQ(since[0].version, "0.70.47");
    EXPECT_EQ(since[2].version, "0.70.45");
    const auto newest = entriesSince(all, "", "0.70.47", 4);
    // 0.70.48 stays out here too, and the limit of 4 ends the list at 0.70.44.
    ASSERT_EQ(newest.size(), 4u);
    EXPECT_EQ(newest[3].version, "0.70.44");
    EXPECT_TRUE(entriesSince(all, "", "", 0).empty());
}

TEST(ReleaseNotes, GreetingAndTourOffer) {
    // The running version comes first, the last seen one second: 2 follows an upgrade, 0 the same
    // version or a step back to an older one.
    EXPECT_EQ(decideGreeting("0.70.47", "0.70.46", true), 2);
    EXPECT_EQ(decideGreeting("0.70.47", "", false), 1);
    EXPECT_EQ(decideGreeting("0.70.47", "0.70.47", true), 0);
    EXPECT_EQ(decideGreeting("0.70.47", "0.71.0", true), 0);
    // The tour is offered only when the first flag is set and both others are clear.
    EXPECT_TRUE(offerNewTour(true, false, false));
    EXPECT_FALSE(offerNewTour(true, true, false));
    EXPECT_FALSE(offerNewTour(true, false, true));
    EXPECT_FALSE(offerNewTour(false, false, false));
}

TEST(ReleaseNotes, TheEmbeddedNotesHoldTheRunningVersion) {
    const auto& notes = embeddedNotes();
    ASSERT_FALSE(notes.empty());
    // The newest entry must stand first, and this number has to move with each release.
    EXPECT_EQ(notes.front().version, "0.70.47");
    EXPECT_FALSE(notes.front().headline.empty());
    EXPECT_GE(notes.front().changes.size(), 3u);
}

} // namespace
