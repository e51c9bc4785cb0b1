// The word card's data over a fixture dictionary built with the core's importers: the view of
// a looked-up inflected verb (headline, conjugation with the form met, pitch accent, kanji
// rows, example sentences), the caches made once per word, the example order, known marks,
// and the learner's word list.
#include <gtest/gtest.h>
#include "velto_core/settings/settings_manager.h"

#include <chrono>
#include <thread>

#include <ostream>

#include <algorithm>

#include "velto_app/card/card_actions.h"
#include "velto_app/card/card_helpers.h"
#include "velto_app/card/card_workers.h"
#include "velto_app/card/word_card_data.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_core/notes/known_words.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_core/search/dict_search.h"

namespace {

using namespace VeltoUI;

// Asks the lookup service for the word and waits for its finished card (with its example
// sentences when `examples` is set: the service publishes them after a first view).
CardData::Pass lookUp(const std::string& word, bool examples = false) {
    CardTest::useFixtureDictionary();
    SnippetProcessor& service = *SnippetProcessor::get();
    EXPECT_TRUE(service.addSnippet(word, ""));
    CardData::Pass pass;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        pass.word = service.getNextWordSnippet();
        pass.busy = service.busy.load();
        const auto published = service.publishedCard();
        const bool withExamples = !examples || (published.card && !published.card->words.empty() &&
                                                !published.card->words.front().examples.empty());
        if (published.text == word && published.card && published.card->complete && !pass.busy && withExamples) {
            pass.card = published.card;
            pass.found = !pass.card->words.empty();
            return pass;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no card for " << word;
    pass.card = std::make_shared<const SnippetInfo>();
    return pass;
}

void waitForAnalyzer() {
    CardTest::useFixtureDictionary();
    CardWorkers::buildAnalyzer();
    ASSERT_NE(CardWorkers::analyzer(), nullptr);
}

TEST(CardData, AnInflectedVerbShowsItsDictionaryFormPitchAndTheFormMet) {
    waitForAnalyzer();
    const CardData::Pass pass = lookUp("食べた", true);
    ASSERT_TRUE(pass.found);
    Card::View view;
    CardData::fillView(pass, Card::Page::Word, view);
    EXPECT_EQ(view.word, "食べた");
    EXPECT_TRUE(view.found);
    EXPECT_EQ(view.model.dictionaryForm, "食べる");
    EXPECT_EQ(view.model.dictionaryReading, "たべる");
    EXPECT_EQ(view.model.reading, "たべた");
    EXPECT_EQ(view.model.meaning, "to eat");
    EXPECT_EQ(view.model.stem.end, 2u);
    ASSERT_FALSE(view.model.spans.empty());
    EXPECT_EQ(view.model.spans.back().start, 2u);
    EXPECT_FALSE(view.model.spans.back().label.empty());
    EXPECT_EQ(view.accents, std::vector<int>{2});
    ASSERT_FALSE(view.entries.empty());
    EXPECT_EQ(view.entries[0].meanings.front(), "to eat");
    // The conjugation table marks the row of the form that was met.
    ASSERT_FALSE(view.conjugation.empty());
    const auto marked = std::find_if(view.conjugation.begin(), view.conjugation.end(),
                                     [](const Card::ConjugationRow& r) { return r.marked; });
    ASSERT_NE(marked, view.conjugation.end());
    EXPECT_EQ(marked->text, "食べた");
    // Kanji rows for 食 (strokes may still be empty in this fixture) and example sentences.
    ASSERT_EQ(view.kanji.size(), 1u);
    EXPECT_EQ(view.kanji[0].codePoint, static_cast<std::uint32_t>(U'食'));
    ASSERT_NE(view.kanji[0].strokes, nullptr);
    EXPECT_FALSE(view.entries[0].examples.empty());
}

TEST(CardData, CachesAreMadeOncePerWord) {
    waitForAnalyzer();
    const CardData::Pass pass = lookUp("読む");
    Card::View first;
    CardData::fillView(pass, Card::Page::Word, first);
    const int made = CardData::refreshCount();
    for (int i = 0; i < 5; ++i) {
        Card::View again;
        CardData::fillView(pass, Card::Page::Word, again);
        EXPECT_EQ(again.model.dictionaryForm, "読む");
    }
    EXPECT_EQ(CardData::refreshCount(), made);
    // The dictionary form itself: no inflection label, the stored table of its entry.
    EXPECT_EQ(first.conjugationEntry, first.entries.front().id);
    EXPECT_TRUE(first.model.spans.empty());
}

TEST(CardData, AWordWithoutEntryShowsOnlyItsHeadline) {
    const CardData::Pass pass = lookUp("ぬぬぬ");
    EXPECT_FALSE(pass.found);
    Card::View view;
    CardData::fillView(pass, Card::Page::Word, view);
    EXPECT_FALSE(view.found);
    EXPECT_TRUE(view.entries.empty());
    EXPECT_TRUE(view.kanji.empty());
    EXPECT_TRUE(view.conjugation.empty());
}

TEST(KanjiFacts, RowsFromTheKanjiDictionary) {
    Search::DictSearch search(CardTest::useFixtureDictionary());
    SnippetInfo card;
    const auto rows = CardData::kanjiFacts(&search, "日本日", card);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].codePoint, static_cast<std::uint32_t>(U'日'));
    EXPECT_GT(rows[0].strokeCount, 0);
    EXPECT_FALSE(rows[0].on.empty());
    EXPECT_FALSE(rows[0].meanings.empty());
    EXPECT_LE(std::count(rows[0].meanings.begin(), rows[0].meanings.end(), ','), 4);
    // A kanji without an entry still gets its row, with no facts.
    EXPECT_EQ(rows[1].strokeCount, 0);
    EXPECT_TRUE(rows[1].kun.empty() && rows[1].on.empty() && rows[1].meanings.empty());
    // A kana word takes the kanji of its first entry's writing; without a search, bare rows.
    card.words.emplace_back(search, search.JMDICT->id_by_kanji("日本").front(), false, "にほん");
    EXPECT_EQ(CardData::kanjiFacts(nullptr, "にほん", card).size(), 2u);
}

