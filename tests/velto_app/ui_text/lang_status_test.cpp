/*
 * Checks how a translation is judged against English and how the interface language is picked.
 * Small languages are parsed from literal text, status compares one with English, and its summary
 * is matched word for word. The choice is tested separately on plain lists of codes, with no
 * parsing involved. Expected strings are exact, so rewording a summary or a note means changing
 * the tables here too.
 */
#include <gtest/gtest.h>

#include "velto_app/ui_text/lang.h"

using namespace VeltoUI::Lang;

namespace {

// The reference has two plain phrases and one plural, spread over the areas card and anki. The
// expected counts below depend on exactly this set.
Language english() {
    Language en;
    en.code = "en";
    parseInto(en, "_language", "language = English\nplural = en\n");
    parseInto(en, "card", "card.title = Card\ncard.n[one] = {count} deck\ncard.n[other] = {count} decks\n");
    parseInto(en, "anki", "anki.title = Decks\n");
    return en;
}

// The default anki text is reviewed and up to date, so a case that varies the card text gets its
// faults from there alone. An empty anki text means that area is never parsed, which differs from
// parsing a file without phrases.
Language russian(std::string_view card, std::string_view anki = "reviewed = x, y\n# en: Decks\nanki.title = Колоды\n") {
    Language ru;
    ru.code = "ru";
    parseInto(ru, "_language", "language = Русский\nplural = ru\n");
    parseInto(ru, "card", card);
    if (!anki.empty()) parseInto(ru, "anki", anki);
    return ru;
}

// Each "# en:" line repeats the English source the translation was made from; for a plural that is
// both English forms joined with a bar.
constexpr const char* kGoodCard =
    "reviewed = x, y\n# en: Card\ncard.title = Карточка\n"
    "# en: {count} deck | {count} decks\ncard.n[one] = {count} колода\ncard.n[few] = {count} колоды\ncard.n[many] = {count} колод\n";

} // namespace

TEST(LangStatus, Judgements) {
    const Language en = english();
    struct Case {
        const char* name;
        Language language;
        bool released;
        std::string summary;
    };
    // Most rows break one thing in the good card. A phrase lacking a needed form counts once as
    // missing, not also as stale: the plain card.n has no "# en:" line and still gives just "1
    // missing". A phrase English lacks does no harm.
    std::vector<Case> cases;
    cases.push_back({"complete", russian(kGoodCard), true, "released"});
    cases.push_back({"an extra phrase English lacks", russian(std::string(kGoodCard) + "card.extra = лишнее\n"), true, "released"});
    cases.push_back({"no few form", russian("reviewed = x, y\n# en: Card\ncard.title = Карточка\n# en: {count} deck | {count} decks\n"
                                            "card.n[one] = а\ncard.n[many] = в\n"), false, "draft: 1 missing"});
    cases.push_back({"plain where English is plural", russian("reviewed = x, y\n# en: Card\ncard.title = Карточка\ncard.n = а\n"), false, "draft: 1 missing"});
    cases.push_back({"no en line", russian("reviewed = x, y\ncard.title = Карточка\n# en: {count} deck | {count} decks\n"
                                           "card.n[one] = а\ncard.n[few] = б\ncard.n[many] = в\n"), false, "draft: 1 stale"});
    cases.push_back({"old English recorded", russian("reviewed = x, y\n# en: Old card\ncard.title = Карточка\n# en: {count} deck | {count} decks\n"
                                                     "card.n[one] = а\ncard.n[few] = б\ncard.n[many] = в\n"), false, "draft: 1 stale"});
    cases.push_back({"not reviewed", russian("# en: Card\ncard.title = Карточка\n# en: {count} deck | {count} decks\n"
                                             "card.n[one] = а\ncard.n[few] = б\ncard.n[many] = в\n"), false, "draft: 1 area unreviewed"});
    // One absent file shows up twice: anki.title is missing, and its area has no file.
    cases.push_back({"no anki file", russian(kGoodCard, ""), false, "draft: 1 missing, 1 area without a file"});
    cases.push_back({"file problems", russian(std::string(kGoodCard) + "oops\nagain\n"), false, "draft: 2 file problems"});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Status s = status(c.language, en);
        EXPECT_EQ(s.released, c.released);
        EXPECT_EQ(s.summary(), c.summary);
    }

    // English is released even when one of its lines cannot be parsed, while the same kind of line
    // turns a translation into a draft.
    Language enWithProblems = english();
    parseInto(enWithProblems, "card", "broken line");
    EXPECT_TRUE(status(enWithProblems, en).released);
    EXPECT_TRUE(status(en, en).released);

    // A default Status is a draft with nothing to list, so the bare prefix remains. Counts of zero
    // are left out of the summary.
    Status empty;
    EXPECT_EQ(empty.summary(), "draft:");
    Status several;
    several.missing = std::vector<std::string>(12, "k");
    several.stale = {"a", "b", "c"};
    several.unreviewed = {"card"};
    EXPECT_EQ(several.summary(), "draft: 12 missing, 3 stale, 1 area unreviewed");
}

