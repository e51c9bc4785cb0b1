/*
 * Checks grammar analysis with tables of Japanese examples: constructions found in running text,
 * conjugation tables built from a dictionary form, and dictionary tags compared with morphemes.
 * The code under test gets plain strings and word classes, so no fixture or dictionary is set up
 * and the tests do not depend on one another. A conjugation table is built first, then its rows
 * are looked up by name, and the same table is handed on to find the row to highlight.
 */
#include <gtest/gtest.h>

#include "velto_core/grammar/conjugation_tables.h"
#include "velto_core/grammar/construction_finder.h"
#include "velto_core/grammar/parts_of_speech.h"
#include "velto_core/grammar/word_class.h"

namespace {

using namespace Grammar;

TEST(ConstructionFinder, FindsConstructionsWithCharacterRanges) {
    ConstructionFinder finder;
    struct Case {
        const char* text;
        const char* name;
        const char* matched;
        // Positions count characters, not bytes, and end lies one past the match. In 本を読んでいる the
        // characters で, い and る are numbers 4 to 6, which gives 4 and 7; in UTF-8 bytes it would
        // be 12 and 21.
        std::size_t start, end;
    };
    const Case cases[] = {
        {"本を読んでいる", "te-iru", "でいる", 4, 7},
        {"食べています", "te-iru", "ています", 2, 6},
        {"宿題をしなければならない", "nakereba-naranai", "なければならない", 4, 12},
        {"雨が降るかもしれません", "kamoshirenai", "かもしれません", 4, 11},
        {"全部食べちゃった", "te-shimau", "ちゃった", 4, 8},
        {"日本に行ったことがある", "ta-koto-ga-aru", "たことがある", 5, 11},
        {"ている", "te-iru", "ている", 0, 3},
    };
    for (const Case& c : cases) {
        bool found = false;
        for (const ConstructionMatch& m : finder.find(c.text)) {
            // Other constructions may be found in the same text and are ignored. The flag makes
            // sure that the expected one was seen at least once.
            if (m.name != c.name) continue;
            found = true;
            EXPECT_EQ(m.text, c.matched) << c.text;
            EXPECT_EQ(m.start, c.start) << c.text;
            EXPECT_EQ(m.end, c.end) << c.text;
            // The description ends with the short label the card shows.
            EXPECT_EQ(m.description.back(), ')') << c.name;
            EXPECT_FALSE(m.explanation.empty()) << c.name;
        }
        EXPECT_TRUE(found) << c.text;
    }
    EXPECT_TRUE(finder.find("").empty());
    EXPECT_TRUE(finder.find("猫").empty());
    // The longest shape wins and its inner shapes of the same construction are not repeated.
    const auto matches = finder.find("食べています");
    EXPECT_EQ(std::count_if(matches.begin(), matches.end(), [](const auto& m) { return m.name == "te-iru"; }), 1);
}

// Rows are looked up by name, so the cases do not depend on their order. Irregular words sit among
// the regular ones: 行く gives 行った, ある gives ない as its negative, and 来る keeps its kanji where くる
// changes to こない.
TEST(ConjugationTables, TablesAreBuiltForwardsForEachClass) {
    struct Case {
        const char* word;
        std::uint32_t cls;
        const char* row;
        const char* text;
    };
    const Case cases[] = {
        {"食べる", kIchidan, "negative", "食べない"},         {"食べる", kIchidan, "polite past negative", "食べませんでした"},
        {"食べる", kIchidan, "potential", "食べられる"},      {"食べる", kIchidan, "imperative", "食べろ"},
        {"食べる", kIchidan, "negative te-form", "食べないで"}, {"書く", kGodan, "past", "書いた"},
        {"書く", kGodan, "te-form", "書いて"},                {"書く", kGodan, "potential", "書ける"},
        {"書く", kGodan, "causative-passive", "書かせられる"}, {"書く", kGodan, "past negative", "書かなかった"},
        {"行く", kGodan, "past", "行った"},                   {"行く", kGodan, "te-form", "行って"},
        {"買う", kGodan, "negative", "買わない"},             {"話す", kGodan, "volitional", "話そう"},
        {"ある", kGodan, "negative", "ない"},                 {"勉強する", kSuru, "potential", "勉強できる"},
        {"勉強する", kSuru, "polite volitional", "勉強しましょう"}, {"来る", kKuru, "negative", "来ない"},
        {"くる", kKuru, "negative", "こない"},                {"くる", kKuru, "polite", "きます"},
        {"高い", kAdjectiveI, "past negative", "高くなかった"}, {"高い", kAdjectiveI, "adverb", "高く"},
        {"高い", kAdjectiveI, "polite", "高いです"},
    };
    for (const Case& c : cases) {
        const auto table = ConjugationTables::build(c.word, c.cls);
        const auto it = std::find_if(table.begin(), table.end(), [&](const auto& f) { return f.name == c.row; });
        // Must stop the test here, because the next line dereferences the iterator.
        ASSERT_NE(it, table.end()) << c.word << " " << c.row;
        EXPECT_EQ(it->text, c.text) << c.word << " " << c.row;
    }
    // A word without an inflecting class has no table, not a table with one row.
    EXPECT_TRUE(ConjugationTables::build("猫", 0).empty());
    const auto table = ConjugationTables::build("食べる", kIchidan);
    EXPECT_EQ(table.front().name, "non-past");
    EXPECT_EQ(table.front().text, "食べる");
    // Rows count from 0, with non-past first. An empty row name leaves the text to decide, the
    // name te-form leads to row 8, and when neither text nor name fits the answer is kNoHighlight.
    EXPECT_EQ(conjugationHighlight(table, "食べなかった", ""), 3u);
    EXPECT_EQ(conjugationHighlight(table, "食べてる", "te-form"), 8u);
    EXPECT_EQ(conjugationHighlight(table, "x", "nothing"), kNoHighlight);
}

// The plain affirmative non-past is the dictionary form itself and gets no label. A form type such
// as te-form is named alone, with the kind form in place of combination.
TEST(ConjugationTables, CardLabelsAndRowNames) {
    struct Case {
        const char* tense;
        const char* polarity;
        const char* formality;
        const char* formType;
        const char* kind;
        const char* name;
    };
    const Case cases[] = {
        {"past", "negative", "polite", "", "combination", "polite past negative"},
        {"past", "affirmative", "plain", "", "combination", "past"},
        {"non-past", "affirmative", "polite", "", "combination", "polite"},
        {"non-past", "affirmative", "plain", "", "", ""},
        {"non-past", "affirmative", "plain", "te-form", "form", "te-form"},
    };
    for (const Case& c : cases) {
        const auto label = ConjugationTables::cardLabel(c.tense, c.polarity, c.formality, c.formType);
        EXPECT_EQ(label.kind, c.kind);
        EXPECT_EQ(label.name, c.name);
    }
    // The order of the reasons does not matter: polite, negative, past becomes the row polite past
    // negative. A chain the table has no row for gives an empty name.
    EXPECT_EQ(ConjugationTables::rowName({"polite", "negative", "past"}), "polite past negative");
    EXPECT_EQ(ConjugationTables::rowName({"te-form", "teiru"}), "");
}

TEST(PartsOfSpeech, DictionaryTagsAgainstMorphemes) {
    using namespace Grammar::PartsOfSpeech;
    const Morpheme verb{"動詞", "下一段-バ行", "終止形-一般", "食べる"};
    const Morpheme noun{"名詞", "", "", "本"};
    // The tags v1 and vt both belong to the verb, and the result names the class once.
    auto c = compare({"v1", "vt"}, {verb});
    EXPECT_TRUE(c.agree);
    EXPECT_EQ(c.dictionary, "verb");
    EXPECT_EQ(c.splitting, "verb");
    c = compare({"adj-na", "n"}, {noun});
    EXPECT_TRUE(c.agree);   // one of the dictionary's classes is the splitting data's
    c = compare({"adj-i"}, {noun});
    EXPECT_FALSE(c.agree);
    EXPECT_EQ(c.dictionary, "i-adjective");
    EXPECT_EQ(c.splitting, "noun");
    // Without dictionary tags there is nothing to contradict the morphemes, so this counts as
    // agreement.
    c = compare({}, {noun});
    EXPECT_TRUE(c.agree);
    EXPECT_EQ(c.dictionary, "");
    EXPECT_EQ(termOfTag("v5k-s"), "verb");
    EXPECT_EQ(termOfTag("prt"), "particle");
    EXPECT_EQ(termOfMorpheme("形状詞"), "na-adjective");
}

} // namespace
