// Each published card carries the text it was built for, so the card screen never shows the
// previous word's answer after a new pick.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "velto_app/lookup/snippet_helpers.h"
#include "velto_app/lookup/velto_snippet.h"

namespace {


using SnippetTest::eventually;

TEST(SnippetPairing, AnAnswerToAnEarlierPickIsToldApartFromTheLastOne) {
    SnippetTest::useFixtureDictionary();
    SnippetProcessor service;
    // Wait until the worker has its search, then hold it so both picks queue up.
    ASSERT_TRUE(eventually([&] { return service.lockSearch().search != nullptr; }));
    {
        const SnippetProcessor::SearchLease held = service.lockSearch();
        ASSERT_TRUE(service.addSnippet(std::string("箸"), "箸で食べる"));
        ASSERT_TRUE(service.addSnippet(std::string("橋"), "橋を渡る"));
        EXPECT_EQ(service.requestedText(), "橋");
        EXPECT_TRUE(service.publishedCard().text.empty()) << "a new pick publishes the empty card";
    }
    // Whatever moment the screen looks, a card comes with the text it answers: the first
    // answer may arrive while the second pick is the one wanted, and is then told apart.
    const std::map<std::string, std::string> meaning{{"箸", "chopsticks"}, {"橋", "bridge"}};
    int looks = 0;
    ASSERT_TRUE(eventually([&] {
        const auto published = service.publishedCard();
        const std::string wanted = service.requestedText();
        ++looks;
        if (!published.text.empty() && published.card->complete) {
            EXPECT_EQ(published.card->words.front().meanings.front(), meaning.at(published.text));
            if (published.text != wanted) {
                EXPECT_EQ(published.text, "箸");
            }
        }
        return published.text == "橋" && published.card->complete;
    }));
    EXPECT_GT(looks, 0);
    const auto last = service.publishedCard();
    EXPECT_EQ(last.text, service.requestedText());
    ASSERT_FALSE(last.card->words.empty());
    EXPECT_EQ(last.card->words.front().meanings.front(), "bridge");

    service.clearSnippet();
    EXPECT_TRUE(service.requestedText().empty());
    EXPECT_TRUE(service.publishedCard().text.empty());
}

TEST(SnippetPairing, ARefusedPickKeepsTheShownCardAndItsText) {
    SnippetTest::useFixtureDictionary();
    SnippetProcessor service;
    ASSERT_TRUE(service.addSnippet(std::string("箸"), ""));
    ASSERT_TRUE(eventually([&] { return service.publishedCard().text == "箸" && !service.busy.load(); }));
    EXPECT_FALSE(service.addSnippet(std::string("chopsticks"), ""));
    EXPECT_EQ(service.requestedText(), "箸");
    EXPECT_EQ(service.publishedCard().text, "箸");
}

} // namespace
