// The grammar screen's analysis: a submitted word waits for the analyser built in the
// background, blanks around it are trimmed, and an analyser that fails to build or to analyse
// shows its error on the screen instead of ending the program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "velto_app/screens/grammar_window.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/settings/paths.h"
#include "support/shared_build.h"
#include "support/temp_dirs.h"

namespace {

namespace fs = std::filesystem;

// Each case runs in a child process of its own: the screen keeps one analyser per run.
template <typename Body>
void inChild(Body body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// Runs screen passes until the status key is `key` (or the time is up).
bool stepUntil(const std::string& key) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        GrammarScreen::stepForTests();
        if (GrammarScreen::statusKeyForTests() == key) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string fixtureDatabase() {
    // Removed when the child process that made it ends.
    const std::string path = (TestSupport::tempDir("grammar") / "corpus.db3").string();
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Transaction tx(db);
    Search::Schema::ensureMeta(db);
    const std::string fixtures = std::string(VELTO_FIXTURES_DIR) + "/dict/";
    Import::importEdict(db, fixtures + "edict_small.utf8", fixtures + "jmdict_antonyms_small.json");
    tx.commit();
    return path;
}

TEST(GrammarScreenDeathTest, AChainedFormGivesItsDictionaryFormDetailsAndTable) {
    inChild([] {
        const std::string path = fixtureDatabase();
        // The build takes a while; the word submitted meanwhile waits for it.
        auto release = std::make_shared<std::promise<void>>();
        std::shared_future<void> released = release->get_future().share();
        GrammarScreen::setAnalyzerFactoryForTests([path, released] {
            released.wait();
            return std::make_unique<Grammar::WordAnalyzer>(std::make_shared<Search::DictSearch>(path));
        });
        if (GrammarScreen::statusKeyForTests() != "grammar.status.ready") fail("first status " + GrammarScreen::statusKeyForTests());
        GrammarScreen::stepForTests();
        GrammarScreen::submitForTests("\t \xE9\xA3\x9F\xE3\x81\xB9\xE3\x81\x95\xE3\x81\x9B\xE3\x82\x89\xE3\x82\x8C\xE3\x81\xAA\xE3\x81\x8B\xE3\x81\xA3\xE3\x81\x9F \r\n");
        if (GrammarScreen::statusKeyForTests() != "grammar.status.analyzing") fail("after submitting: " + GrammarScreen::statusKeyForTests());
        GrammarScreen::stepForTests();
        if (GrammarScreen::statusKeyForTests() != "grammar.status.loading") fail("while building: " + GrammarScreen::statusKeyForTests());
        release->set_value();
        if (!stepUntil("")) fail("no analysis: " + GrammarScreen::statusKeyForTests());
        const auto& analysis = GrammarScreen::analysisForTests();
        if (!analysis) fail("the analysis is missing");
        if (analysis->input != "\xE9\xA3\x9F\xE3\x81\xB9\xE3\x81\x95\xE3\x81\x9B\xE3\x82\x89\xE3\x82\x8C\xE3\x81\xAA\xE3\x81\x8B\xE3\x81\xA3\xE3\x81\x9F")
            fail("analysed '" + analysis->input + "'");
        if (analysis->dictionaryForm != "\xE9\xA3\x9F\xE3\x81\xB9\xE3\x82\x8B") fail("dictionary form " + analysis->dictionaryForm);
        if (!analysis->details || analysis->details->tense != "past" || analysis->details->polarity != "negative")
            fail("details missing or wrong");
        if (analysis->forms.size() < 10) fail("a short table: " + std::to_string(analysis->forms.size()));
        // A blank submission clears the analysis.
        GrammarScreen::submitForTests("   ");
        if (GrammarScreen::statusKeyForTests() != "grammar.status.empty" || GrammarScreen::analysisForTests())
            fail("a blank word kept the analysis");
    });
}

// A sentence is no word: each of its words is analysed, and the first the dictionary knows is
// shown with its table; a single inflected word stays one word.
TEST(GrammarScreenDeathTest, ASentenceIsAnalysedWordByWord) {
    inChild([] {
        const std::string path = fixtureDatabase();
        Settings::setDatabasePathOverrides(path, (fs::path(path).parent_path() / "userdict.db3").string());
        GrammarScreen::setAnalyzerFactoryForTests(
            [path] { return std::make_unique<Grammar::WordAnalyzer>(std::make_shared<Search::DictSearch>(path)); });
        // 日本人は箸で食べる。
        GrammarScreen::submitForTests("\xE6\x97\xA5\xE6\x9C\xAC\xE4\xBA\xBA\xE3\x81\xAF\xE7\xAE\xB8\xE3\x81\xA7"
                                      "\xE9\xA3\x9F\xE3\x81\xB9\xE3\x82\x8B\xE3\x80\x82");
        if (!stepUntil("")) fail("no analysis: " + GrammarScreen::statusKeyForTests());
        const auto& words = GrammarScreen::wordsForTests();
        std::string seen;
        for (const auto& w : words) seen += w.input + "(" + w.partOfSpeech + ") ";
        if (words.size() < 3) fail("words: " + seen);
        bool eat = false;
        for (const auto& w : words) {
            if (w.input == "\xE3\x80\x82") fail("the full stop is a word: " + seen);
            if (w.input == "\xE9\xA3\x9F\xE3\x81\xB9\xE3\x82\x8B") eat = w.partOfSpeech != "unknown" && w.forms.size() >= 10;
        }
        if (!eat) fail("no analysed verb: " + seen);
        const auto& shown = GrammarScreen::analysisForTests();
        if (!shown || shown->partOfSpeech == "unknown") fail("the first word shown is unknown: " + seen);
        // A single inflected word is one word.
        GrammarScreen::submitForTests("\xE9\xA3\x9F\xE3\x81\xB9\xE3\x81\x9F");
        if (!stepUntil("")) fail("no second analysis");
        if (!GrammarScreen::wordsForTests().empty()) fail("a word was cut into words");
        if (GrammarScreen::analysisForTests()->dictionaryForm != "\xE9\xA3\x9F\xE3\x81\xB9\xE3\x82\x8B") fail("the dictionary form of a past form");
    });
}

TEST(GrammarScreenDeathTest, AFailedBuildShowsItsErrorAndTheScreenGoesOn) {
    inChild([] {
        GrammarScreen::setAnalyzerFactoryForTests([]() -> std::unique_ptr<Grammar::WordAnalyzer> {
            throw std::runtime_error("the dictionary could not be opened");
        });
        GrammarScreen::submitForTests("\xE9\xA3\x9F\xE3\x81\xB9\xE3\x81\x9F");
        if (!stepUntil("grammar.status.load_failed")) fail("status " + GrammarScreen::statusKeyForTests());
        const std::string shown = GrammarScreen::statusForTests();
        if (shown != VeltoUI::Text::fill("grammar.status.load_failed", {{"error", "the dictionary could not be opened"}}))
            fail("shown: " + shown);
        // Further passes and submissions keep the error and never build again.
        GrammarScreen::stepForTests();
        GrammarScreen::submitForTests("\xE9\xA3\x9F\xE3\x81\xB9\xE3\x82\x8B");
        GrammarScreen::stepForTests();
        if (GrammarScreen::statusKeyForTests() != "grammar.status.load_failed") fail("later: " + GrammarScreen::statusKeyForTests());
    });
}

TEST(GrammarScreenDeathTest, AnAnalysisThatThrowsShowsItsError) {
    inChild([] {
        const std::string path = fixtureDatabase();
        GrammarScreen::setAnalyzerFactoryForTests(
            [path] { return std::make_unique<Grammar::WordAnalyzer>(std::make_shared<Search::DictSearch>(path)); });
        GrammarScreen::submitForTests("\xE9\xA3\x9F\xE3\x81\xB9\xE3\x81\x9F");
        if (!stepUntil("")) fail("no first analysis: " + GrammarScreen::statusKeyForTests());
        // The dictionary loses its word tables under the running analyser: its queries fail.
        {
            SQLite::Database db(path, SQLite::OPEN_READWRITE);
            db.exec("DROP TABLE JmEntry;");
        }
        // A noun's word class is read from the lost table.
        GrammarScreen::submitForTests("\xE6\x97\xA5\xE6\x9C\xAC");
        GrammarScreen::stepForTests();
        if (GrammarScreen::statusKeyForTests() != "grammar.status.failed") fail("status '" + GrammarScreen::statusKeyForTests() + "'");
        if (GrammarScreen::analysisForTests()) fail("an analysis is still shown");
        if (GrammarScreen::statusForTests().find("no such table") == std::string::npos)
            fail("shown: " + GrammarScreen::statusForTests());
        // The analyser stays; a later word is tried again.
        GrammarScreen::submitForTests("\xE9\xA3\x9F\xE3\x81\xB9\xE3\x82\x8B");
        if (GrammarScreen::statusKeyForTests() != "grammar.status.analyzing") fail("resubmit: " + GrammarScreen::statusKeyForTests());
    });
}

// A sentence's words are named as their cards name them, from the entry and sense the word
// splitting chose for each: the の ending a question is the asking particle (the word alone
// would be 野 "field", a noun); a request with ください is polite.
TEST(GrammarWords, AQuestionsParticleIsTheParticleAndARequestIsPolite) {
    const std::string edict = "/usr/share/edict/edict.utf8";
    if (!fs::exists(edict)) GTEST_SKIP() << "the real word dictionary (edict) is not installed";
    const std::string path = TestSupport::sharedBuild("grammar-real-words", "corpus.db3", [&](const std::string& db3) {
        SQLite::Database db(db3, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        SQLite::Transaction tx(db);
        Search::Schema::ensureMeta(db);
        Import::importEdict(db, edict, "");
        tx.commit();
    });
    const Grammar::WordAnalyzer analyzer(std::make_shared<Search::DictSearch>(path));
    const auto words = GrammarScreen::analyzeWords(analyzer, "どこへ行くの？");
    std::string seen;
    for (const auto& w : words) seen += w.input + "(" + w.partOfSpeech + ") ";
    const auto no = std::find_if(words.begin(), words.end(), [](const auto& w) { return w.input == "の"; });
    ASSERT_NE(no, words.end()) << seen;
    EXPECT_EQ(no->partOfSpeech, "particle") << seen;
    EXPECT_EQ(no->note, "indicates question") << seen;

    const Grammar::WordAnalysisResult request = analyzer.analyze("飲んでください");
    EXPECT_EQ(request.dictionaryForm, "飲む");
    ASSERT_TRUE(request.details);
    EXPECT_EQ(request.details->formality, "polite") << request.note;
}

TEST(GrammarWord, TrimsTabsLineEndsAndSpacesOnly) {
    EXPECT_EQ(GrammarScreen::trimWord("\t \xE9\xA3\x9F\xE3\x81\xB9\xE3\x81\x9F \r\n"), "\xE9\xA3\x9F\xE3\x81\xB9\xE3\x81\x9F");
    EXPECT_EQ(GrammarScreen::trimWord("\xE3\x80\x80x"), "\xE3\x80\x80x");
    EXPECT_EQ(GrammarScreen::trimWord(" \t\r\n"), "");
}

} // namespace