struct OrderCase {
    std::vector<std::size_t> order;
    std::size_t n;
    bool permutation;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << "order";
    for (std::size_t i : c.order) *os << " " << i;
    *os << " of " << c.n;
}

class Order : public ::testing::TestWithParam<OrderCase> {};

// Only a permutation of the sentences is applied; anything else leaves them as they are.
TEST_P(Order, AppliedOnlyWhenAPermutation) {
    const OrderCase& c = GetParam();
    EXPECT_EQ(CardData::isPermutation(c.order, c.n), c.permutation);
    std::vector<ExampleSentence> sentences;
    for (std::size_t i = 0; i < c.n; ++i) sentences.push_back(ExampleSentence{std::to_string(i), "", {}});
    CardData::applyOrder(sentences, c.order);
    for (std::size_t i = 0; i < c.n; ++i)
        EXPECT_EQ(sentences[i].japanese, std::to_string(c.permutation ? c.order[i] : i));
}

INSTANTIATE_TEST_SUITE_P(Cases, Order,
                         ::testing::Values(OrderCase{{2, 0, 1}, 3, true}, OrderCase{{}, 0, true},
                                           OrderCase{{0, 1}, 3, false},      // too short
                                           OrderCase{{0, 0, 1}, 3, false},   // repeated
                                           OrderCase{{0, 1, 5}, 3, false})); // out of range

TEST(ExampleOrder, OneNewWordFirst) {
    Notes::KnownWords::shared(); // the learner's known words: none in a fresh user database
    auto sentence = [](std::vector<const char*> words) {
        ExampleSentence s;
        for (const char* w : words) {
            s.japanese += w;
            s.tokens.push_back(ExampleToken{w, w, "", "", true, true, false});
        }
        return s;
    };
    // Two new words, then one new word: the one-new-word sentence comes first.
    const std::vector<ExampleSentence> sentences = {sentence({"猫", "犬"}), sentence({"猫"})};
    const auto order = CardData::exampleOrder(sentences);
    ASSERT_TRUE(CardData::isPermutation(order, 2));
    EXPECT_EQ(order.front(), 1u);
}

