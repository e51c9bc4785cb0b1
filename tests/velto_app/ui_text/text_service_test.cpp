/*
 * Exercises the process-wide text service from loading embedded files to the strings a window
 * shows. The fixture loads a small English and Russian set before each test and resets the service
 * afterwards; tests that need another set load it over the first. Calls then go through the
 * current language, with English and finally the key itself as fallbacks. Several tests also read
 * the log, and the last one runs lookups against a second thread that switches languages.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "log_capture.h"
#include "velto_app/ui_text/ui_text.h"

using namespace VeltoUI;
using VeltoUI::Lang::EmbeddedLanguageFile;

namespace {

EmbeddedLanguageFile file(const char* code, const char* area, const char* text) {
    // The size leaves out the terminating null.
    return {code, area, text, std::strlen(text)};
}

const char* const kEnLanguage = "language = English\nplural = en\n";
// Seven phrases, a number the Ukrainian summary below relies on. The one form of card.lookups has
// no {count}, which makes it visible in a result which form was chosen.
const char* const kEnCard =
    "card.title = Card\n"
    "card.only_en = Only English\n"
    "card.greet = Hello, {name}!\n"
    "card.hotkey = Press {key:hotkeys.capture} for {name}\n"
    "card.decks[one] = {count} deck\ncard.decks[other] = {count} decks\n"
    "card.lookups[one] = looked up once\ncard.lookups[other] = looked up {count} times\n"
    "card.pitch.name.heiban = flat\n";
// The space is written as \s because a bare one at the end of the line would be trimmed away.
const char* const kEnCommon = "common.list_separator = ,\\s\n";
const char* const kRuLanguage = "language = Русский\nplural = ru\n";
// Leaves out card.only_en and card.lookups, so the fallback to English can be tested with Russian
// active.
const char* const kRuCard =
    "reviewed = team, 2026\n"
    "# en: Card\ncard.title = Карточка\n"
    "# en: Hello, {name}!\ncard.greet = Привет, {name}!\n"
    "# en: Press {key:hotkeys.capture} for {name}\ncard.hotkey = Нажмите {key:hotkeys.capture}: {name}\n"
    "# en: {count} deck | {count} decks\ncard.decks[one] = {count} колода\ncard.decks[few] = {count} колоды\ncard.decks[many] = {count} колод\n"
    "# en: flat\ncard.pitch.name.heiban = ровный\n";
const char* const kRuCommon = "reviewed = team, 2026\n# en: ,\\s\ncommon.list_separator = ,\\s\n";
// The rest of the Russian card area, in a second file: without it Russian is a draft.
const char* const kRuCardRest =
    "reviewed = team, 2026\n"
    "# en: Only English\ncard.only_en = Только по-английски\n"
    "# en: looked up once | looked up {count} times\n"
    "card.lookups[one] = найдено {count} раз\ncard.lookups[few] = найдено {count} раза\ncard.lookups[many] = найдено {count} раз\n";
// A draft: nothing reviewed.
const char* const kUkLanguage = "language = Українська\nplural = ru\n";
// One phrase with neither a recorded English text nor a reviewed line, so it counts as stale and
// its area as unreviewed.
const char* const kUkCard = "card.title = Картка\n";

std::vector<EmbeddedLanguageFile> fixtureFiles(bool withUkrainian = false, bool russianComplete = true) {
    // Deliberately out of order: the service sorts them.
    std::vector<EmbeddedLanguageFile> files = {
        file("ru", "card", kRuCard), file("en", "common", kEnCommon), file("ru", "_language", kRuLanguage),
        file("en", "card", kEnCard), file("ru", "common", kRuCommon), file("en", "_language", kEnLanguage),
    };
    // A second file for the same area adds to the first rather than replacing it.
    if (russianComplete) files.push_back(file("ru", "card", kRuCardRest));
    if (withUkrainian) {
        files.push_back(file("uk", "card", kUkCard));
        files.push_back(file("uk", "_language", kUkLanguage));
    }
    return files;
}

class TextService : public ::testing::Test {
protected:
    // After this load the current language is English and drafts are not offered; a test that
    // wants drafts calls initFrom with true.
    void SetUp() override { Text::useFilesForTests(fixtureFiles()); }
    void TearDown() override { Text::resetForTests(); }
};

std::vector<std::string> codes(const std::vector<Text::LanguageInfo>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.code);
    return out;
}

} // namespace

TEST_F(TextService, LoadsInOrderAndStartsInEnglish) {
    Text::useFilesForTests(fixtureFiles(true));
    EXPECT_EQ(Text::currentCode(), "en");
    // Drafts appear in allLanguages but not here.
    EXPECT_EQ(codes(Text::available()), (std::vector<std::string>{"en", "ru"}));
    const auto all = Text::allLanguages();
    ASSERT_EQ(codes(all), (std::vector<std::string>{"en", "ru", "uk", "pseudo"}));
    EXPECT_EQ(all[1].name, "Русский");
    EXPECT_FALSE(all[1].draft);
    EXPECT_EQ(all[1].summary, "released");
    EXPECT_TRUE(all[2].draft);
    // English has eight phrases, seven in card and one in common. Ukrainian has just card.title,
    // which leaves seven missing, and it has no common file at all.
    EXPECT_EQ(all[2].summary, "draft: 7 missing, 1 stale, 1 area unreviewed, 1 area without a file");
    EXPECT_TRUE(all[3].draft);
    EXPECT_EQ(all[3].summary, "generated from English");
    EXPECT_EQ(all[3].name, VeltoUI::Lang::pseudo("Pseudo-language"));
}

TEST_F(TextService, NoEnglishFilesShowKeys) {
    LogCapture log;
    Text::useFilesForTests({file("ru", "_language", kRuLanguage), file("ru", "card", kRuCard)});
    // Russian does hold this key, but the current language is English and the lookup does not
    // reach over to Russian.
    EXPECT_FALSE(Text::has("card.title"));
    EXPECT_STREQ(Text::tr("card.title"), "card.title");
    // The name is there even though no file declared it.
    EXPECT_EQ(Text::allLanguages().front().name, "English");
    EXPECT_EQ(log.count("Interface text: no English files are built in; every phrase will show as its key"), 1);
}

TEST_F(TextService, TrFallsBackToEnglishThenToTheKey) {
    LogCapture log;
    Text::useFilesForTests(fixtureFiles(false, false));
    Text::initFrom("ru", {}, true);  // an incomplete Russian is offered only as a draft
    EXPECT_EQ(Text::currentCode(), "ru");
    EXPECT_STREQ(Text::tr("card.title"), "Карточка");
    EXPECT_STREQ(Text::tr("card.only_en"), "Only English");
    EXPECT_STREQ(Text::tr("card.decks"), "{count} колод");   // the greatest form present
    const char* missing = Text::tr("card.nowhere");
    EXPECT_STREQ(missing, "card.nowhere");
    // Compares addresses, not characters: a shown key is stored once, and later calls return the
    // same pointer.
    EXPECT_EQ(Text::tr("card.nowhere"), missing);
    // The key is asked for again after a language change and after a reset with a fresh load, yet
    // it is logged once. What has been reported outlives the reset, so another test using this key
    // earlier in the same run would leave the count here at 0.
    Text::setLanguage("en");
    Text::tr("card.nowhere");
    Text::resetForTests();
    Text::useFilesForTests(fixtureFiles(false, false));
    Text::tr("card.nowhere");
    EXPECT_EQ(log.count("no phrase 'card.nowhere' in English either; the key is shown"), 1);
    EXPECT_STREQ(Text::tr("card.lookups"), "looked up {count} times");
    // A phrase only English has is inflected by the English rule inside a Russian interface.
    EXPECT_EQ(Text::currentCode(), "en");
    Text::initFrom("ru", {}, true);
    EXPECT_EQ(Text::currentCode(), "ru");
    EXPECT_EQ(Text::plural("card.lookups", 1), "looked up once");
    // By the Russian rule 21 would be one and give "looked up once"; the English rule makes it
    // other.
    EXPECT_EQ(Text::plural("card.lookups", 21), "looked up 21 times");
}

TEST_F(TextService, LabelsKeepTheirIdentityAcrossLanguages) {
    // Dear ImGui takes a widget's identity from the part after ###, so a tab keeps its state when
    // the visible text is translated. Without an id of its own, the key serves as one.
    const std::string en = Text::label("card.title", "tab");
    EXPECT_EQ(en, "Card###tab");
    EXPECT_STREQ(Text::label("card.title"), "Card###card.title");
    ASSERT_TRUE(Text::setLanguage("ru"));
    EXPECT_EQ(std::string(Text::label("card.title", "tab")), "Карточка###tab");
    // Both sides are pointers, so this checks that a repeated call returns the same stored label.
    EXPECT_EQ(Text::label("card.title", "tab"), Text::label("card.title", "tab"));
}

TEST_F(TextService, FillAndPlural) {
    EXPECT_EQ(Text::fill("card.greet", {{"name", "Aya"}}), "Hello, Aya!");
    // The {key:...} part is passed through for a later step, while {name} is filled as usual.
    EXPECT_EQ(Text::fill("card.hotkey", {{"name", "capture"}}), "Press {key:hotkeys.capture} for capture");
    struct Case {
        long long n;
        const char* en;
        const char* ru;
    };
    // Covers the turning points of the Russian rule: 21 takes one, 22 few, but 11 and 111 many.
    // The sign stays in the text though it does not affect the form.
    const Case cases[] = {
        {0, "0 decks", "0 колод"},      {1, "1 deck", "1 колода"},       {2, "2 decks", "2 колоды"},
        {5, "5 decks", "5 колод"},      {11, "11 decks", "11 колод"},    {21, "21 decks", "21 колода"},
        {22, "22 decks", "22 колоды"},  {25, "25 decks", "25 колод"},    {101, "101 decks", "101 колода"},
        {111, "111 decks", "111 колод"}, {-1, "-1 deck", "-1 колода"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        ASSERT_TRUE(Text::setLanguage("en"));
        EXPECT_EQ(Text::plural("card.decks", c.n), c.en);
        ASSERT_TRUE(Text::setLanguage("ru"));
        EXPECT_EQ(Text::plural("card.decks", c.n), c.ru);
    }
    // Russian is still active from the last pass of the loop. 21 takes the one form, and here that
    // form does contain {count}.
    EXPECT_EQ(Text::plural("card.lookups", 21), "найдено 21 раз");
    // The count the service puts first wins over the caller's.
    EXPECT_EQ(Text::plural("card.decks", 3, {{"count", "many"}}), "3 колоды");
    // A phrase without plural forms gives its plain text whatever the count; an unknown key comes
    // back as itself.
    EXPECT_EQ(Text::plural("card.greet", 3, {{"name", "Ая"}}), "Привет, Ая!");
    EXPECT_EQ(Text::plural("card.none", 3), "card.none");
}

TEST_F(TextService, PseudoLanguage) {
    Text::initFrom("pseudo", {}, true);
    EXPECT_EQ(Text::currentCode(), "pseudo");
    EXPECT_STREQ(Text::tr("card.title"), "[Çáгð ~]");
    // A key shown for want of a phrase is not turned into pseudo text.
    EXPECT_STREQ(Text::tr("card.none"), "card.none");
    // The form is converted first and filled afterwards, so the inserted number is not altered or
    // padded.
    EXPECT_EQ(Text::plural("card.decks", 1), Lang::fill(Lang::pseudo("{count} deck"), {{"count", "1"}}));
    EXPECT_EQ(Text::label("card.title", "x"), std::string("[Çáгð ~]###x"));
}

TEST_F(TextService, LanguageChangesBumpTheGeneration) {
    LogCapture log;
    const auto g0 = Text::generation();
    // Setting the language that is already active still counts as a change.
    EXPECT_TRUE(Text::setLanguage("en"));
    EXPECT_EQ(Text::generation(), g0 + 1);
    EXPECT_FALSE(Text::setLanguage("xx"));
    EXPECT_FALSE(Text::setLanguage("pseudo"));  // drafts are not shown
    // Refused languages leave the generation alone, so anything cached against it stays valid.
    EXPECT_EQ(Text::generation(), g0 + 1);
    // Each of the two calls adds one, the second although Russian is already active, which brings
    // the total to g0 + 3.
    EXPECT_EQ(Text::followWindows({"de-DE", "ru-RU"}), "ru");
    EXPECT_EQ(Text::followWindows({"ru"}), "ru");
    EXPECT_EQ(Text::generation(), g0 + 3);
    const std::string text = log.text();
    EXPECT_NE(text.find("Interface language changed: en -> en ["), std::string::npos);
    EXPECT_NE(text.find("Interface language: 'xx' is not offered in this build; staying with en"), std::string::npos);
    EXPECT_NE(text.find("Interface language changed: ru -> ru (the desktop's language)"), std::string::npos);
}

TEST_F(TextService, InitFromLogsTheChoice) {
    LogCapture log;
    Text::useFilesForTests(fixtureFiles(true));
    // Neither a setting nor a desktop list, so English is the default and the log shows the empty
    // list as a dash.
    Text::initFrom("", {}, false);
    // Drafts are offered this time, yet uk-UA is passed over because the desktop may pick released
    // languages only; ru-RU comes next and matches ru.
    Text::initFrom("xx", {"uk-UA", "ru-RU"}, true);
    EXPECT_EQ(Text::currentCode(), "ru");
    const std::string text = log.text();
    EXPECT_NE(text.find("Interface language: en (default; desktop: -) ["), std::string::npos) << text;
    EXPECT_NE(text.find("Interface language: ru (the desktop's language; desktop: uk-UA, ru-RU); the setting names 'xx', "
                        "which is not a released language in this build"),
              std::string::npos);
    // Written by the first initFrom, which did not offer drafts. The "drafts are shown" text below
    // comes from the second.
    EXPECT_NE(text.find("Interface language uk: draft: 7 missing, 1 stale, 1 area unreviewed, 1 area without a file (not offered)"),
              std::string::npos);
    EXPECT_NE(text.find("(offered: drafts are shown)"), std::string::npos);
    EXPECT_NE(text.find("Interface language ru: released ["), std::string::npos);
}

TEST_F(TextService, TermsSlugsListsAndWide) {
    LogCapture log;
    // The term is turned into a slug before the lookup, so "Heiban" finds the key ending in
    // heiban.
    EXPECT_EQ(Text::term("card.pitch.name.", "Heiban"), "flat");
    EXPECT_EQ(Text::term("card.pitch.name.", ""), "");
    EXPECT_EQ(Text::term("card.pitch.name.", "odaka"), "odaka");
    EXPECT_EQ(Text::term("card.pitch.name.", "odaka"), "odaka");
    // Two lookups of the unknown term produce a single log line.
    EXPECT_EQ(log.count("Interface text: no phrase card.pitch.name.odaka for the term \"odaka\"; shown as given"), 1);
    ASSERT_TRUE(Text::setLanguage("ru"));
    EXPECT_EQ(Text::term("card.pitch.name.", "heiban"), "ровный");

    // Letters are lowered, each run of other characters becomes one underscore, and none is left
    // at the ends. Text without ASCII letters or digits gives an empty slug.
    const std::pair<const char*, const char*> slugs[] = {
        {"i-adjective", "i_adjective"}, {"  --Godan verb!! ", "godan_verb"}, {"日本語", ""}, {"A1  b2", "a1_b2"}};
    for (const auto& [text, slug] : slugs) EXPECT_EQ(Text::slug(text), slug) << text;
    // The value is appended as given here, with its capital and space, not as the slug heiban_x.
    EXPECT_EQ(Text::keyFor("card.pitch.desc.", "Heiban x"), "card.pitch.desc.Heiban x");

    EXPECT_EQ(Text::list({}), "");
    EXPECT_EQ(Text::list({"a"}), "a");
    // A separator goes in once some text has been gathered: the two leading empty items add
    // nothing, but the one after a leaves its separator behind.
    EXPECT_EQ(Text::list({"", "", "a", "", "b"}), "a, , b");

    EXPECT_EQ(Text::wide("aЖ日"), std::wstring(L"aЖ日"));
    // The last two bytes begin a three-byte character that never ends; the incomplete tail is
    // dropped and the text before it kept.
    EXPECT_EQ(Text::wide("ab\xE6\x97"), std::wstring(L"ab"));
    // U+1F600 lies beyond 16 bits. Less 0x10000 it is 0xF600, whose upper ten bits give 0xD83D and
    // lower ten 0xDE00. Two units are expected, as on Windows, where wchar_t has 16 bits.
    const std::wstring smile = Text::wide("\xF0\x9F\x98\x80");
    ASSERT_EQ(smile.size(), 2u);
    EXPECT_EQ(static_cast<unsigned>(smile[0]), 0xD83Du);
    EXPECT_EQ(static_cast<unsigned>(smile[1]), 0xDE00u);
}

TEST_F(TextService, NumbersFollowTheInterfaceLanguage) {
    EXPECT_EQ(Text::number(1234567LL), "1,234,567");
    EXPECT_EQ(Text::number(-1234.5, 2), "-1,234.50");
    // The number of decimals is held between 0 and 9: -1 acts as 0, and 12 gives nine digits.
    EXPECT_EQ(Text::number(2.5, -1), Text::number(2.5, 0));
    EXPECT_EQ(Text::number(0.5, 12), "0.500000000");
    ASSERT_TRUE(Text::setLanguage("ru"));
    // Groups are parted by a no-break space, C2 A0 in UTF-8. The literal is split after each one
    // because a hex escape would swallow the digits that follow.
    EXPECT_EQ(Text::number(1234567LL), "1\xC2\xA0" "234\xC2\xA0" "567");
    EXPECT_EQ(Text::number(1.25, 2), "1,25");
}

// A text filled from a cached home (a pseudo text or a shown key) while another thread keeps
// switching the language: the filled text must never be torn or come from freed memory.
TEST_F(TextService, FillRacesALanguageChangeSafely) {
    LogCapture log;
    Text::initFrom("pseudo", {}, true);
    // The allowed results are worked out before the second thread starts, so the loop only
    // compares strings.
    const std::string pseudoGreet = Lang::fill(Lang::pseudo("Hello, {name}!"), {{"name", "x"}});
    const std::string pseudoJoined = "a" + Lang::pseudo(", ") + "b";
    std::atomic<bool> stop{false};
    std::thread switcher([&] {
        bool toPseudo = false;
        // The first switch goes to English, since pseudo is already active, and the two then
        // alternate until stop is set.
        while (!stop.load()) {
            Text::setLanguage(toPseudo ? "pseudo" : "en");
            toPseudo = !toPseudo;
        }
    });
    int bad = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string greet = Text::fill("card.greet", {{"name", "x"}});
        // Either language is a right answer, as the switch may fall before or after the call; a
        // mixture of both is not.
        if (greet != "Hello, x!" && greet != pseudoGreet) ++bad;
        // The placeholder is part of the key, so the text being filled is the shown key itself and
        // the result is the same in both languages.
        const std::string missing = Text::fill("card.missing_{name}", {{"name", "x"}});
        if (missing != "card.missing_x") ++bad;
        const std::string joined = Text::list({"a", "b"});
        if (joined != "a, b" && joined != pseudoJoined) ++bad;
    }
    // The thread has to end before the test does: destroying a joinable std::thread terminates the
    // program, and TearDown resets the service the thread is using.
    stop = true;
    switcher.join();
    EXPECT_EQ(bad, 0);
}
