#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "velto_app/lookup/snippet_helpers.h"
#include "support/temp_dirs.h"
#include "velto_app/lookup/snippet_card.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_core/settings/paths.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/search/dict_search.h"

namespace {

using SnippetCard::Candidate;

Candidate candidate(SnippetCard::MatchRank rank, std::uint32_t id, std::uint32_t priority, bool kanaWritten,
                    std::uint64_t position = 0) {
    return Candidate{rank, position, id, "x", priority, kanaWritten};
}

TEST(SnippetCardOrder, KanaWrittenEntriesGetTwelvePointsAndWinTies) {
    struct Case {
        std::uint32_t kanaPriority;
        bool kanaFirst;
    };
    for (auto c : {Case{30, true}, Case{28, true}, Case{27, false}}) {
        auto kana = candidate(SnippetCard::WholeText, 9, c.kanaPriority, true);
        auto plain = candidate(SnippetCard::WholeText, 5, 40, false);
        EXPECT_EQ(SnippetCard::before(kana, plain), c.kanaFirst) << c.kanaPriority;
        EXPECT_EQ(SnippetCard::before(plain, kana), !c.kanaFirst) << c.kanaPriority;
    }
}

TEST(SnippetCardOrder, TierThenPositionThenPriorityThenRankThenId) {
    struct Case {
        Candidate a, b;
        bool aFirst;
    };
    const Case cases[] = {
        {candidate(SnippetCard::BookLemma, 9, 0, false), candidate(SnippetCard::WholeText, 1, 99, false), true},
        {candidate(SnippetCard::OtherForm, 1, 99, false), candidate(SnippetCard::BestPlainForm, 9, 0, false), false},
        {candidate(SnippetCard::TokenText, 1, 0, false, 0), candidate(SnippetCard::TokenEntry, 2, 50, false, 1), true},
        {candidate(SnippetCard::TokenForm, 1, 99, false, 0), candidate(SnippetCard::TokenText, 2, 0, false, 3), false},
        {candidate(SnippetCard::TextPart, 1, 99, false, 1), candidate(SnippetCard::TokenForm, 2, 0, false, 5), false},
        {candidate(SnippetCard::WholeText, 7, 10, false), candidate(SnippetCard::BestPlainForm, 3, 10, false), true},
        {candidate(SnippetCard::TokenEntry, 7, 10, false, 2), candidate(SnippetCard::TokenEntry, 3, 10, false, 2), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SnippetCard::before(c.a, c.b), c.aFirst) << c.a.rank << " vs " << c.b.rank;
        EXPECT_EQ(SnippetCard::before(c.b, c.a), !c.aFirst);
    }
    EXPECT_EQ(SnippetCard::tierOf(42), 3);
}

TEST(SnippetCardText, KanaOnlyAndKanaWritten) {
    EXPECT_TRUE(isKanaOnly("たべる"));
    EXPECT_TRUE(isKanaOnly("アンダー"));
    EXPECT_FALSE(isKanaOnly("食べる"));
    EXPECT_FALSE(isKanaOnly(""));
    EXPECT_FALSE(isKanaOnly("abc"));
    EXPECT_TRUE(isKanaWritten({}, {}));
    EXPECT_TRUE(isKanaWritten({"有難う"}, {"word usually written using kana alone"}));
    EXPECT_FALSE(isKanaWritten({"有難う"}, {"word usually written using kana alone "}));
    EXPECT_FALSE(isKanaWritten({"橋"}, {}));
}

class SnippetCardBuild : public ::testing::Test {
protected:
    void SetUp() override { search = std::make_unique<Search::DictSearch>(SnippetTest::useFixtureDictionary()); }
    std::unique_ptr<Search::DictSearch> search;
};

TEST_F(SnippetCardBuild, AnInflectedFormLeadsWithItsDictionaryEntry) {
    ASSERT_TRUE(search->JMDICT);
    auto eat = search->JMDICT->id_by_kanji("食べる");
    ASSERT_FALSE(eat.empty());
    auto card = buildSnippetCard(*search, "食べた", false, {});
    EXPECT_TRUE(card.complete);
    ASSERT_FALSE(card.words.empty());
    EXPECT_EQ(card.words.front().id, eat.front());
    EXPECT_EQ(card.words.front().readings.front(), "たべる");
    EXPECT_EQ(card.words.front().meanings.front(), "to eat");
    EXPECT_EQ(card.words.front().surface, "食べた");
    EXPECT_TRUE(card.words.front().examples.empty()) << "built without examples";
}

TEST_F(SnippetCardBuild, WithExamplesTheEntryCarriesSentencesWithTranslations) {
    auto card = buildSnippetCard(*search, "食べる", true, {});
    ASSERT_FALSE(card.words.empty());
    const auto& examples = card.words.front().examples;
    ASSERT_FALSE(examples.empty());
    EXPECT_LE(examples.size(), WordInfo::kMaxExamples);
    EXPECT_NE(examples.front().japanese.find("食べ"), std::string::npos);
    EXPECT_FALSE(examples.front().english.empty());
}

TEST_F(SnippetCardBuild, AKanaTextFindsEveryEntryOfThatReading) {
    auto card = buildSnippetCard(*search, "はし", false, {});
    std::set<std::string> writings;
    for (const auto& w : card.words)
        if (!w.writings.empty()) writings.insert(w.writings.front());
    EXPECT_TRUE(writings.count("箸") && writings.count("端") && writings.count("橋"));
}

// A word opened from its line shows the entry and reading the line's splitting gave it, not
// what the text alone would be: はし chosen as 橋 leads with 橋, whatever the order of はし alone.
TEST_F(SnippetCardBuild, TheLinesChoiceLeadsTheCardWithItsReading) {
    const auto bridge = search->JMDICT->id_by_kanji("橋");
    const auto chopsticks = search->JMDICT->id_by_kanji("箸");
    ASSERT_FALSE(bridge.empty());
    ASSERT_FALSE(chopsticks.empty());
    for (const std::uint32_t chosen : {bridge.front(), chopsticks.front()}) {
        const auto card = buildSnippetCard(*search, "はし", false, {}, WordChoice{chosen, "はし"});
        ASSERT_FALSE(card.words.empty());
        EXPECT_EQ(card.words.front().id, chosen);
        EXPECT_GT(card.words.size(), 1u) << "the other entries of はし still follow";
    }

    // One entry read two ways: the reading the line gave it leads, whatever the dictionary's order.
    const auto japan = search->JMDICT->id_by_kanji("日本");
    ASSERT_FALSE(japan.empty());
    for (const char* reading : {"にほん", "にっぽん"}) {
        const auto card = buildSnippetCard(*search, "日本", false, {}, WordChoice{japan.front(), reading});
        ASSERT_FALSE(card.words.empty());
        EXPECT_EQ(card.words.front().id, japan.front());
        ASSERT_EQ(card.words.front().readings.size(), 2u);
        EXPECT_EQ(card.words.front().readings.front(), reading);
    }

    // A choice naming no entry of this dictionary is no choice.
    const auto unknown = buildSnippetCard(*search, "橋", false, {}, WordChoice{4000000000u, "はし"});
    ASSERT_FALSE(unknown.words.empty());
    EXPECT_EQ(unknown.words.front().id, bridge.front());
}

// The card of a compound offers the words inside it as further entries, but its sentences are
// the compound's own: 日本人 finds none, so none of 日本 stand in for them.
TEST(SnippetCardExamples, TheWordsInsideATextLendItNoSentences) {
    const auto dir = TestSupport::tempDir("snippet-parts");
    const std::string db = (dir / "corpus.db3").string();
    const std::string tsv = (dir / "sentences.tsv").string();
    std::ofstream(tsv) << "eng\tjpn\tI like Japan.\t日本が好きです。\n";
    {
        SQLite::Database corpus(db, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        SQLite::Transaction tx(corpus);
        Search::Schema::ensureMeta(corpus);
        Import::importEdict(corpus, std::string(VELTO_FIXTURES_DIR) + "/dict/edict_small.utf8", "");
        Import::importTatoeba(corpus, tsv, "/var/lib/mecab/dic/ipadic-utf8");
        tx.commit();
    }
    Search::DictSearch search(db);
    ASSERT_TRUE(search.JMDICT && search.TATOEBA);

    const auto japan = buildSnippetCard(search, "日本", true, {});
    ASSERT_FALSE(japan.words.empty());
    EXPECT_FALSE(japan.words.front().examples.empty());

    const auto japanese = buildSnippetCard(search, "日本人", true, {});
    ASSERT_FALSE(japanese.words.empty());
    EXPECT_EQ(japanese.words.front().writings.front(), "日本人");
    bool offersJapan = false;
    for (const auto& entry : japanese.words) {
        offersJapan = offersJapan || entry.writings.front() == "日本";
        EXPECT_TRUE(entry.examples.empty()) << entry.writings.front();
    }
    EXPECT_TRUE(offersJapan) << "日本 is still among the card's entries";
}

// A small dictionary and sentence list of the words below, built in a folder of the test's own.
std::unique_ptr<Search::DictSearch> wordsAndSentences(const std::string& name, const std::string& edict,
                                                       const std::string& sentences) {
    const auto dir = TestSupport::tempDir(name);
    const std::string db = (dir / "corpus.db3").string();
    const std::string words = (dir / "edict.utf8").string();
    const std::string tsv = (dir / "sentences.tsv").string();
    std::ofstream(words) << edict;
    std::ofstream(tsv) << sentences;
    {
        SQLite::Database corpus(db, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        SQLite::Transaction tx(corpus);
        Search::Schema::ensureMeta(corpus);
        Import::importEdict(corpus, words, "");
        Import::importTatoeba(corpus, tsv, "/var/lib/mecab/dic/ipadic-utf8");
        tx.commit();
    }
    return std::make_unique<Search::DictSearch>(db);
}

// The Examples page holds the word as the card reads it: 五日 (いつか, the fifth day) takes the
// sentences that write 五日, none of いつか "someday", another common word read the same; a word
// headed by its kana (いつか "someday" itself) takes those that write it in kana.
TEST(SnippetCardExamples, SentencesHoldTheWordAsTheCardReadsIt) {
    const auto search = wordsAndSentences("snippet-readings",
                                          "五日 [いつか] /(n) (1) fifth day of the month/(n) (2) five days/(P)/\n"
                                          "何時か [いつか] /(adv) (1) (uk) sometime/someday/(P)/\n",
                                          "eng\tjpn\tI will be back on the fifth.\t五日に帰ります。\n"
                                          "eng\tjpn\tI want to go there someday.\tいつか行きたい。\n");
    ASSERT_TRUE(search->JMDICT && search->TATOEBA);

    const auto fifth = buildSnippetCard(*search, "五日", true, {});
    ASSERT_FALSE(fifth.words.empty());
    ASSERT_EQ(fifth.words.front().writings.front(), "五日");
    ASSERT_FALSE(fifth.words.front().examples.empty());
    for (const auto& sentence : fifth.words.front().examples)
        EXPECT_NE(sentence.japanese.find("五日"), std::string::npos) << sentence.japanese;

    const auto someday = buildSnippetCard(*search, "いつか", true, {});
    ASSERT_FALSE(someday.words.empty());
    const WordInfo& kana = someday.words.front();
    EXPECT_TRUE(kana.writings.empty()) << "headed by its kana";
    EXPECT_EQ(kana.readings.front(), "いつか");
    EXPECT_EQ(kana.otherForms, (std::vector<std::string>{"何時か"}));
    EXPECT_TRUE(kana.usuallyKana);
    ASSERT_EQ(kana.examples.size(), 1u);
    EXPECT_EQ(kana.examples.front().japanese, "いつか行きたい。");
}

// The small dictionary of 五日, whose one sentence the sentence index lists only under 五 and 日.
std::unique_ptr<Search::DictSearch> fifthOfTheMonth(const std::string& name) {
    return wordsAndSentences(name, "五日 [いつか] /(n) (1) fifth day of the month/(n) (2) five days/(P)/\n",
                             "eng\tjpn\tI will be back on the fifth.\t五日に帰ります。\n");
}

std::vector<std::string> sentencesOf(const WordInfo& word) {
    std::vector<std::string> out;
    for (const auto& sentence : word.examples) out.push_back(sentence.japanese);
    return out;
}

// A card built ahead (for every word of a capture) takes the sentences of the index alone; the
// further search, which splits sentences holding the writing, is made when the card is opened
// and gives what a card built at once gives.
TEST(SnippetCardExamples, ACardBuiltAheadLooksFurtherForItsSentencesWhenOpened) {
    const auto search = fifthOfTheMonth("snippet-ahead");
    ASSERT_TRUE(search->JMDICT && search->TATOEBA);
    const auto atOnce = buildSnippetCard(*search, "五日", true, {});
    ASSERT_FALSE(atOnce.words.empty());
    EXPECT_FALSE(atOnce.words.front().examplesPending());
    ASSERT_EQ(sentencesOf(atOnce.words.front()), std::vector<std::string>{"五日に帰ります。"});

    auto ahead = buildSnippetCard(*search, "五日", true, {}, {}, ExampleSearch::IndexOnly);
    ASSERT_FALSE(ahead.words.empty());
    EXPECT_TRUE(ahead.words.front().examplesPending());
    EXPECT_TRUE(examplesPending(ahead));
    EXPECT_TRUE(ahead.words.front().examples.empty());

    // Stopped by a newer lookup: the card is as it was, and still waits.
    EXPECT_FALSE(completeExamples(*search, ahead, [] { return true; }));
    EXPECT_TRUE(ahead.words.front().examplesPending());
    EXPECT_TRUE(ahead.words.front().examples.empty());

    ASSERT_TRUE(completeExamples(*search, ahead, {}));
    EXPECT_FALSE(examplesPending(ahead));
    EXPECT_EQ(sentencesOf(ahead.words.front()), sentencesOf(atOnce.words.front()));
    EXPECT_FALSE(ahead.exampleWordsDone) << "the sentence added has no words yet";

    // Without sentences asked for, nothing waits.
    EXPECT_FALSE(examplesPending(buildSnippetCard(*search, "五日", false, {}, {}, ExampleSearch::IndexOnly)));
}

// Through the lookup service: the prefetched card waits in the pool; opened, it is shown at
// once and then again with its sentences, and the pool keeps the finished card.
TEST(SnippetCardExamples, TheServiceFinishesAPrefetchedCardWhenItIsOpened) {
    const auto search = fifthOfTheMonth("snippet-ahead-service");
    const std::string db = search->databasePath();
    const std::string fixture = SnippetTest::useFixtureDictionary();
    Settings::setDatabasePathOverrides(db, db + ".user");
    {
        SnippetProcessor service;
        service.prefetch({"五日"});
        ASSERT_TRUE(SnippetTest::eventually([&] { return service.poolFind("五日", true) != nullptr; }));
        const auto pooled = service.poolFind("五日", true);
        ASSERT_FALSE(pooled->words.empty());
        EXPECT_TRUE(examplesPending(*pooled));

        ASSERT_TRUE(service.addSnippet(std::string("五日"), ""));
        ASSERT_TRUE(SnippetTest::eventually([&] {
            const auto card = service.snapshot();
            return !service.busy.load() && card->complete && !card->words.empty() && !examplesPending(*card);
        }));
        EXPECT_EQ(sentencesOf(service.snapshot()->words.front()), std::vector<std::string>{"五日に帰ります。"});
        const auto finished = service.poolFind("五日", true);
        ASSERT_TRUE(finished);
        EXPECT_FALSE(examplesPending(*finished));
    }
    Settings::setDatabasePathOverrides(fixture, (std::filesystem::path(fixture).parent_path() / "userdict.db3").string());
}

TEST_F(SnippetCardBuild, EdgeCasesOfTheBuild) {
    auto empty = buildSnippetCard(*search, "", false, {});
    EXPECT_TRUE(empty.complete);
    EXPECT_TRUE(empty.words.empty());

    auto cancelled = buildSnippetCard(*search, "食べる", false, [] { return true; });
    EXPECT_TRUE(cancelled.complete);
    EXPECT_TRUE(cancelled.words.empty());

    Search::DictSearch none("/nonexistent/corpus.db3");
    auto absent = buildSnippetCard(none, "食べる", false, {});
    EXPECT_FALSE(absent.complete);
}

TEST_F(SnippetCardBuild, ExampleSentencesSplitIntoWordsAndGaps) {
    auto tokens = describeSentenceWords(*search, "私はご飯を食べる。");
    ASSERT_FALSE(tokens.empty());
    std::string joined;
    for (const auto& t : tokens) joined += t.surface;
    EXPECT_EQ(joined, "私はご飯を食べる。") << "tokens cover the sentence byte for byte";
    bool eat = false;
    for (const auto& t : tokens) {
        if (t.surface == "食べる") {
            eat = true;
            EXPECT_TRUE(t.isWord);
            EXPECT_EQ(t.reading, "たべる");
            EXPECT_EQ(t.meaning, "to eat");
        }
        if (!t.isWord) {
            EXPECT_FALSE(t.counted);
        }
    }
    EXPECT_TRUE(eat);

    auto card = buildSnippetCard(*search, "食べる", true, {});
    EXPECT_FALSE(describeExampleWords(*search, card, [] { return true; }));
    EXPECT_FALSE(card.exampleWordsDone);
    EXPECT_TRUE(describeExampleWords(*search, card, {}));
    EXPECT_TRUE(card.exampleWordsDone);
    EXPECT_FALSE(card.words.front().examples.front().tokens.empty());
}

TEST(SnippetText, Utf8BetweenCutsAtCodePoints) {
    struct Case {
        std::size_t from, to;
        const char* expected;
    };
    const std::string text = "私はご飯";
    for (auto c : {Case{0, 1, "私"}, Case{1, 3, "はご"}, Case{2, static_cast<std::size_t>(-1), "ご飯"}, Case{3, 3, ""},
                   Case{3, 1, ""}, Case{2, 99, "ご飯"}, Case{7, 9, ""}})
        EXPECT_EQ(utf8Between(text, c.from, c.to), c.expected) << c.from << ".." << c.to;
    EXPECT_EQ(trimTrailingSpace("chopsticks \t\r\n"), "chopsticks");
    EXPECT_EQ(trimTrailingSpace("   "), "");
}

} // namespace

namespace {

// A dictionary of a counter and numbers, none listed with the counter whole.
std::string counterDictionary() {
    static const std::string path = [] {
        const auto dir = TestSupport::tempDir("snippet-counter");
        const std::string edict = (dir / "edict.utf8").string();
        std::ofstream(edict) << "杯 [はい] /(n) (1) sake cup/(ctr) (2) counter for cupfuls, bowlfuls, glassfuls/\n"
                                "三 [さん] /(num) three/\n";
        const std::string db = (dir / "corpus.db3").string();
        SQLite::Database corpus(db, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        SQLite::Transaction tx(corpus);
        Search::Schema::ensureMeta(corpus);
        Import::importEdict(corpus, edict, "");
        tx.commit();
        return db;
    }();
    return path;
}

} // namespace

// A number and its counter the dictionary does not list whole opens the counter's entry (what
// it counts) under its own writing and reading, with the word read as a whole: 三杯 さんばい.
TEST(SnippetCardCounted, ANumberAndItsCounterOpenTheCountersEntryReadAsAWhole) {
    Search::DictSearch search(counterDictionary());
    ASSERT_TRUE(search.JMDICT);
    const auto cup = search.JMDICT->id_by_kanji("杯");
    ASSERT_EQ(cup.size(), 1u);
    const auto card = buildSnippetCard(search, "三杯", false, {}, WordChoice{cup.front(), "さんばい"});
    ASSERT_FALSE(card.words.empty());
    const WordInfo& first = card.words.front();
    EXPECT_EQ(first.id, cup.front());
    EXPECT_EQ(first.wholeReading, "さんばい");
    EXPECT_EQ(first.surface, "杯");
    ASSERT_FALSE(first.readings.empty());
    EXPECT_EQ(first.readings.front(), "はい");
    ASSERT_FALSE(first.meanings.empty());
    EXPECT_EQ(first.meanings.front().rfind("counter for cupfuls", 0), 0u) << "what it counts leads";

    // The counter opened alone, with a reading of its own, is no such word.
    const auto alone = buildSnippetCard(search, "杯", false, {}, WordChoice{cup.front(), "はい"});
    ASSERT_FALSE(alone.words.empty());
    EXPECT_TRUE(alone.words.front().wholeReading.empty());
    EXPECT_EQ(alone.words.front().surface, "杯");
    ASSERT_FALSE(alone.words.front().meanings.empty());
    EXPECT_EQ(alone.words.front().meanings.front(), "sake cup");
}
