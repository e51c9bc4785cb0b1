// Saving a word as an Anki note through the flashcard bridge, against an AnkiConnect of our
// own. The save module keeps one bridge context for the whole run, as the program does, so
// these tests share one record folder and one server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/anki_connect_server.h"
#include "support/temp_dirs.h"
#include "velto_app/card/card_save.h"
#include "velto_app/flashcards/anki_deck_layout.h"
#include "velto_app/flashcards/flashcards.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"

namespace {

using namespace std::chrono_literals;
using namespace VeltoUI::Flashcards;
using TestSupport::AnkiConnectServer;
using Fields = std::vector<std::pair<std::string, std::string>>;

// The record of saved words outlives each test here, so every test saves words that no other test
// uses; a repeated one would come back as already instead of saved. The first test also has to run
// before any other save, because it expects that no record file exists yet, so shuffling the tests
// breaks it.
class FlashcardSave : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The paths and the language are fixed before any save: the record is looked for beside
        // this corpus path, and the tests compare messages with their English wording.
        s_folder = TestSupport::tempDir("flashcards");
        Settings::setDatabasePathOverrides((s_folder / "db" / "corpus.db3").string(), "");
        VeltoUI::Text::initFrom("en", {}, false);
        s_anki = new AnkiConnectServer();
    }
    static void TearDownTestSuite() {
        // The bridge is shut down while the server still exists, so that nothing on its side can
        // reach for a server already deleted.
        shutdown();
        delete s_anki;
    }
    void SetUp() override {
        // Tests leave these settings changed, such as the unreachable address, the deck
        // "NeverMade" or the 300 ms timeout, so all of them are written again before each test.
        auto& s = Settings::SettingsManager::get();
        s.setString("anki.connect.url", s_anki->url());
        s.setInt("anki.connect.timeout_ms", 3000);
        s.setString("anki.save.deck", "Veltoscope");
        s.setString("anki.save.model", "Basic");
        // A test that stopped early may have left its result untaken; the next save would then be
        // judged by the wrong word.
        while (takeResult()) {
        }
    }
    // Saves and waits for the result.
    static Result saveAndWait(const Note& note) {
        // EXPECT is used because ASSERT can't be used in a function that returns a value. If the
        // save doesn't start, the caller gets an empty Result and its own checks fail too.
        EXPECT_TRUE(save(note));
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (saving() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
        std::optional<Result> r = takeResult();
        EXPECT_TRUE(r.has_value());
        return r.value_or(Result{});
    }
    // Gives the newest note of the whole run, not of the current test, so after a failed save
    // these are the fields of an earlier note. The order of the pairs counts in comparisons.
    static Fields lastNoteFields() {
        const auto notes = s_anki->notes();
        return notes.empty() ? Fields{} : notes.back().fields;
    }
    static inline std::filesystem::path s_folder;
    static inline AnkiConnectServer* s_anki = nullptr;
};

TEST_F(FlashcardSave, FirstIsSavedMakesNoRecordAndSavesLandInTheNoteType) {
    // Before any save or deck browser: no record file, and none is made by asking.
    EXPECT_FALSE(isSaved("読む"));
    EXPECT_FALSE(std::filesystem::exists(s_folder / "db" / "ankiconnect.db3"));

    Result r = saveAndWait({"読む", "よむ", "to read"});
    EXPECT_EQ(r.outcome, SaveOutcome::saved) << r.error;
    EXPECT_EQ(r.word, "読む");
    EXPECT_EQ(r.deck, "Veltoscope");
    EXPECT_EQ(r.model, "Basic");
    EXPECT_TRUE(r.error.empty());
    EXPECT_EQ(outcomeText(r), "Saved 読む to the Anki deck \"Veltoscope\".");
    EXPECT_TRUE(s_anki->decks().count("Veltoscope"));
    // Basic has no field for the reading, so it shares Back with the meaning, reading first.
    EXPECT_EQ(lastNoteFields(), (Fields{{"Front", "読む"}, {"Back", "よむ<br>to read"}}));
    EXPECT_TRUE(isSaved("読む"));
    EXPECT_FALSE(takeResult().has_value()); // each result once

    // The same word again is already there.
    r = saveAndWait({"読む", "よむ", "to read"});
    EXPECT_EQ(r.outcome, SaveOutcome::already);
    EXPECT_TRUE(isInFlashcards(r.outcome));
    EXPECT_EQ(outcomeText(r), "読む is already in Anki.");
}

