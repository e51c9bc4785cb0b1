/*
 * Pins down the pure text rules of the interface languages with tables of input and expected
 * output: plural categories, placeholder scanning and filling, the pseudo-language, escaping, and
 * the lookup of a phrase. The functions are called directly on literals or hand-built Language
 * objects, so no loaded language files are needed. In the table tests SCOPED_TRACE names the
 * failing row, and the remaining rows still run because EXPECT does not stop the test.
 */
#include <gtest/gtest.h>

#include <climits>

#include "velto_app/ui_text/lang.h"
#include "velto_app/ui_text/lang_helpers.h"

using namespace VeltoUI::Lang;

TEST(LangRules, PluralCategoryTable) {
    struct Case {
        long long n;
        PluralCategory en;
        PluralCategory ru;
    };
    using C = PluralCategory;
    // Russian goes by the last two digits: 21 and 101 end in 1 and take one, but 11 and 111 take
    // many. The sign is ignored, so -21 equals 21. LLONG_MIN has no positive counterpart in long
    // long, so plain negation cannot give its magnitude; it ends in 08, hence many.
    const Case cases[] = {
        {0, C::other, C::many},   {1, C::one, C::one},       {-1, C::one, C::one},     {2, C::other, C::few},
        {4, C::other, C::few},    {5, C::other, C::many},    {11, C::other, C::many},  {12, C::other, C::many},
        {14, C::other, C::many},  {20, C::other, C::many},   {21, C::other, C::one},   {-21, C::other, C::one},
        {22, C::other, C::few},   {25, C::other, C::many},   {101, C::other, C::one},  {111, C::other, C::many},
        {112, C::other, C::many}, {123, C::other, C::few},   {1001, C::other, C::one}, {1012, C::other, C::many},
        {1000001, C::other, C::one}, {LLONG_MIN, C::other, C::many},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(category(PluralRule::en, c.n), c.en);
        EXPECT_EQ(category(PluralRule::ru, c.n), c.ru);
    }
}

TEST(LangRules, CategoryNamesAndSets) {
    EXPECT_STREQ(categoryName(PluralCategory::one), "one");
    EXPECT_STREQ(categoryName(PluralCategory::few), "few");
    EXPECT_STREQ(categoryName(PluralCategory::many), "many");
    // Values cast from outside the named ones must still give an answer: a category falls back to
    // other, and a rule to the English pair of one and other.
    EXPECT_STREQ(categoryName(static_cast<PluralCategory>(7)), "other");
    EXPECT_EQ(categoriesOf(PluralRule::ru), (std::vector<PluralCategory>{PluralCategory::one, PluralCategory::few, PluralCategory::many}));
    EXPECT_EQ(categoriesOf(static_cast<PluralRule>(5)), (std::vector<PluralCategory>{PluralCategory::one, PluralCategory::other}));
}

TEST(LangRules, Placeholders) {
    // Names come back in order of first appearance, with repeats dropped.
    EXPECT_EQ(placeholdersOf("{b} {a} {b}"), (std::vector<std::string>{"b", "a"}));
    // Capitals, digits, a leading space and an empty name each disqualify a brace pair, so it
    // stays ordinary text.
    EXPECT_TRUE(placeholdersOf("{Name} {x1} { a} {}").empty());
    EXPECT_EQ(placeholdersOf("{{name}}"), (std::vector<std::string>{"name"}));
    EXPECT_EQ(placeholdersOf("Press {key:hotkeys.capture} ({count})"), (std::vector<std::string>{"key:hotkeys.capture", "count"}));
    EXPECT_TRUE(placeholdersOf("{ {a").empty());
}

