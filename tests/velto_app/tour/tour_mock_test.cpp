// The mock set: reading its YAML text, the lookups, and the rules a set must meet.
#include <gtest/gtest.h>

#include "velto_app/tour/tour_mock.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace Tour;

// The languages the program ships, handed to validate as the ones each text must exist in.
const std::vector<std::string> kShipped{"en", "ru"};

// Parses the embedded text anew on each call, so a test may change its set freely. A failure is
// recorded with EXPECT, since ASSERT cannot be used in a function that returns a value, and the
// caller then goes on with an empty set.
MockSet parsedShipped() {
    Loaded loaded = parseMockSet(embeddedMockText());
    EXPECT_TRUE(loaded.set) << loaded.error;
    return loaded.set ? *loaded.set : MockSet{};
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Puts one problem on each line, for the message of a failed check.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

TEST(TourMock, ShippedSetPassesForEveryInterfaceLanguage) {
    EXPECT_EQ(shippedLanguages(), kShipped);
    const MockSet set = parsedShipped();
    EXPECT_EQ(set.version, 1);
    // Both languages together and each one alone: a set complete for the pair must also pass for
    // either of its parts.
    for (const auto& languages : {kShipped, std::vector<std::string>{"en"}, std::vector<std::string>{"ru"}})
        EXPECT_TRUE(validate(set, languages).empty()) << joined(validate(set, languages));
    const MockSet* held = mockSet();
    ASSERT_NE(held, nullptr);
    // The loaded set is kept, so a second call returns the same object and references into it stay
    // good between calls.
    EXPECT_EQ(held, mockSet());
    // These counts are fixed on purpose here and have to be changed together with the shipped set.
    EXPECT_EQ(held->words.size(), 17u);
    EXPECT_EQ(held->kanji.size(), 2u);
}

TEST(TourMock, ShippedContent) {
    const MockSet set = parsedShipped();
    ASSERT_EQ(set.page.size(), 2u);
    EXPECT_EQ(set.page[0].text, "日本の本を読みました。");
    ASSERT_EQ(set.page[0].tokens.size(), 5u);
    EXPECT_EQ(set.page[0].tokens[1].word, "no");
    ASSERT_EQ(set.subtitles.size(), 3u);
    EXPECT_EQ(set.subtitles[2].text, "駅で買いました。");

    const MockWord* nihon = set.word("nihon");
    ASSERT_NE(nihon, nullptr);
    // A word carries the key it is stored under as its id, and a kanji likewise repeats its key in
    // character.
    EXPECT_EQ(nihon->id, "nihon");
    EXPECT_EQ(nihon->reading, "にほん");
    EXPECT_EQ(nihon->wordClass, "n");
    EXPECT_EQ(nihon->accent, std::vector<std::int32_t>{2});
    EXPECT_TRUE(nihon->kanji_page);
    EXPECT_FALSE(nihon->kana_only);
    EXPECT_EQ(nihon->meanings.at("ru"), std::vector<std::string>{"Япония"});
    ASSERT_EQ(nihon->examples.size(), 2u);
    EXPECT_EQ(nihon->examples[1].translation.at("en"), "Summer in Japan is hot.");

    const MockWord* no = set.word("no");
    ASSERT_NE(no, nullptr);
    // One meaning, although it holds a semicolon: the text is not split at punctuation.
    EXPECT_EQ(no->meanings.at("en"), std::vector<std::string>{"of; links a word to the one after it"});
    EXPECT_EQ(set.word("wo")->meanings.at("ru"), std::vector<std::string>{"отмечает то, на что направлено действие"});
    // This is the key of a text, not the label shown on the card. cardViewOf takes the finished
    // label as an argument of its own.
    EXPECT_EQ(set.word("yomu")->inflection, "card.inflection.polite_past");
    // An accent of 0 is a value like any other. A word without an accent has an empty list
    // instead.
    EXPECT_EQ(set.word("kau")->accent, std::vector<std::int32_t>{0});

    const MockKanji* hi = set.kanjiOf("日");
    ASSERT_NE(hi, nullptr);
    EXPECT_EQ(hi->character, "日");
    EXPECT_EQ(hi->stroke_count, 4);
    EXPECT_EQ(hi->kun, (std::vector<std::string>{"ひ", "か"}));
    EXPECT_EQ(hi->strokes.at(1).type, "㇕");
    // The path is kept as the text it was written in. Whether it parses is left to validate.
    EXPECT_EQ(hi->strokes.at(1).d, "M30,20C48,20 64,20 79,20C79,44 79,68 79,92");
    // Searches map the typed text to the ids of the words it finds.
    EXPECT_EQ(set.searches.at("yomu"), std::vector<std::string>{"yomu"});
    EXPECT_EQ(set.searches.size(), 6u);

    // A miss returns null, for an empty key as well, and ids are matched with their case.
    EXPECT_EQ(set.word(""), nullptr);
    EXPECT_EQ(set.kanjiOf(""), nullptr);
    EXPECT_EQ(set.word("Nihon"), nullptr);
}

// Characters come back in text order with repeats kept, so 本 appears twice for 日本の本. Kana,
// punctuation and Latin letters are dropped.
TEST(TourMock, KanjiCharacters) {
    EXPECT_EQ(kanjiCharacters("日本の本"), (std::vector<std::string>{"日", "本", "本"}));
    EXPECT_TRUE(kanjiCharacters("ありがとう、ABC").empty());
    EXPECT_EQ(kanjiCharacters("読みました"), std::vector<std::string>{"読"});
}

// A set without a version reads as version 0 and is refused, which covers the empty text too. A
// missing required field is named in the error. Values that cannot be converted, such as the
// accent [one] or a kana_only with nothing after it, fail with whatever the YAML library says.
TEST(TourMock, ReadingErrors) {
    const struct {
        const char* text;
        const char* error;   // empty: any message of the YAML library
    } cases[] = {
        {"", "version 0 is not 1"},
        {"version: 2\n", "version 2 is not 1"},
        {"page: []\n", "version 0 is not 1"},
        {"version: 1\nwords:\n  a: {surface: x, dictionary_form: x}\n", "'reading' is missing"},
        {"version: 1\npage:\n  - tokens: []\n", "'text' is missing"},
        {"version: 1\npage:\n  - text: x\n    tokens: [{word: a}]\n", "'surface' is missing"},
        {"version: 1\npage:\n  - text: x\n    tokens: [{surface: x}]\n", "'word' is missing"},
        {"version: 1\nkanji:\n  日: {strokes: [{type: x}]}\n", "'d' is missing"},
        {"version: 1\nwords:\n  a: {surface: x, dictionary_form: x, reading: x, examples: [{translation: {}}]}\n",
         "'japanese' is missing"},
        {"version: 1\nwords:\n  a: {surface: x, dictionary_form: x, reading: x, accent: [one]}\n", ""},
        {"version: 1\nwords:\n  a: {surface: x, dictionary_form: x, reading: x, kana_only: perhaps}\n", ""},
        {"version: 1\nwords:\n  a: {surface: x, dictionary_form: x, reading: x, kana_only:}\n", ""},
        {"version: [1]\n", ""},
        {"version: 1\npage: [{text: x\n", ""},
    };
    for (const auto& c : cases) {
        const Loaded loaded = parseMockSet(c.text);
        // A refused text gives no set and a message that is not empty, even where the wording is
        // not checked.
        EXPECT_FALSE(loaded.set) << c.text;
        EXPECT_FALSE(loaded.error.empty()) << c.text;
        if (*c.error) {
            EXPECT_EQ(loaded.error, c.error) << c.text;
        }
    }
}

// Optional fields are forgiving about their shape, unlike the required ones above. A scalar where
// a list or map belongs, or a list where a text belongs, reads as empty: accent: 3 gives no
// accents, while accent: [one] is an error. For meanings, a single text becomes a list of one.
TEST(TourMock, ReadingLenientForms) {
    const Loaded loaded = parseMockSet(R"(version: 1
page:
  - text: ab
searches:
  q: notalist
words:
  a:
    surface: x
    dictionary_form: x
    reading: x
    class: [n]
    accent: 3
    kana_only: yes
    kanji_page: On
    meanings: {en: one text, ru: [a, b]}
    pos: notamap
  a:
    surface: second
    dictionary_form: x
    reading: x
kanji:
  日: {kun: [~, ひ], meanings: {en: day}}
)");
    ASSERT_TRUE(loaded.set) << loaded.error;
    const MockSet& set = *loaded.set;
    ASSERT_EQ(set.page.size(), 1u);
    EXPECT_TRUE(set.page[0].tokens.empty());
    EXPECT_TRUE(set.subtitles.empty());
    EXPECT_TRUE(set.searches.at("q").empty());
    const MockWord* a = set.word("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->surface, "x");   // the first of repeated ids wins
    EXPECT_EQ(a->wordClass, "");
    EXPECT_TRUE(a->accent.empty());
    // yes and On both count as true, as in YAML's older boolean spellings.
    EXPECT_TRUE(a->kana_only);
    EXPECT_TRUE(a->kanji_page);
    EXPECT_EQ(a->meanings.at("en"), std::vector<std::string>{"one text"});
    EXPECT_EQ(a->meanings.at("ru"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(a->pos.empty());
    const MockKanji* hi = set.kanjiOf("日");
    ASSERT_NE(hi, nullptr);
    // A stroke count left out reads as 0, and parsing does not object.
    EXPECT_EQ(hi->stroke_count, 0);
    // ~ is YAML's null. Inside a list it becomes the text "null" and keeps its place instead of
    // being dropped.
    EXPECT_EQ(hi->kun, (std::vector<std::string>{"null", "ひ"}));
}

TEST(TourMock, ThirdLanguageIsMissingFromEveryPerLanguageText) {
    const MockSet set = parsedShipped();
    const auto problems = validate(set, {"en", "ru", "de"});
    // One problem for the meanings of each kanji, two for each word (meanings and pos) and one for
    // each example. With 2 kanji and 17 words that is 2 + 34 = 36 before the examples.
    std::size_t expected = set.kanji.size();
    for (const auto& [id, w] : set.words) expected += 2 + w.examples.size();
    EXPECT_EQ(problems.size(), expected) << joined(problems);
    for (const auto& p : problems) {
        // The ending ": no 'de'" is 9 characters long. For a shorter line the unsigned subtraction
        // below would wrap round and substr would throw.
        ASSERT_GE(p.size(), 9u);
        EXPECT_EQ(p.substr(p.size() - 9), ": no 'de'") << p;
    }
    EXPECT_TRUE(contains(problems, "kanji 本 meanings: no 'de'"));
    EXPECT_TRUE(contains(problems, "words.nihon examples[1]: no 'de'"));
    EXPECT_TRUE(contains(problems, "words.kau pos: no 'de'"));
}

TEST(TourMock, TokenProblems) {
    MockSet set = parsedShipped();
    // の, 日本, 本, ...: 日本 lies before の; 本 is then still searched from after の.
    std::swap(set.page[0].tokens[0], set.page[0].tokens[1]);
    // The token's text still fits the sentence, so only the word it points at is reported.
    set.subtitles[0].tokens[1].word = "missing";
    const auto problems = validate(set, kShipped);
    // Comparing the whole list shows that 本 causes no follow-on problem after the swap, and that
    // pages are reported before subtitles.
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "page[0]: token '日本' is not in the text after the one before it",
                            "subtitles[0]: token 'は' names no word 'missing'",
                        }))
        << joined(problems);
}

// Each edit breaks one rule, and the edits are made in a different order from the expected list.
// Problems come grouped by rule, and the missing texts of words then follow by id: ame, hon,
// nihon.
TEST(TourMock, ContractProblemsInRuleOrder) {
    MockSet set = parsedShipped();
    set.searches["x"] = {"ghost"};
    // The flag promises a page for the word's kanji, so each of them must be described in the set.
    set.words.at("yomu").kanji_page = true;   // 読 has no kanji entry
    MockKanji& hon = set.kanji.at("本");
    hon.stroke_count = 6;
    // A straight line command is refused, and so is the next path, which only moves and draws
    // nothing. The messages count strokes from 1, so strokes[0] is reported as stroke 1, while
    // examples are counted from 0.
    hon.strokes[0].d = "M15,36L94,36";
    hon.strokes[1].d = "M54,12";
    hon.strokes[2].d = "m53,38c-8,18 -22,34 -39,45";   // relative commands pass
    // An empty text counts as missing for a kanji's meanings and for pos. A word's meanings count
    // as missing only when the list has no items.
    hon.meanings["ru"] = "";
    set.words.at("hon").meanings["en"] = {};
    set.words.at("kasa").meanings["ru"] = {""};   // one empty meaning still counts
    set.words.at("ame").pos["en"] = "";
    set.words.at("nihon").examples[0].translation.erase("ru");
    const auto problems = validate(set, kShipped);
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "searches['x']: no word 'ghost'",
                            "words.yomu: kanji 読 is not in kanji",
                            "kanji 本: 5 strokes drawn, stroke_count 6",
                            "kanji 本: stroke 1 does not parse",
                            "kanji 本: stroke 2 does not parse",
                            "kanji 本 meanings: no 'ru'",
                            "words.ame pos: no 'en'",
                            "words.hon meanings: no 'en'",
                            "words.nihon examples[0]: no 'ru'",
                        }))
        << joined(problems);
}

TEST(TourMock, InventoryProblems) {
    MockSet set = parsedShipped();
    // nihon is the only shipped word that meets this rule, so clearing its flag is enough to break
    // it.
    set.words.at("nihon").kanji_page = false;
    set.words.at("hon").examples.clear();
    // These rules ask for at least one such word in the whole set, so the property has to be taken
    // from all of them before a problem appears.
    for (auto& [id, w] : set.words) {
        w.accent.clear();
        w.inflection.clear();
        w.kana_only = false;
    }
    // Leaves two of the three shipped subtitles, one below the least number allowed.
    set.subtitles.pop_back();
    set.page.clear();
    const auto problems = validate(set, kShipped);
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "inventory: no word of two or more kanji with its kanji page",
                            "inventory: no inflected word",
                            "inventory: no word with a pitch accent",
                            "inventory: no kana-only word",
                            "inventory: card word hon has no example",
                            "inventory: 2 subtitles, at least 3 needed",
                            "inventory: no page",
                        }))
        << joined(problems);
    // For an empty set the last rule still reports, so the check does not stop at the first gaps
    // it finds.
    EXPECT_EQ(validate(MockSet{}, kShipped).back(), "inventory: no page");
}

} // namespace
