#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fixture_dictionary_helpers.h"
#include "velto_core/grammar/deinflector.h"
#include "velto_core/grammar/stemmer.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/text/morpheme_bounds.h"
#include "velto_core/text/segmenter.h"
#include "velto_core/text/split_work.h"
#include "velto_core/text/unicode_convert.h"
#include "velto_core/text/word_index.h"

namespace {

class SentenceDictionary : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_search = &FixtureDictionary::search(); }
    static std::string split(const std::string& text) {
        std::string out;
        for (const auto& t : Segmenter::words(text, *s_search)) out += (out.empty() ? "" : "|") + t.text;
        return out;
    }
    static inline Search::DictSearch* s_search = nullptr;
};

TEST_F(SentenceDictionary, SentencesSplitIntoTheWordsALearnerExpects) {
    const std::pair<const char*, const char*> cases[] = {
        {"日本語を読む", "日本語|を|読む"},
        {"私は学生です", "私|は|学生|です"},
        {"今日はいい天気ですね", "今日|は|いい|天気|です|ね"},
        {"昨日寿司を食べさせられなかった", "昨日|寿司|を|食べさせられなかった"},
        {"東京に住んでいる", "東京|に|住んでいる"},
        {"毎日日本語を勉強しています", "毎日|日本語|を|勉強しています"},
        {"友達と映画を見たい", "友達|と|映画|を|見たい"},
        {"本がある", "本|が|ある"},
        {"とても高くなかった", "とても|高くなかった"},
        {"ジョンさんはコーヒーが好きです", "ジョン|さん|は|コーヒー|が|好き|です"},
        {"猫、本。", "猫|、|本|。"},
        {"猫 と 本", "猫|と|本"},
        {"ABC123と猫", "ABC123|と|猫"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(split(text), expected) << text;
}

// Words are joined from whole morphemes, so the dictionary's shorter words inside them (日,
// 本の, 最, 愛, 損) never cut one in two.
TEST_F(SentenceDictionary, WordsNeverCutAMorpheme) {
    ASSERT_TRUE(MorphemeBounds::available()) << "MeCab with IPADIC (mecab-ipadic-utf8) is installed by the setup";
    const std::pair<const char*, const char*> cases[] = {
        {"日本の首都は東京です", "日本|の|首都|は|東京|です"},
        {"最後の本", "最後|の|本"},
        {"ありがとう", "ありがとう"},
        {"あいつの本を読む", "あいつ|の|本|を|読む"},
        {"私はそんな本を読む", "私|は|そんな|本|を|読む"},
        {"本の日本語", "本|の|日本語"},
        {"私は学生でした", "私|は|学生|でした"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(split(text), expected) << text;
        const std::vector<bool> cuts = MorphemeBounds::boundaries(text);
        for (const auto& t : Segmenter::words(text, *s_search))
            EXPECT_TRUE(cuts.at(t.begin) && cuts.at(t.end)) << text << ": " << t.text;
    }
}

TEST(MorphemeBounds, MarkWhereMorphemesBeginAndEnd) {
    ASSERT_TRUE(MorphemeBounds::available());
    // 日本|の|首都: a flag per code point position, the text's ends included.
    const std::vector<bool> cuts = MorphemeBounds::boundaries("日本の首都");
    EXPECT_EQ(cuts, (std::vector<bool>{true, false, true, true, false, true}));
    EXPECT_EQ(MorphemeBounds::boundaries(""), (std::vector<bool>{true}));
    // White space is skipped by the analyser yet both its sides are bounds.
    const std::vector<bool> spaced = MorphemeBounds::boundaries("猫 本");
    EXPECT_EQ(spaced, (std::vector<bool>{true, true, true, true}));
}

// The analyser reads a run of characters of one class (katakana, symbols, letters) from every
// place in it to its end. Its work over the pieces it is given, counted that way, a character:
// the same for a run ten times longer, so splitting takes time in step with the text.
std::size_t analyserWork(std::string_view text, const std::vector<std::size_t>& ends) {
    const std::u32string kanji = U"日本語読書学生東京";   // the class that makes no runs
    std::size_t work = 0, from = 0;
    for (const std::size_t end : ends) {
        std::size_t run = 0;
        for (const char32_t c : UnicodeConvert::detail::utf8ToUtf32(text.substr(from, end - from))) {
            run = kanji.find(c) == std::u32string::npos ? run + 1 : 0;
            work += run;   // the run's places so far each read on to here
        }
        from = end;
    }
    return work;
}

std::string repeated(const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

TEST(MorphemeBounds, LongRunsAreReadInPiecesSoTheWorkGrowsWithTheText) {
    ASSERT_TRUE(MorphemeBounds::available());
    const struct {
        const char* what;
        std::string unit;
    } runs[] = {
        {"katakana", "カ"}, {"symbols", "!"}, {"ellipses", "…"}, {"letters", "a"}, {"kanji numerals", "一二三"},
        {"katakana and symbols", "カ・"}, {"spaced katakana", "カタカナ "},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        double perChar[2] = {0, 0};
        int k = 0;
        for (const int chars : {2000, 20000}) {
            const std::string text = repeated(r.unit, chars / static_cast<int>(UnicodeConvert::detail::codePointCount(r.unit)));
            const std::vector<std::size_t> ends = MorphemeBounds::pieceEnds(text);
            ASSERT_FALSE(ends.empty());
            EXPECT_EQ(ends.back(), text.size());
            EXPECT_TRUE(std::is_sorted(ends.begin(), ends.end()));
            perChar[k++] = static_cast<double>(analyserWork(text, ends)) / chars;
            // The morphemes still cover the whole text in order.
            const auto found = MorphemeBounds::morphemes(text);
            ASSERT_FALSE(found.empty());
            for (std::size_t i = 1; i < found.size(); ++i) EXPECT_LE(found[i - 1].end, found[i].begin);
            EXPECT_EQ(found.back().end, UnicodeConvert::detail::codePointCount(text) - (r.unit.back() == ' ' ? 1 : 0));
        }
        EXPECT_LT(perChar[1], perChar[0] * 1.5) << perChar[0] << " then " << perChar[1];
    }
    // A run with spaces in it is cut after one.
    const std::string spaced = repeated("カタカナ ", 400);
    for (const std::size_t end : MorphemeBounds::pieceEnds(spaced)) EXPECT_EQ(spaced[end - 1], ' ');
    // Ordinary text, however long, is read in one piece, as it always was.
    const std::string sentences = repeated("昨日、友達と一緒に駅前の新しいラーメン屋でラーメンを食べた。ジョンさんはコーヒーが好きです。", 300);
    EXPECT_EQ(MorphemeBounds::pieceEnds(sentences), std::vector<std::size_t>{sentences.size()});
}

// A split asks at each place of a run of numerals whether a number and its counter start there:
// each ask looks at a few morphemes, not at the rest of the run, so the work per character is
// the same for a run of 1,000 characters and one of 4,000.
TEST_F(SentenceDictionary, ARunOfNumeralsCostsTheSameWorkPerCharacterAtAnyLength) {
    ASSERT_TRUE(MorphemeBounds::available());
    const struct {
        const char* what;
        std::string unit;
        std::string after;
    } runs[] = {
        {"digits", "1234567890", ""}, {"kanji numerals", "一", ""},   {"tens and a counter", "十", "人"},
        {"full-width digits", "１", "本"}, {"one kana", "あ", ""},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        double perChar[2] = {0, 0};
        int k = 0;
        for (const int chars : {1000, 4000}) {
            const std::string text =
                repeated(r.unit, chars / static_cast<int>(UnicodeConvert::detail::codePointCount(r.unit))) + r.after;
            SplitWork::thisThread() = {};
            const auto tokens = Segmenter::words(text, *s_search);
            perChar[k++] = static_cast<double>(SplitWork::thisThread().numberScanSteps) / chars;
            // The words still cover the whole run in order.
            std::string joined;
            for (const auto& t : tokens) joined += t.text;
            EXPECT_EQ(joined, text);
        }
        EXPECT_LE(perChar[1], perChar[0] * 1.5) << perChar[0] << " then " << perChar[1];
    }
}

TEST_F(SentenceDictionary, TokensCarryPositionsEntriesAndDictionaryForms) {
    const auto tokens = Segmenter::words("昨日、寿司を食べさせられなかった", *s_search);
    ASSERT_EQ(tokens.size(), 5u);
    const auto eat = s_search->JMDICT->id_by_kanji("食べる");
    ASSERT_EQ(eat.size(), 1u);
    const Tokenizer::Token& verb = tokens[4];
    EXPECT_EQ(verb.begin, 6u);   // code points, not bytes
    EXPECT_EQ(verb.end, 16u);
    EXPECT_TRUE(verb.known);
    EXPECT_TRUE(verb.hasId);
    EXPECT_EQ(verb.id, eat.front());
    EXPECT_EQ(verb.dictionaryForm, "食べる");
    EXPECT_EQ(verb.reasons, (std::vector<std::string>{"causative-passive", "negative", "past"}));
    const Tokenizer::Token& comma = tokens[1];
    EXPECT_EQ(comma.text, "、");
    EXPECT_FALSE(comma.known);
    EXPECT_FALSE(comma.hasId);
    EXPECT_EQ(tokens[0].dictionaryForm, "昨日");

    const auto unknown = Segmenter::words("ジョンさん", *s_search);
    ASSERT_EQ(unknown.size(), 2u);
    EXPECT_FALSE(unknown[0].known);
    EXPECT_EQ(unknown[0].end, 3u);
}

TEST_F(SentenceDictionary, PartsSplitAOneWordText) {
    auto show = [](const std::vector<Tokenizer::Token>& tokens) {
        std::string out;
        for (const auto& t : tokens) out += (out.empty() ? "" : "|") + t.text + (t.known ? "" : "?");
        return out;
    };
    EXPECT_EQ(show(Segmenter::parts("日本語", *s_search)), "日本|語");
    EXPECT_EQ(show(Segmenter::parts("猫", *s_search)), "");
}

TEST_F(SentenceDictionary, TheIndexGivesTheFormsOfAnEntry) {
    const auto index = Segmenter::WordIndex::of(*s_search);
    const auto id = s_search->JMDICT->id_by_kanji("日本語").front();
    auto forms = index->formsOf(id);
    std::sort(forms.begin(), forms.end());
    EXPECT_EQ(forms, (std::vector<std::string>{"にほんご", "日本語"}));
    EXPECT_TRUE(index->formsOf(0).empty());
}

TEST_F(SentenceDictionary, TheIndexConfirmsDeinflectedForms) {
    Segmenter::WordIndex::of(*s_search);   // installs the index as the stemmer's dictionary
    Grammar::Stemmer stemmer("勉強させられた");
    EXPECT_EQ(stemmer.bookLemma(), "勉強する");
    EXPECT_EQ(Grammar::Stemmer("住んでいた").bookLemma(), "住む");
    EXPECT_EQ(Grammar::Stemmer("ねこ").bookLemma(), "");
}

TEST(Segmenter, WithoutAWordDictionaryEveryRunIsUnknown) {
    Search::DictSearch none("/nonexistent/corpus.db3");
    ASSERT_FALSE(none.JMDICT);
    std::string out;
    for (const auto& t : Segmenter::words("日本語をよむ。", none)) {
        out += (out.empty() ? "" : "|") + t.text;
        EXPECT_FALSE(t.known);
    }
    EXPECT_EQ(out, "日本語|をよむ|。");
    EXPECT_TRUE(Segmenter::parts("日本語", none).empty());
}

} // namespace