TEST(LangRules, FillTable) {
    struct Case {
        const char* text;
        OwnedPairs values;
        const char* result;
    };
    // Filling is a single pass: a value that itself reads {a} is not expanded again. With
    // duplicate names the first pair wins, an unknown name stays in braces, and an empty value
    // removes its placeholder. A key: placeholder is left standing even when a value is supplied
    // for it.
    const Case cases[] = {
        {"{{name}}", {{"name", "X"}}, "{X}"},
        {"{a}{a}", {{"a", "x"}}, "xx"},
        {"{a}", {{"a", "{a}"}}, "{a}"},
        {"{a} {b}", {{"a", "1"}}, "1 {b}"},
        {"{a}", {{"a", "1"}, {"a", "2"}}, "1"},
        {"{key:hotkeys.capture} {count}", {{"count", "3"}, {"key:hotkeys.capture", "Ctrl"}}, "{key:hotkeys.capture} 3"},
        {"}{a", {{"a", "1"}}, "}{a"},
        {"{", {{"a", "1"}}, "{"},
        {"no placeholders", {{"a", "1"}}, "no placeholders"},
        {"{a}!", {{"a", ""}}, "!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fill(c.text, c.values), c.result);
    }
    // The pairs may come in another order than the placeholders do.
    EXPECT_EQ(fill("{a} and {b}", {{"b", "2"}, {"a", "1"}}), "1 and 2");
}

TEST(LangRules, PseudoTable) {
    // Placeholders keep their spelling but count towards the padding: "{count} deck" gets four
    // tildes, "abc" one. Padding does not follow byte length, since the two kanji take six bytes
    // in UTF-8 and get none. An unclosed brace is ordinary text, so the x after it is replaced.
    const std::pair<const char*, const char*> cases[] = {
        {"", "[ ]"},
        {"a", "[á ]"},
        {"abc", "[áβç ~]"},
        {"Hello", "[Ηéℓℓö ~]"},
        {"{count} deck", "[{count} ðéçκ ~~~~]"},
        {"漢字", "[漢字 ]"},
        {"{key:hotkeys.capture}", "[{key:hotkeys.capture} ~~~~~~~~]"},
        {"{x", "[{х ]"},
        {"SsQq", "[§§Ọφ ~]"},
    };
    for (const auto& [text, result] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(pseudo(text), result);
    }
}

TEST(LangRules, EscapeAndNames) {
    using namespace VeltoUI::Lang::detail;
    // A space at either end becomes \s, which survives the trimming of a line; inner spaces and
    // the tab stay as they are.
    EXPECT_EQ(escape(" a b\t"), "\\sa b\t");
    EXPECT_EQ(escape("a "), "a\\s");
    EXPECT_EQ(escape(" "), "\\s");
    EXPECT_EQ(escape("a\\b\nc"), "a\\\\b\\nc");
    EXPECT_EQ(trim(" \t x y \t"), "x y");
    EXPECT_EQ(trim(" \t "), "");
    // Digits are accepted after the key: prefix but not in a plain name, so key:9 passes and x1
    // fails.
    for (const char* good : {"count", "_a", "key:hotkeys.capture", "key:9"}) EXPECT_TRUE(validPlaceholderName(good)) << good;
    for (const char* bad : {"", "key:", "Count", "x1", "key:Hotkeys", "a b"}) EXPECT_FALSE(validPlaceholderName(bad)) << bad;
}

TEST(LangRules, SourceOfAndResolve) {
    // sourceOf gives the one-line form that a translation records after "# en:", so a plain text
    // is escaped and plural forms are joined with a bar.
    Phrase plain;
    plain.text = " a\\b\n";
    EXPECT_EQ(sourceOf(plain), "\\sa\\\\b\\n");
    Phrase deck;
    deck.forms = {{PluralCategory::one, "{count} deck"}, {PluralCategory::other, "{count} decks"}};
    EXPECT_EQ(sourceOf(deck), "{count} deck | {count} decks");
    // An empty form is left out together with its separator.
    Phrase emptyOne;
    emptyOne.forms = {{PluralCategory::one, ""}, {PluralCategory::other, "x"}};
    EXPECT_EQ(sourceOf(emptyOne), "x");

    Language en, ru;
    en.phrases["a.x"].text = "X";
    en.phrases["a.y"].text = "Y";
    // An entry with empty text still counts as present, so it is returned instead of the English
    // one. Only a key absent from both languages gives null.
    ru.phrases["a.x"].text = "";
    EXPECT_EQ(resolve(nullptr, en, "a.x")->text, "X");
    EXPECT_EQ(resolve(&ru, en, "a.x")->text, "");
    EXPECT_EQ(resolve(&ru, en, "a.y")->text, "Y");
    EXPECT_EQ(resolve(&ru, en, "a.z"), nullptr);
}