TEST(LangStatus, ListsAreSorted) {
    Language en;
    en.code = "en";
    // The keys are written out of order on purpose, so that the sorted result cannot come from
    // file order.
    parseInto(en, "card", "card.b = B\ncard.a = A\ncard.c = C\n");
    Language ru;
    ru.code = "ru";
    // The phrase has no recorded English and the text has no reviewed line, so card.c is stale and
    // its area unreviewed.
    parseInto(ru, "card", "card.c = В\n");
    const Status s = status(ru, en);
    EXPECT_EQ(s.missing, (std::vector<std::string>{"card.a", "card.b"}));
    EXPECT_EQ(s.stale, (std::vector<std::string>{"card.c"}));
    EXPECT_EQ(s.unreviewed, (std::vector<std::string>{"card"}));
}

TEST(LangStatus, ChooseTable) {
    struct Case {
        const char* name;
        const char* setting;
        std::vector<std::string> desktop;
        std::vector<std::string> offered;
        std::vector<std::string> released;
        Choice expected;
    };
    const std::vector<std::string> both = {"en", "ru"};
    // In the expected choice, how is 0 for the setting, 1 for the desktop and 2 for the default. A
    // setting must match an offered code whole, so ru-RU fails, while a desktop entry matches by
    // its language part in any letter case: RU-ru gives ru. The setting may pick an offered draft;
    // the desktop passes over it, so uk-UA yields to ru. The note is filled when a non-empty
    // setting was turned down.
    const std::vector<Case> cases = {
        {"setting wins", "ru", {"de-DE"}, both, both, {"ru", 0, ""}},
        {"unknown setting, desktop decides", "xx", {"de-DE", "RU-ru"}, both, both,
         {"ru", 1, "the setting names 'xx', which is not a released language in this build"}},
        {"released but not offered", "ru", {}, {"en"}, both, {"en", 2, "the setting names 'ru', which is not offered in this build"}},
        {"setting matched whole", "ru-RU", {}, both, both, {"en", 2, "the setting names 'ru-RU', which is not a released language in this build"}},
        {"nothing offered on the desktop", "", {"de-DE", "fr"}, both, both, {"en", 2, ""}},
        {"empty desktop list", "", {}, both, both, {"en", 2, ""}},
        {"a draft on the desktop is passed over", "", {"uk-UA", "ru"}, {"en", "ru", "uk"}, both, {"ru", 1, ""}},
        {"a draft through the setting", "uk", {}, {"en", "ru", "uk"}, both, {"uk", 0, ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Choice got = choose(c.setting, c.desktop, c.offered, c.released);
        EXPECT_EQ(got.code, c.expected.code);
        EXPECT_EQ(got.how, c.expected.how);
        EXPECT_EQ(got.note, c.expected.note);
    }
}
