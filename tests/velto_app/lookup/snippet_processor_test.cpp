/*
 * Runs the lookup service with its real worker thread against the fixture dictionary. A test hands
 * in a pick or a prefetch list, polls until the worker has published or pooled a card, then checks
 * that card. Holding the lease from lockSearch keeps the worker from building, which is how
 * requests are made to pile up. The database paths are shared by the whole test program, so a test
 * that changes them sets them back at its end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <filesystem>

#include "support/temp_dirs.h"
#include "velto_app/lookup/snippet_helpers.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/settings/paths.h"

namespace {

using namespace std::chrono_literals;

using SnippetTest::eventually;

class SnippetService : public ::testing::Test {
protected:
    void SetUp() override { SnippetTest::useFixtureDictionary(); }
};

// A dictionary job replaces the database file while the service reads the old one: told so,
// the service opens the new file and its cards come from it.
TEST_F(SnippetService, AReplacedDatabaseIsOpenedAgainWhenTold) {
    const std::string fixture = SnippetTest::useFixtureDictionary();
    const auto dir = TestSupport::tempDir("snippet-reopen");
    const std::string db = (dir / "corpus.db3").string();
    // The paths are changed before the service exists, so its first search opens a place where no
    // database file has been put.
    Settings::setDatabasePathOverrides(db, (dir / "user.db3").string());
    {
        SnippetProcessor service;
        ASSERT_TRUE(eventually([&] { return service.lockSearch().search != nullptr; }));
        EXPECT_EQ(service.lockSearch().search->JMDICT, nullptr) << "nothing installed yet";

        // Copied under another name and then renamed, so that the file never stands half written
        // at the path the service opens.
        std::filesystem::copy_file(fixture, db + ".new");
        std::filesystem::rename(db + ".new", db);
        service.reopenSearch();
        // The lease ends with each poll, which leaves the worker free to swap the search between
        // two looks.
        ASSERT_TRUE(eventually([&] {
            auto lease = service.lockSearch();
            return lease.search != nullptr && lease.search->JMDICT != nullptr;
        }));
        ASSERT_TRUE(service.addSnippet(std::string("食べた"), ""));
        ASSERT_TRUE(eventually([&] { return !service.busy.load() && service.snapshot()->complete; }));
        ASSERT_FALSE(service.snapshot()->words.empty());
        EXPECT_EQ(service.snapshot()->words.front().readings.front(), "たべる");
    }
    // Calling useFixtureDictionary again would not restore the paths, as its setup runs once. The
    // service is already destroyed here.
    Settings::setDatabasePathOverrides(fixture, (std::filesystem::path(fixture).parent_path() / "userdict.db3").string());
}

TEST_F(SnippetService, TextWithoutJapaneseIsRefusedAndChangesNothing) {
    SnippetProcessor service;
    auto before = service.snapshot();
    EXPECT_FALSE(service.addSnippet(std::string("hello"), ""));
    // Compares the card pointers: the very same card must still be published, not an equal one.
    EXPECT_EQ(service.snapshot(), before);
    EXPECT_FALSE(service.busy.load());
    EXPECT_EQ(service.getNextWordSnippet(), "");
}

TEST_F(SnippetService, APickedWordGetsItsCardThenItsExamplesAndThePoolAnswersNextTime) {
    SnippetProcessor service;
    ASSERT_TRUE(service.addSnippet(std::string("食べた"), "私はご飯を食べた。"));
    EXPECT_EQ(service.getNextWordSnippet(), "食べた");
    // The card can be published before its examples are found, so the wait also asks for a
    // sentence.
    ASSERT_TRUE(eventually([&] {
        auto card = service.snapshot();
        return !service.busy.load() && card->complete && !card->words.empty() &&
               !card->words.front().examples.empty();
    }));
    auto card = service.snapshot();
    EXPECT_EQ(card->words.front().readings.front(), "たべる");
    EXPECT_EQ(service.getNextWordSnippet(), "食べた");
    auto pooled = service.poolFind("食べた", true);
    ASSERT_TRUE(pooled);
    EXPECT_EQ(pooled, card) << "the card with examples is the pooled one";

    // The example words of the shown card, on request.
    service.wantExampleWords();
    ASSERT_TRUE(eventually([&] { return service.snapshot()->exampleWordsDone; }));

    // Asked again: the same card comes from the pool without a new build.
    service.clearSnippet();
    // Clearing leaves an incomplete card on show, so the complete one awaited below can only come
    // from the new request.
    EXPECT_FALSE(service.snapshot()->complete);
    ASSERT_TRUE(service.addSnippet(std::string("食べた"), ""));
    ASSERT_TRUE(eventually([&] { return !service.busy.load() && service.snapshot()->complete; }));
    // wantExampleWords was not called again: the flag is set because the pool kept the card with
    // its words described.
    EXPECT_TRUE(service.snapshot()->exampleWordsDone);
}

TEST_F(SnippetService, AFullQueueRefusesAndRestoresTheCardOnShow) {
    SnippetProcessor service;
    // While the search is lent out the worker cannot build, so requests pile up.
    auto lease = service.lockSearch();
    // Five texts are enough whatever the timing. If the worker has taken 箸, then 端, 橋 and 日本 wait
    // and 日本人 is refused; if it has taken nothing yet, 日本 already is.
    const char* texts[] = {"箸", "端", "橋", "日本", "日本人"};
    bool refused = false;
    for (const char* text : texts) {
        // Taken anew for each text, since an accepted pick replaces the card on show.
        auto before = service.snapshot();
        if (!service.addSnippet(std::string(text), "")) {
            refused = true;
            EXPECT_EQ(service.snapshot(), before);
            EXPECT_FALSE(service.busy.load());
            break;
        }
    }
    EXPECT_TRUE(refused) << "one taken by the worker and three waiting is the most";
}

TEST_F(SnippetService, ABorrowerGetsTheSearchAndPrefetchFillsThePool) {
    SnippetProcessor service;
    ASSERT_TRUE(eventually([&] { return service.lockSearch().search != nullptr; }));
    {
        // The inner block gives the search back before the prefetch, which needs it to build
        // cards.
        auto lease = service.lockSearch();
        ASSERT_TRUE(lease.search->JMDICT);
        EXPECT_FALSE(lease.search->JMDICT->id_by_kanji("橋").empty());
    }
    service.prefetch({"箸", "橋"});
    EXPECT_TRUE(eventually([&] { return service.poolFind("箸", true) && service.poolFind("橋", true); }));
    service.prefetch({});
}

// A word picked in a line carries the entry its line chose: the card leads with that entry, and
// the pool keeps the cards of one text under different choices apart.
TEST_F(SnippetService, APickedWordOpensTheEntryItsLineChose) {
    SnippetProcessor service;
    ASSERT_TRUE(eventually([&] { return service.lockSearch().search != nullptr; }));
    std::uint32_t bridge = 0, chopsticks = 0;
    {
        auto lease = service.lockSearch();
        bridge = lease.search->JMDICT->id_by_kanji("橋").front();
        chopsticks = lease.search->JMDICT->id_by_kanji("箸").front();
    }
    // The text is はし each time, so only the entry's id tells a new answer from the previous one. 橋
    // comes round again after 箸 to show that its own card is found, not the last one built.
    for (const std::uint32_t chosen : {bridge, chopsticks, bridge}) {
        const WordChoice choice{chosen, "はし"};
        ASSERT_TRUE(service.addSnippet(std::string("はし"), "はしを渡る", choice));
        // Each card is complete, examples and all, in the pool before the next request.
        ASSERT_TRUE(eventually([&] {
            const auto card = service.publishedCard();
            return !service.busy.load() && card.text == "はし" && card.card->complete && !card.card->words.empty() &&
                   card.card->words.front().id == chosen && service.poolFind(SnippetProcessor::poolKey("はし", choice), true);
        })) << chosen;
    }
    EXPECT_TRUE(service.poolFind(SnippetProcessor::poolKey("はし", WordChoice{chopsticks, "はし"}), true));

    // 端 is given an empty choice and is then found under its bare text, so such a choice adds
    // nothing to the pool key.
    service.prefetchChosen({{"はし", WordChoice{bridge, "はし"}}, {"端", {}}});
    EXPECT_TRUE(eventually([&] { return service.poolFind("端", true) != nullptr; }));
}

TEST_F(SnippetService, ThePoolKeepsTheMostRecentlyUsedCards) {
    SnippetProcessor service;
    auto card = std::make_shared<const SnippetInfo>();
    // Runs to kPoolLimit inclusive, which stores one card more than the pool holds and pushes out
    // w0.
    for (std::size_t i = 0; i <= SnippetProcessor::kPoolLimit; ++i) service.poolStore("w" + std::to_string(i), card, true);
    EXPECT_FALSE(service.poolFind("w0", true)) << "the least recently used is gone";
    // This find matters to the next lines: it moves w1 ahead of w2, so storing "extra" drops w2.
    EXPECT_TRUE(service.poolFind("w1", true));
    service.poolStore("extra", card, true);
    EXPECT_TRUE(service.poolFind("w1", true)) << "a find makes an entry the most recent";
    EXPECT_FALSE(service.poolFind("w2", true));
    // A card stored with false does not answer a find that asks for true.
    service.poolStore("plain", card, false);
    EXPECT_FALSE(service.poolFind("plain", true));
    EXPECT_TRUE(service.poolFind("plain", false));
}

TEST_F(SnippetService, StopEndsTheWorkerPromptly) {
    SnippetProcessor service;
    ASSERT_TRUE(service.addSnippet(std::string("日本"), ""));
    auto start = std::chrono::steady_clock::now();
    // Called without waiting for the card, so the worker may be stopped in the middle of the
    // lookup.
    service.stopAndJoin();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(service.searchUnlocked(), nullptr) << "the search is closed with the worker";
}

TEST(SnippetConvert, WideTextConvertsOrGivesNothing) {
    EXPECT_EQ(SnippetProcessor::wstring_to_utf8(L"日本"), "日本");
    // A surrogate pair for U+1F600: 0x10000 + (0x3D << 10) + 0x200. The two units must become one
    // four-byte sequence.
    std::wstring pair{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
    EXPECT_EQ(SnippetProcessor::wstring_to_utf8(pair), "\xF0\x9F\x98\x80");
    // Half a pair has no UTF-8 form, and the result is an empty string.
    std::wstring lone{static_cast<wchar_t>(0xD83D)};
    EXPECT_EQ(SnippetProcessor::wstring_to_utf8(lone), "");
    EXPECT_EQ(SnippetProcessor::wstring_to_utf8(L""), "");
}

} // namespace