TEST_F(FlashcardSave, FieldsOfEachNoteTypeAndEscapedTexts) {
    // The mixed case of these names shows that fields are matched without regard to case, while
    // the note keeps the spelling of its note type.
    s_anki->addModel("Japanese", {"expression", "MEANING", "Reading"});
    s_anki->addModel("Single", {"Text"});
    s_anki->addModel("Two", {"Expression", "Notes"});
    struct Case {
        const char* model;
        Note note;
        Fields fields;
    };
    // Texts that share a field are joined by a line break, and an empty text adds none: 行く without
    // a reading gives just "to go" in Back. "Single" takes all three texts in its one field, and
    // "Two" puts the meaning into its second field although "Notes" matches no known name.
    const std::vector<Case> cases = {
        {"Japanese", {"書く", "かく", "to write"}, {{"expression", "書く"}, {"MEANING", "to write"}, {"Reading", "かく"}}},
        {"Basic", {"見る", "みる", ""}, {{"Front", "見る"}, {"Back", "みる"}}},
        {"Basic", {"行く", "", "to go"}, {{"Front", "行く"}, {"Back", "to go"}}},
        {"Single", {"来る", "くる", "to come"}, {{"Text", "来る<br>くる<br>to come"}}},
        {"Two", {"話す", "", "to speak"}, {{"Expression", "話す"}, {"Notes", "to speak"}}},
        // The texts are HTML-escaped before they meet the literal line break.
        {"Basic", {"<b>&", "a<br>b", "x < y & \"z\""},
         {{"Front", "&lt;b&gt;&amp;"}, {"Back", "a&lt;br&gt;b<br>x &lt; y &amp; &quot;z&quot;"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note.word);
        Settings::SettingsManager::get().setString("anki.save.model", c.model);
        const Result r = saveAndWait(c.note);
        EXPECT_EQ(r.outcome, SaveOutcome::saved) << r.error;
        EXPECT_EQ(lastNoteFields(), c.fields);
    }
    // The record is asked with the word as typed, not with the escaped text that went into the
    // note.
    EXPECT_TRUE(isSaved("<b>&"));
}

TEST_F(FlashcardSave, FailuresBecomeOutcomesWithTheirTexts) {
    // Counted first because the server still holds the notes of earlier tests; the same count at
    // the end proves that none of the failures added one.
    const size_t before = s_anki->notes().size();

    Settings::SettingsManager::get().setString("anki.save.model", "Nope");
    Settings::SettingsManager::get().setString("anki.save.deck", "NeverMade");
    Result r = saveAndWait({"猫", "ねこ", "cat"});
    EXPECT_EQ(r.outcome, SaveOutcome::noNoteType);
    EXPECT_EQ(outcomeText(r), "Anki has no note type called \"Nope\". Choose one in Settings > Anki.");
    EXPECT_FALSE(s_anki->decks().count("NeverMade")); // no deck made for a note that cannot be added

    Settings::SettingsManager::get().setString("anki.save.model", "Basic");
    s_anki->failAction("addNote", "collection is not available");
    r = saveAndWait({"猫", "ねこ", "cat"});
    // Each fault is lifted right after its save, since the server is shared and the next step has
    // to fail for its own reason.
    s_anki->failAction("addNote", "");
    EXPECT_EQ(r.outcome, SaveOutcome::refused);
    EXPECT_EQ(outcomeText(r), "Anki did not add the word: collection is not available");

    s_anki->setVersion(4);
    r = saveAndWait({"猫", "ねこ", "cat"});
    s_anki->setVersion(6);
    EXPECT_EQ(r.outcome, SaveOutcome::oldAnkiConnect);

    Settings::SettingsManager::get().setString("anki.connect.url", "http://127.0.0.1:9");
    r = saveAndWait({"猫", "ねこ", "cat"});
    EXPECT_EQ(r.outcome, SaveOutcome::unreachable);
    EXPECT_EQ(outcomeText(r), "Could not reach Anki. Start Anki with the AnkiConnect add-on installed, then save again.");
    EXPECT_EQ(s_anki->notes().size(), before);
    EXPECT_FALSE(save({"", "x", "y"}));
}

TEST_F(FlashcardSave, OneSaveAtATimeAndAStuckAnkiEndsInTime) {
    // The delay is far longer than the 300 ms timeout set next, so only the timeout can end this
    // save, and the second save below meets one still running.
    s_anki->delayAction("addNote", 120s); // until the end of the test
    Settings::SettingsManager::get().setInt("anki.connect.timeout_ms", 300);
    ASSERT_TRUE(save({"速い", "はやい", "fast"}));
    EXPECT_FALSE(save({"遅い", "おそい", "slow"})); // dropped, not queued
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (saving() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    std::optional<Result> r = takeResult();
    ASSERT_TRUE(r);
    // The result names the first word, so the refused second save did not replace it.
    EXPECT_EQ(r->word, "速い");
    EXPECT_EQ(r->outcome, SaveOutcome::unreachable) << r->error;
    s_anki->delayAction("addNote", 0ms);
}

TEST_F(FlashcardSave, TheCardsSavedStateAndMessage) {
    CardSaveState card;
    card.show("飲む");
    EXPECT_FALSE(card.saved());
    ASSERT_TRUE(card.press({"飲む", "のむ", "to drink"}));
    // The learner moves on to another word before the save ends.
    card.show("食べる");
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (card.running() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    // The result reaches the card only through this poll. The message names 飲む, the word that was
    // saved, while saved() answers for 食べる, the word now shown, and so stays false.
    card.poll();
    EXPECT_EQ(card.message(), "Saved 飲む to the Anki deck \"Veltoscope\".");
    EXPECT_FALSE(card.messageIsError());
    EXPECT_FALSE(card.saved());
    card.show("飲む");
    EXPECT_TRUE(card.saved());
}

// The word card's save action reaches Anki through this module.
TEST_F(FlashcardSave, TheWordCardsSaveActionLandsInAnki) {
    ASSERT_TRUE(VeltoUI::CardSave::save({"泳ぐ", "およぐ", "to swim"}));
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (VeltoUI::CardSave::saving() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    const auto r = VeltoUI::CardSave::takeResult();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->word, "泳ぐ");
    EXPECT_EQ(r->messageKey, "card.save.saved");
    EXPECT_EQ(r->deck, "Veltoscope");
    EXPECT_TRUE(r->inFlashcards);
    EXPECT_EQ(lastNoteFields(), (Fields{{"Front", "泳ぐ"}, {"Back", "およぐ<br>to swim"}}));
    EXPECT_TRUE(VeltoUI::CardSave::isSaved("泳ぐ"));
    EXPECT_FALSE(VeltoUI::CardSave::takeResult());
}

TEST(FlashcardRules, OutcomesKeysAndPlans) {
    // A code without an outcome of its own, such as 11 or -1, becomes failed, so an unexpected
    // answer can't pass for a saved word.
    const std::vector<std::pair<int, SaveOutcome>> codes = {
        {0, SaveOutcome::saved},   {1, SaveOutcome::unreachable}, {2, SaveOutcome::unreachable},
        {3, SaveOutcome::failed},  {4, SaveOutcome::already},     {5, SaveOutcome::failed},
        {6, SaveOutcome::failed},  {7, SaveOutcome::failed},      {8, SaveOutcome::failed},
        {9, SaveOutcome::refused}, {10, SaveOutcome::oldAnkiConnect}, {11, SaveOutcome::failed},
        {-1, SaveOutcome::failed}};
    for (const auto& [code, outcome] : codes) EXPECT_EQ(outcomeFromAnki(code), outcome) << code;
    EXPECT_STREQ(outcomeKey(SaveOutcome::noNoteType), "card.save.no_note_type");
    // Numbers cast into the enum, even a negative one, still have to give a usable key.
    EXPECT_STREQ(outcomeKey(static_cast<SaveOutcome>(7)), "card.save.failed");
    EXPECT_STREQ(outcomeKey(static_cast<SaveOutcome>(-3)), "card.save.failed");
    EXPECT_TRUE(isInFlashcards(SaveOutcome::already));
    EXPECT_FALSE(isInFlashcards(static_cast<SaveOutcome>(-1)));

    struct Plan {
        std::vector<std::string> fields;
        NoteFieldPlan plan;
    };
    // Plans list front, reading and back. An empty reading means that it has no field of its own.
    // A sole field serves as both front and back, and a field with an empty name is passed over,
    // so "Expression" becomes the front in the last case.
    const std::vector<Plan> plans = {
        {{}, {"", "", ""}},
        {{"Front", "Back"}, {"Front", "", "Back"}},
        {{"EXPRESSION", "meaning", "ReAdInG"}, {"EXPRESSION", "ReAdInG", "meaning"}},
        {{"Expression", "Meaning"}, {"Expression", "", "Meaning"}},
        {{"Only"}, {"Only", "", "Only"}},
        {{"Expression", "Notes"}, {"Expression", "", "Notes"}},
        {{"", "Expression", "Meaning"}, {"Expression", "", "Meaning"}},
    };
    for (const auto& p : plans) {
        const NoteFieldPlan got = planNoteFields(p.fields);
        EXPECT_EQ(got.front, p.plan.front);
        EXPECT_EQ(got.reading, p.plan.reading);
        EXPECT_EQ(got.back, p.plan.back);
    }
    // The ampersands that the escaping itself writes aren't escaped again: "<" gives "&lt;" and
    // not "&amp;lt;". The apostrophe stays as it is.
    EXPECT_EQ(escapeHtml("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c'");
}

TEST(PreviewQueries, DeckNamesAreQuotedAndEscaped) {
    // Four spellings of the search come back in a fixed order, which the indexes below rely on:
    // the quoted name, the whole term quoted, the first card only, and the name with a closing
    // wildcard that takes in subdecks.
    EXPECT_EQ(AnkiDeckWindow::previewQueries("Verbs::N5"),
              (std::vector<std::string>{"deck:\"Verbs::N5\"", "\"deck:Verbs::N5\"", "deck:\"Verbs::N5\" card:1",
                                        "deck:\"Verbs::N5*\""}));
    // Quotes, backslashes and wildcards in a name never end the term or widen the search.
    EXPECT_EQ(AnkiDeckWindow::previewQueries("My \"best\" deck")[0], "deck:\"My \\\"best\\\" deck\"");
    // The backslash, star and underscore of the name each get a backslash, while the last star is
    // added bare and so still works as a wildcard.
    EXPECT_EQ(AnkiDeckWindow::previewQueries("a\\b*c_d")[3], "deck:\"a\\\\b\\*c\\_d*\"");
    // The test server reads them as Anki does: only the named deck (and its subdecks) match.
    AnkiConnectServer::Note note{1, "My \"best\" deck", "Basic", {}, {}};
    for (const auto& q : AnkiDeckWindow::previewQueries(note.deck)) EXPECT_TRUE(AnkiConnectServer::matches(note, q)) << q;
    note.deck = "a\\b*c_d";
    EXPECT_TRUE(AnkiConnectServer::matches(note, AnkiDeckWindow::previewQueries(note.deck)[0]));
    // With its star unescaped, the query for a\b*c_d would match this name too, as the star could
    // stand for the X.
    note.deck = "a\\bXc_d";
    EXPECT_FALSE(AnkiConnectServer::matches(note, AnkiDeckWindow::previewQueries("a\\b*c_d")[0]));
}

} // namespace
