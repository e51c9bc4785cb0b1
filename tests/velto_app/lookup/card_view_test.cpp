// The word card shows the answer for the word picked last, never an earlier one.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "velto_app/lookup/snippet_helpers.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_app/card/word_info_window.h"

namespace {


using SnippetTest::eventually;

TEST(CardView, ShowsThePickedWordsReadingAndFirstMeaning) {
    SnippetTest::useFixtureDictionary();
    SnippetProcessor& service = *SnippetProcessor::get();
    ASSERT_TRUE(service.addSnippet(std::string("箸"), "箸で食べる"));
    // The answer arrives from the service's worker, so the view is polled until it is ready.
    ASSERT_TRUE(eventually([] { return currentCardView().ready; }));
    const CardView view = currentCardView();
    EXPECT_EQ(view.text, "箸");
    EXPECT_TRUE(view.found);
    EXPECT_EQ(view.word, "箸");
    EXPECT_EQ(view.reading, "はし");
    EXPECT_EQ(view.meaning, "chopsticks");
    service.clearSnippet();
    // Checked without polling: the cleared state has to show as soon as clearSnippet() returns.
    // The service is shared by the whole process, so clearing also keeps this pick out of the next
    // test.
    EXPECT_FALSE(currentCardView().ready);
}

TEST(CardView, AnEarlierAnswerNeverShowsUnderALaterPick) {
    SnippetTest::useFixtureDictionary();
    SnippetProcessor& service = *SnippetProcessor::get();
    // Waits until the search exists, so that the lease taken next holds a real one.
    ASSERT_TRUE(eventually([&] { return service.lockSearch().search != nullptr; }));
    {
        // Both picks wait behind the held search, as when the user clicks two words quickly.
        const SnippetProcessor::SearchLease held = service.lockSearch();
        ASSERT_TRUE(service.addSnippet(std::string("日本"), ""));
        ASSERT_TRUE(service.addSnippet(std::string("橋"), ""));
        EXPECT_FALSE(currentCardView().ready);
    }
    ASSERT_TRUE(eventually([] {
        // Runs on every poll once the lease is released. The text must already be the last pick,
        // and the first ready view must carry its meaning, so an answer for 日本 appearing in
        // between fails the test.
        const CardView view = currentCardView();
        EXPECT_EQ(view.text, "橋");
        if (view.ready) {
            EXPECT_EQ(view.meaning, "bridge") << "an earlier answer shown under the last pick";
        }
        return view.ready;
    }));
    service.clearSnippet();
}

TEST(CardView, AWordWithoutEntrySaysSo) {
    SnippetTest::useFixtureDictionary();
    SnippetProcessor& service = *SnippetProcessor::get();
    ASSERT_TRUE(service.addSnippet(std::string("ぬ"), ""));
    // An unanswered view might also lack an entry, so found is read only once the answer is in.
    ASSERT_TRUE(eventually([] { return currentCardView().ready; }));
    EXPECT_FALSE(currentCardView().found);
    service.clearSnippet();
}

} // namespace