TEST(KnownMarks, CountedTokensAreMarkedByWordOrReading) {
    std::vector<Card::Entry> entries(1);
    ExampleSentence s;
    s.tokens = {{"私", "私", "わたし", "", true, true, false}, {"食べた", "食べる", "たべる", "", true, true, true},
                {"は", "は", "", "", false, false, true}, {"本", "本", "ほん", "", true, true, false}};
    entries[0].examples = {s};
    CardData::markKnown(entries, [](const std::string& w) { return w == "私" || w == "ほん"; });
    const auto& t = entries[0].examples[0].tokens;
    EXPECT_TRUE(t[0].known);
    EXPECT_FALSE(t[1].known);
    EXPECT_FALSE(t[2].known); // not counted
    EXPECT_TRUE(t[3].known);  // by its reading
}

TEST(MyWords, AddingAndRemovingChangesTheListAndTheKnownWords) {
    CardTest::useFixtureDictionary();
    Search::DictSearch search(CardTest::useFixtureDictionary());
    const std::uint32_t id = search.JMDICT->id_by_kanji("橋").front();
    const std::uint64_t before = Notes::KnownWords::shared().generation();
    ASSERT_TRUE(CardActions::changeMyWord(id, true));
    EXPECT_EQ(CardData::myWords().count(id), 1u);
    EXPECT_FALSE(CardActions::changeMyWord(id, true)); // already there: nothing changes
    EXPECT_NE(Notes::KnownWords::shared().generation(), before);
    ASSERT_TRUE(CardActions::changeMyWord(id, false));
    EXPECT_EQ(CardData::myWords().count(id), 0u);
    EXPECT_FALSE(CardActions::changeMyWord(id, false));
}

} // namespace

namespace {

// One pass of the screen's data and actions for a looked-up word.
Card::View showCard(const CardData::Pass& pass, Card::Sink* sink = nullptr) {
    Card::View view;
    CardData::fillView(pass, Card::Page::Word, view);
    CardActions::fillActions(pass, view);
    if (sink) *sink = CardActions::makeSink(pass);
    return view;
}

// A save answered after the learner moved on to another word is still told: the message names
// the saved word, and the shown word's own saved mark is left alone.
TEST(CardActions, ASaveResultForAWordNoLongerShownIsStillTold) {
    CardTest::Headless ui;
    const CardData::Pass first = lookUp("橋");
    const CardData::Pass second = lookUp("箸");
    ui.frame([&] {
        Card::Sink sink;
        Card::View view = showCard(first, &sink);
        ASSERT_EQ(view.actions.size(), 4u);
        EXPECT_FALSE(view.saved);
        ASSERT_TRUE(sink.save);
        // No Anki answers here: the save ends on its worker as unreachable.
        Settings::SettingsManager::get().setString("anki.connect.url", "http://127.0.0.1:9");
        sink.save();
        view = showCard(second);
        for (int i = 0; i < 1000 && view.saveMessage.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            view = showCard(second);
        }
        EXPECT_NE(view.saveMessage.find("橋"), std::string::npos) << view.saveMessage;
        EXPECT_FALSE(view.saved);
        // Shown once more: the message stays until another word is shown.
        view = showCard(second);
        EXPECT_NE(view.saveMessage.find("橋"), std::string::npos);
    });
}

TEST(CardActions, CallbacksFollowTheLookup) {
    CardTest::Headless ui;
    const CardData::Pass pass = lookUp("読む");
    ui.frame([&] {
        Card::Sink sink;
        showCard(pass, &sink);
        EXPECT_TRUE(sink.lookUp && sink.save && sink.speak && sink.relations && sink.myWordChanged &&
                    sink.iPlusOneChanged && sink.wantExampleWords);
        EXPECT_FALSE(sink.pageChanged || sink.pitchPointed || sink.strokesPointed);
        CardData::Pass busy = pass;
        busy.busy = true;
        showCard(busy, &sink);
        EXPECT_FALSE(sink.save || sink.speak || sink.relations || sink.setUpVoice);
        EXPECT_TRUE(sink.lookUp);
    });
    // Related words of a found card come from the dictionaries under the service's lock.
    ui.frame([&] {
        Card::Sink sink;
        showCard(lookUp("箸"), &sink);
        const RelationshipsView related = sink.relations();
        ASSERT_FALSE(related.sections.empty());
        EXPECT_EQ(related.sections.front().titleKey, "card.relations.sounds_like");
    });
}

} // namespace
