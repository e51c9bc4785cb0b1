/*
 * Tests how Japanese text is cut into words and how these are led back to their dictionary forms.
 * The fixture dictionary backs the tokenizers, while small tables written in the tests stand in
 * for the morpheme dictionary that the recheck of unknown runs and the lemmatizer read. Tests with
 * very long input measure work by counting calls and recording where the passed views end, so they
 * do not depend on the speed of the machine. The MeCab tests are skipped where no MeCab dictionary
 * is installed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "fixture_dictionary_helpers.h"
#include "velto_core/grammar/lemmatizer.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/text/split_work.h"
#include "velto_core/text/tokenizer.h"
#include "velto_core/text/unicode_convert.h"

namespace {

// Writes tokens as one line, with | between them and ? after each one the dictionary does not
// know, so a case can state cuts and known flags together.
std::string show(const std::vector<Tokenizer::Token>& tokens) {
    std::string out;
    for (const auto& t : tokens) out += (out.empty() ? "" : "|") + t.text + (t.known ? "" : "?");
    return out;
}

TEST(JMDictTokenizerDict, KnowsWordsTheirEntriesAndFrequency) {
    auto& search = FixtureDictionary::search();
    const Tokenizer::JMDictTokenizerDict dict(search.JMDICT.get());
    EXPECT_TRUE(dict.contains(U"日本語"));
    EXPECT_TRUE(dict.contains(U"の"));
    EXPECT_FALSE(dict.contains(U"ジョン"));
    // The empty string must not count as a word: a match of no length would not move a splitter
    // forward.
    EXPECT_FALSE(dict.contains(U""));
    EXPECT_EQ(dict.entryOf(U"日本語"), search.JMDICT->id_by_kanji("日本語").front());
    EXPECT_GT(dict.frequency(U"日本語"), dict.frequency(U"たい"));   // common against uncommon
    EXPECT_EQ(dict.frequency(U"ジョン"), 0u);

    // A null dictionary is allowed and behaves as an empty one.
    const Tokenizer::JMDictTokenizerDict none(nullptr);
    EXPECT_FALSE(none.contains(U"の"));
    EXPECT_EQ(none.frequency(U"の"), 0u);
}

// Characters that start no dictionary word are gathered into one unknown token until a word
// begins: ジョン stays whole before さん. Spaces separate words but give no token, while 。 comes out as
// an unknown one.
TEST(MaxMatch, SplitsByLongestWordsFromOneOrBothEnds) {
    auto& search = FixtureDictionary::search();
    const Tokenizer::JMDictTokenizerDict dict(search.JMDICT.get());
    struct Case {
        bool bidirectional;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {false, "日本語を読む", "日本語|を|読む"},
        {false, "ジョンさんは猫", "ジョン?|さん|は|猫"},
        {false, "猫 と 本。", "猫|と|本|。?"},
        {true, "日本語を読む", "日本語|を|読む"},
        {true, "ジョンさんは猫", "ジョン?|さん|は|猫"},
    };
    for (const Case& c : cases) {
        Tokenizer::Options options;
        options.bidirectional = c.bidirectional;
        auto tokenizer = Tokenizer::makeMaxMatchTokenizer(dict, options, nullptr);
        EXPECT_STREQ(tokenizer->name(), "maxmatch");
        const auto tokens = tokenizer->tokenize(c.text);
        EXPECT_EQ(show(tokens), c.expected) << c.text;
    }
    auto tokenizer = Tokenizer::makeMaxMatchTokenizer(dict, Tokenizer::Options{}, nullptr);
    const auto tokens = tokenizer->tokenize("日本語を読む");
    ASSERT_EQ(tokens.size(), 3u);
    // Positions count characters, not bytes. 日本語を takes four, so 読む runs from 4 to 6; in UTF-8
    // bytes it would be 12 to 18.
    EXPECT_EQ(tokens[2].begin, 4u);
    EXPECT_EQ(tokens[2].end, 6u);
    EXPECT_TRUE(tokens[2].hasId);
}

// A morpheme dictionary of a few rows, standing in for the UniDic table.
class TableSource : public Grammar::IUniDicSource {
public:
    // Keyed by surface. A multimap lets one surface have several morphemes, and commonPrefixes
    // returns them all.
    std::multimap<std::string, Grammar::MorphCandidate> rows;

    Search::UniDicEntry lookup(std::string_view) const override { return {}; }
    // Tries every row and keeps the longest surface that starts the text; an empty result means
    // that none does. substr stops at the end of the text, so a surface longer than the text
    // simply compares unequal.
    std::string longestPrefix(std::string_view text) const override {
        std::string best;
        for (const auto& [surface, m] : rows)
            if (text.substr(0, surface.size()) == surface && surface.size() > best.size()) best = surface;
        return best;
    }
    // Rows come in key order, which puts a shorter prefix before a longer one, such as ジョ before
    // ジョン.
    std::vector<Grammar::MorphCandidate> commonPrefixes(std::string_view text) const override {
        std::vector<Grammar::MorphCandidate> out;
        for (const auto& [surface, m] : rows)
            if (text.substr(0, surface.size()) == surface) out.push_back(m);
        return out;
    }
    std::vector<Search::UniDicPrefixCost> commonPrefixCosts(std::string_view) const override { return {}; }
    Grammar::MorphCandidate morpheme(std::string_view surface) const override {
        const auto it = rows.find(std::string(surface));
        return it == rows.end() ? Grammar::MorphCandidate{} : it->second;
    }
    void add(Grammar::MorphCandidate m) { rows.emplace(m.surface, m); }
};

// Records where each text it is asked for a longest prefix of ends: views of one copy all end
// at the same place.
class PrefixViewSource : public TableSource {
public:
    // Mutable because the overridden lookup is const. The addresses are only compared, never read
    // through.
    mutable std::set<const char*> ends;
    std::string longestPrefix(std::string_view text) const override {
        ends.insert(text.data() + text.size());
        return TableSource::longestPrefix(text);
    }
};

// Only さん is a dictionary word here, so ジョンスミス is one unknown run. The recheck takes ジョン rather
// than the shorter ジョ, then leaves スミス, which the table lacks, as one piece. Both keep their ?
// because the morpheme table only cuts and does not make a word known.
TEST(MaxMatch, MorphRecheckSplitsUnknownRunsWithTheMorphemeDictionary) {
    auto& search = FixtureDictionary::search();
    const Tokenizer::JMDictTokenizerDict dict(search.JMDICT.get());
    TableSource source;
    source.add({"ジョン", "ジョン", "じょん", "名詞", "", "", 100});
    source.add({"ジョ", "ジョ", "じょ", "名詞", "", "", 100});
    Tokenizer::Options options;
    options.morphRecheck = true;
    auto tokenizer = Tokenizer::makeMaxMatchTokenizer(dict, options, &source);
    EXPECT_EQ(show(tokenizer->tokenize("ジョンスミスさん")), "ジョン?|スミス?|さん");
}

TEST(MeCab, EngineTokensComeFromTheInstalledDictionary) {
    if (Tokenizer::mecabDictionaryDir().empty()) GTEST_SKIP() << "no MeCab dictionary installed";
    auto& search = FixtureDictionary::search();
    const Tokenizer::JMDictTokenizerDict dict(search.JMDICT.get());
    // With default options and an installed dictionary MeCab is chosen; the name check makes sure
    // that the tokens below do not come from another engine.
    auto tokenizer = Tokenizer::makeTokenizer(dict, Tokenizer::Options{}, nullptr);
    EXPECT_STREQ(tokenizer->name(), "mecab");
    const auto tokens = tokenizer->tokenize("日本語を読んだ");
    // 読ん counts as known through its base form 読む, not through its own spelling.
    EXPECT_EQ(show(tokens), "日本語|を|読ん|だ?");
    ASSERT_GE(tokens.size(), 3u);
    EXPECT_EQ(tokens[2].dictionaryForm, "読む");   // found through MeCab's base form
    EXPECT_EQ(tokens[2].begin, 4u);
    EXPECT_EQ(tokens[2].end, 6u);
}

// MeCab reads a run it groups (digits, kanji numerals) to its end from each place in it: the
// engine hands it a long run in pieces, and its tokens still cover the text in order.
TEST(MeCab, ALongRunIsHandedToTheAnalyserInPieces) {
    if (Tokenizer::mecabDictionaryDir().empty()) GTEST_SKIP() << "no MeCab dictionary installed";
    auto& search = FixtureDictionary::search();
    const Tokenizer::JMDictTokenizerDict dict(search.JMDICT.get());
    auto tokenizer = Tokenizer::makeTokenizer(dict, Tokenizer::Options{}, nullptr);
    // The units differ in size: 1 is a single byte in UTF-8, 一 and あ are three each.
    for (const std::string unit : {"1", "一", "あ"}) {
        SCOPED_TRACE(unit);
        std::string text;
        for (int i = 0; i < 3000; ++i) text += unit;
        // The counters belong to the thread and outlast a call, so they are cleared to measure
        // this text alone.
        SplitWork::thisThread() = {};
        const auto tokens = tokenizer->tokenize(text);
        // The limit is 256 characters and longestParse is in bytes: 256 for a run of 1, 768 for a
        // run of あ.
        EXPECT_LE(SplitWork::thisThread().longestParse, 256 * unit.size());
        ASSERT_FALSE(tokens.empty());
        // Each token must begin where the last one ended, so joining the pieces may neither lose,
        // repeat nor shift text. The end is 3000 for every unit, since positions are in
        // characters.
        std::size_t at = 0;
        for (const auto& t : tokens) {
            EXPECT_EQ(t.begin, at);
            at = t.end;
        }
        EXPECT_EQ(at, 3000u);
    }
}

TEST(Lemmatizer, WordsPhrasesAndTheStemFallback) {
    TableSource source;
    source.add({"読む", "読む", "よむ", "動詞", "五段-マ行", "終止形-一般", 300});
    source.add({"読ん", "読む", "よん", "動詞", "五段-マ行", "連用形-撥音便", 300});
    source.add({"だ", "た", "だ", "助動詞", "助動詞-タ", "終止形-一般", 100});
    source.add({"本", "本", "ほん", "名詞", "", "", 200});
    source.add({"を", "を", "を", "助詞", "", "", 50});
    // The fallback returns the word itself when it has nothing better. 読みました is missing from the
    // table but becomes 読む, which is there, so the result is both found and marked as fallback and
    // keeps the surface as given. 猫 comes back unchanged and stays not found, with itself as
    // lemma.
    const Grammar::Lemmatizer lemmatizer(source, [](std::string_view w) -> std::string {
        return w == "読みました" ? "読む" : std::string(w);
    });
    auto r = lemmatizer.lemmatize("読ん");
    EXPECT_TRUE(r.found);
    EXPECT_FALSE(r.fallback);
    EXPECT_EQ(r.lemma, "読む");
    EXPECT_EQ(r.conjForm, "連用形-撥音便");
    r = lemmatizer.lemmatize("読みました");
    EXPECT_TRUE(r.found);
    EXPECT_TRUE(r.fallback);
    EXPECT_EQ(r.surface, "読みました");
    EXPECT_EQ(r.lemma, "読む");
    r = lemmatizer.lemmatize("猫");
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.lemma, "猫");

    // Longest morphemes are taken in order, and the two unknown characters at the end join into
    // one result, 猫猫.
    const auto morphemes = lemmatizer.analyze("本を読んだ猫猫");
    std::string out;
    for (const auto& m : morphemes) out += (out.empty() ? "" : "|") + m.surface + ">" + m.lemma + (m.found ? "" : "?");
    EXPECT_EQ(out, "本>本|を>を|読ん>読む|だ>た|猫猫>猫猫?");
}

// Counts what the lemmatizer hands the source: every view must end where the phrase ends,
// that is point into one copy of it, never a fresh copy of the rest at each position.
class ViewCheckingSource : public TableSource {
public:
    mutable std::set<const char*> ends;
    mutable std::size_t calls = 0;
    std::vector<Grammar::MorphCandidate> commonPrefixes(std::string_view text) const override {
        ends.insert(text.data() + text.size());
        ++calls;
        return TableSource::commonPrefixes(text);
    }
};

TEST(Lemmatizer, ALongPhraseIsReadInOnePassOverOneCopy) {
    ViewCheckingSource source;
    source.add({"本", "本", "ほん", "名詞", "", "", 200});
    source.add({"を", "を", "を", "助詞", "", "", 50});
    source.add({"読ん", "読む", "よん", "動詞", "五段-マ行", "連用形-撥音便", 300});
    source.add({"だ", "た", "だ", "助動詞", "助動詞-タ", "終止形-一般", 100});
    const Grammar::Lemmatizer lemmatizer(source, {});
    // 120,000 characters: 20,000 times a known phrase followed by an unknown run.
    std::string phrase;
    for (int i = 0; i < 20000; ++i) phrase += "本を読んだ猫";
    const auto morphemes = lemmatizer.analyze(phrase);
    // Each repeat has six characters but five morphemes, 本, を, 読ん, だ and 猫, so 20,000 repeats give
    // 100,000.
    ASSERT_EQ(morphemes.size(), 100000u);
    EXPECT_EQ(morphemes[3].lemma, "た");
    EXPECT_EQ(morphemes[4].surface, "猫");
    EXPECT_FALSE(morphemes[4].found);
    EXPECT_EQ(morphemes.back().surface, "猫");
    // One lookup per character, 6 times 20,000: the work grows with the length of the phrase, not
    // with its square.
    EXPECT_EQ(source.calls, 120000u);
    // A single end address means that every view ran to the end of the same copy.
    EXPECT_EQ(source.ends.size(), 1u);

    // An unknown run as long as the phrase stays one result.
    std::string cats;
    for (int i = 0; i < 30000; ++i) cats += "猫";
    const auto run = lemmatizer.analyze(cats);
    ASSERT_EQ(run.size(), 1u);
    EXPECT_EQ(run[0].surface, cats);
}

// An unknown run rechecked with the morpheme dictionary is read from one copy of it, never a
// fresh copy of its rest at each step (which costs the square of a long run).
TEST(MaxMatch, AnUnknownRunIsRecheckedOverOneCopy) {
    auto& search = FixtureDictionary::search();
    const Tokenizer::JMDictTokenizerDict dict(search.JMDICT.get());
    PrefixViewSource source;
    source.add({"ジョ", "ジョ", "じょ", "名詞", "", "", 100});
    Tokenizer::Options options;
    options.morphRecheck = true;
    auto tokenizer = Tokenizer::makeMaxMatchTokenizer(dict, options, &source);
    std::string run;
    for (int i = 0; i < 2000; ++i) run += "ジョ";
    const auto tokens = tokenizer->tokenize(run);
    // The run is 4,000 characters of an unknown word, cut into 2,000 pieces of two. The pieces are
    // not joined again although all are unknown, and the last begins at 3,998.
    ASSERT_EQ(tokens.size(), 2000u);
    EXPECT_EQ(tokens.back().text, "ジョ");
    EXPECT_EQ(tokens.back().begin, 3998u);
    EXPECT_EQ(source.ends.size(), 1u);
}

} // namespace
