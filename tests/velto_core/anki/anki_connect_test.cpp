// The flashcard bridge against an AnkiConnect of our own on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/anki_connect_server.h"
#include "support/temp_dirs.h"
#include "velto_core/anki/anki_connect.h"
#include "velto_core/anki/anki_note_fields.h"
#include "velto_core/settings/settings_manager.h"

#include <SQLiteCpp/Database.h>

namespace {

using namespace std::chrono_literals;
using TestSupport::AnkiConnectServer;

// Copies the returned strings and frees the list in one go, so the same pointer variable can serve
// the next call. A count of 0 or -1 copies nothing, but the list is still handed to
// ac_free_strings with that count.
std::vector<std::string> take(char** list, int count) {
    std::vector<std::string> out;
    // A null entry becomes an empty string, because building a std::string from a null pointer is
    // undefined.
    for (int i = 0; i < count; ++i) out.push_back(list[i] ? list[i] : "");
    ac_free_strings(list, count);
    return out;
}

// A context on a fresh record file, pointed at an address.
class Bridge : public ::testing::Test {
protected:
    // The address and the time limit reach the bridge through the shared settings, not as
    // arguments of ac_create, so they are written before the context exists and stay set until
    // something overwrites them. A failing ASSERT leaves only this helper: the test body then goes
    // on with a null context.
    void open(const std::string& url, int timeoutMs = 3000) {
        auto& s = Settings::SettingsManager::get();
        s.setString("anki.connect.url", url);
        s.setInt("anki.connect.timeout_ms", timeoutMs);
        m_path = (TestSupport::tempDir("anki") / "ankiconnect.db3").string();
        m_ctx = ac_create(m_path.c_str());
        ASSERT_NE(m_ctx, nullptr);
    }
    // Runs after a failed ASSERT too. A test that destroys the context itself has to set m_ctx to
    // null, or it would be destroyed twice; destroying null is allowed, as the record file test
    // shows.
    void TearDown() override { ac_destroy(m_ctx); }
    // Polls the running operation to its end (each test's own limit, well above its need).
    ac_result finish(std::chrono::milliseconds limit = 10s) {
        // The steady clock does not jump when the system time is changed, so the limit stays a
        // real duration.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (ac_is_busy(m_ctx) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
        // An operation that outlives the limit is reported here instead of hanging the run. The
        // result is still read afterwards, so a second expectation may fail along with this one.
        EXPECT_EQ(ac_is_busy(m_ctx), 0) << "the operation did not end";
        return ac_get_last_result(m_ctx);
    }
    // Owned by the fixture from open() to TearDown(). Calling open() again overwrites it without
    // destroying the old context.
    ac_context* m_ctx = nullptr;
    std::string m_path;
};

// One context is taken through three states by changing the server underneath it. Each check has
// to ask again, since a remembered answer would still say connected.
TEST_F(Bridge, ConnectionStatesAndVersion) {
    AnkiConnectServer anki;
    open(anki.url());
    EXPECT_EQ(ac_check_connection(m_ctx), AC_CONNECTED);
    EXPECT_EQ(ac_get_version(m_ctx), 6);
    anki.setVersion(5); // an add-on older than version 6 answers without the envelope
    EXPECT_EQ(ac_check_connection(m_ctx), AC_VERSION_MISMATCH);
    EXPECT_EQ(ac_get_version(m_ctx), 5);
    // With nobody answering, the version is -1 and not the 5 that was read last.
    anki.stop();
    EXPECT_EQ(ac_check_connection(m_ctx), AC_DISCONNECTED);
    EXPECT_EQ(ac_get_version(m_ctx), -1);
}

// The lists are fetched live first, then the server goes away and only the remembered deck names
// are left to answer.
TEST_F(Bridge, ListsOfDecksModelsAndFieldsAndTheDeckCache) {
    AnkiConnectServer anki;
    anki.addDeck("Verbs::N5");
    anki.addModel("Japanese", {"Expression", "Meaning", "Reading"});
    open(anki.url());
    char** list = nullptr;
    int n = ac_get_deck_names(m_ctx, &list);
    // Only Verbs::N5 was added above, so Default comes with the test server; the same holds for
    // the note type Basic below.
    EXPECT_EQ(take(list, n), (std::vector<std::string>{"Default", "Verbs::N5"}));
    n = ac_get_model_names(m_ctx, &list);
    EXPECT_EQ(take(list, n), (std::vector<std::string>{"Basic", "Japanese"}));
    n = ac_get_model_fields(m_ctx, "Japanese", &list);
    EXPECT_EQ(take(list, n), (std::vector<std::string>{"Expression", "Meaning", "Reading"}));
    // A note type Anki does not have: no fields, and nothing to free.
    list = reinterpret_cast<char**>(1);
    // The pointer holds a non-null value before the call, so the null check that follows shows
    // that the call itself cleared it.
    EXPECT_EQ(ac_get_model_fields(m_ctx, "Nope", &list), 0);
    EXPECT_EQ(list, nullptr);

    anki.stop();
    // A failed fetch returns -1, which keeps it apart from a list that is really empty and returns
    // 0, as the unknown note type did.
    EXPECT_EQ(ac_get_deck_names(m_ctx, &list), -1);
    EXPECT_EQ(ac_get_model_names(m_ctx, &list), -1);
    // These names were stored by the successful fetch at the start of the test; the failed fetch
    // just before has not wiped them.
    n = ac_get_cached_deck_names(m_ctx, &list);
    EXPECT_EQ(take(list, n), (std::vector<std::string>{"Default", "Verbs::N5"}));
}

// Follows one note from the call to the server's copy and to the local record, then sends it again
// to get the duplicate error.
TEST_F(Bridge, AddingANoteFillsTheMappedFieldsAndRecordsIt) {
    AnkiConnectServer anki;
    anki.addModel("Japanese", {"Expression", "Meaning", "Reading"});
    open(anki.url());
    EXPECT_EQ(ac_create_deck(m_ctx, "Veltoscope"), 1);
    // Only surface and meaning are mapped. The reading still has to arrive in the field called
    // Reading, which shows that a key without a mapping finds its own field.
    ASSERT_EQ(ac_set_field_mapping(m_ctx, "surface", "Expression"), 1);
    ASSERT_EQ(ac_set_field_mapping(m_ctx, "meaning", "Meaning"), 1);
    // An unknown key is turned down with 0, though the field named with it exists.
    EXPECT_EQ(ac_set_field_mapping(m_ctx, "nonsense", "Meaning"), 0);
    // The values go by position: deck, note type, surface, reading, meaning, two texts left null
    // here, then the tags. The tags are one string split at spaces, so "verb JLPT_N5" reaches Anki
    // as two tags.
    ac_note note{"Veltoscope", "Japanese", "食べる", "たべる", "to eat", nullptr, nullptr, "verb JLPT_N5"};
    // AC_OK here means only that the operation was started. Whether the note was added is known
    // after finish().
    ASSERT_EQ(ac_add_note(m_ctx, &note), AC_OK);
    const ac_result r = finish();
    EXPECT_EQ(r.error_code, AC_OK) << ac_get_last_error(m_ctx);
    // An ASSERT, because the next line reads the first note and would run past the end of an empty
    // list.
    ASSERT_EQ(anki.notes().size(), 1u);
    const auto n = anki.notes()[0];
    EXPECT_EQ(r.note_id, n.id);
    EXPECT_EQ(n.deck, "Veltoscope");
    EXPECT_EQ(n.fields, (std::vector<std::pair<std::string, std::string>>{
                            {"Expression", "食べる"}, {"Meaning", "to eat"}, {"Reading", "たべる"}}));
    EXPECT_EQ(n.tags, (std::vector<std::string>{"verb", "JLPT_N5"}));
    // The local record knows the word now, though the note was added and not imported; a word that
    // was never sent gives 0.
    EXPECT_EQ(ac_has_note_for(m_ctx, "食べる"), 1);
    EXPECT_EQ(ac_has_note_for(m_ctx, "飲む"), 0);
    EXPECT_EQ(ac_get_item_count(m_ctx, "Veltoscope"), 1);

    // The same word again: Anki's duplicate error is its own code.
    ASSERT_EQ(ac_add_note(m_ctx, &note), AC_OK);
    // The second add is started like the first. The duplicate shows up in the result, not in the
    // return value of ac_add_note.
    EXPECT_EQ(finish().error_code, AC_DUPLICATE);
    EXPECT_NE(std::string(ac_get_last_error(m_ctx)).find("duplicate"), std::string::npos);
}

// Each row breaks the add in one way and names the code that has to come back. The context and the
// server are new for every row, so one failure cannot colour the next.
TEST_F(Bridge, FailuresOfAnAddCarryTheirCodes) {
    struct Case {
        const char* why;
        // Runs on the new server before the bridge is opened, so the fault is in place for the
        // first request.
        std::function<void(AnkiConnectServer&)> arrange;
        int timeoutMs;
        int code;
    };
    // The slow row waits 120 s against a limit of 300 ms, so the time limit ends it long before
    // the reply. The delayed action is modelFieldNames, which works because an add asks for the
    // fields of the note type. The row without a deck arranges nothing: its fault lies in the note
    // itself.
    const std::vector<Case> cases = {
        {"error reply", [](AnkiConnectServer& a) { a.failAction("addNote", "collection is not available"); }, 3000, AC_REFUSED},
        {"no such deck", [](AnkiConnectServer&) {}, 3000, AC_REFUSED},
        {"slow reply", [](AnkiConnectServer& a) { a.delayAction("modelFieldNames", 120s); }, 300, AC_TIMEOUT},
        {"nobody there", [](AnkiConnectServer& a) { a.stop(); }, 3000, AC_NOT_CONNECTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        AnkiConnectServer anki;
        c.arrange(anki);
        open(anki.url(), c.timeoutMs);
        ac_note note{"Missing", "Basic", "本", nullptr, "book", nullptr, nullptr, nullptr};
        // The note starts out with a deck the server lacks. Every other row gets the existing
        // deck, so that the missing one cannot be what fails there.
        if (std::string(c.why) != "no such deck") note.deck = "Default";
        ASSERT_EQ(ac_add_note(m_ctx, &note), AC_OK);
        EXPECT_EQ(finish().error_code, c.code);
        // A failure has to leave a message as well as a code.
        EXPECT_STRNE(ac_get_last_error(m_ctx), "");
        // A failed add must leave no trace in the record, or the word would count as having a note
        // that Anki does not hold.
        EXPECT_EQ(ac_has_note_for(m_ctx, "本"), 0);
        // The next round's open() overwrites m_ctx, so the context has to go here. Setting it to
        // null keeps TearDown from destroying the last one again.
        ac_destroy(m_ctx);
        m_ctx = nullptr;
    }
}

// Any local process on the add-on's port can answer: a reply nested a hundred thousand levels
// deep (as error or as result) is refused as a bad reply, and nothing of it is printed whole.
TEST_F(Bridge, DeeplyNestedRepliesAreRefusedWithoutCrashing) {
    std::string deep;
    // As many brackets are closed as opened, so the replies are well-formed JSON and it is the
    // depth that gets them refused, not a syntax error.
    for (int i = 0; i < 100000; ++i) deep += '[';
    for (int i = 0; i < 100000; ++i) deep += ']';
    // The last row is the counterpart: an error nested only two levels deep is still taken as
    // Anki's refusal, so being an array is not in itself a bad reply.
    const struct {
        std::string reply;
        int code;
    } cases[] = {
        {R"({"result":null,"error":)" + deep + "}", AC_BAD_REPLY},
        {R"({"result":)" + deep + R"(,"error":null})", AC_BAD_REPLY},
        {R"({"result":null,"error":[["refused"]]})", AC_REFUSED},
    };
    for (const auto& c : cases) {
        AnkiConnectServer anki;
        // The reply goes out with status 200, so the HTTP exchange succeeds and the body alone
        // decides the code.
        anki.replyRaw("modelFieldNames", 200, c.reply);
        open(anki.url());
        ac_note note{"Default", "Basic", "本", nullptr, "book", nullptr, nullptr, nullptr};
        ASSERT_EQ(ac_add_note(m_ctx, &note), AC_OK);
        EXPECT_EQ(finish().error_code, c.code);
        // The nested text is 200,000 characters long, so a message under 300 cannot hold it whole.
        EXPECT_LT(std::string(ac_get_last_error(m_ctx)).size(), 300u);
        ac_destroy(m_ctx);
        m_ctx = nullptr;
    }
}

TEST_F(Bridge, OneOperationAtATimeAndCancelEndsAStuckOne) {
    AnkiConnectServer anki;
    // Anki holds the request far longer than any limit below (until the server stops).
    anki.delayAction("modelFieldNames", 120s);
    // The bridge's own limit is 60 s and finish() below waits at most 30 s, so a timeout cannot
    // pass for the cancel.
    open(anki.url(), 60000);
    ac_note note{"Default", "Basic", "猫", nullptr, "cat", nullptr, nullptr, nullptr};
    ASSERT_EQ(ac_add_note(m_ctx, &note), AC_OK);
    // Adding and importing share one slot: while the first add runs, a second add and an import
    // are both turned away.
    EXPECT_EQ(ac_add_note(m_ctx, &note), AC_BUSY);
    EXPECT_EQ(ac_import_due(m_ctx, nullptr, 0), AC_BUSY);
    const auto start = std::chrono::steady_clock::now();
    ac_cancel(m_ctx);
    // The transfer notices the cancel at its next progress check, long before Anki answers.
    EXPECT_EQ(finish(30s).error_code, AC_CANCELLED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    // A null note and a note with an empty surface are refused by the call itself, so there is no
    // operation to wait for.
    EXPECT_EQ(ac_add_note(m_ctx, nullptr), AC_BAD_ARGUMENT);
    ac_note empty{"Default", "Basic", "", nullptr, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(ac_add_note(m_ctx, &empty), AC_BAD_ARGUMENT);
}

TEST_F(Bridge, DestroyDoesNotWaitForAStuckRequest) {
    AnkiConnectServer anki;
    // findCards is the request an import makes to search for cards, so the delay stops the import
    // there.
    anki.delayAction("findCards", 120s);
    open(anki.url(), 60000);
    ASSERT_EQ(ac_import_due(m_ctx, nullptr, 0), AC_OK);
    // The import is held up in Anki.
    ASSERT_TRUE(anki.waitForAction("findCards"));
    // The clock starts once the request is known to have reached the server; destroying earlier
    // might meet an import that has not sent anything yet. The 30 s below lie under both the 60 s
    // limit and the 120 s delay, so neither of them can have ended the request.
    const auto start = std::chrono::steady_clock::now();
    ac_destroy(m_ctx);
    m_ctx = nullptr;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "destroy waited for Anki's answer";
}

// An interrupt differs from a cancel: it ends a direct call made on another thread, and the
// context takes no requests afterwards.
TEST_F(Bridge, InterruptEndsEveryRequestForGood) {
    AnkiConnectServer anki;
    anki.delayAction("deckNames", 120s);
    open(anki.url(), 60000);
    int count = 0;
    const auto start = std::chrono::steady_clock::now();
    // ac_get_deck_names blocks until it has an answer, so it needs its own thread. Until the join
    // below, only non-fatal checks are used: an ASSERT would return early, and destroying a thread
    // that was not joined ends the program.
    std::thread caller([&] { count = ac_get_deck_names(m_ctx, nullptr); });
    // The request is held up in Anki.
    EXPECT_TRUE(anki.waitForAction("deckNames"));
    ac_interrupt(m_ctx);
    // The thread writes count, so it may be read only after the join.
    caller.join();
    EXPECT_EQ(count, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "the interrupt waited for Anki's answer";
    ac_note note{"Default", "Basic", "犬", nullptr, nullptr, nullptr, nullptr, nullptr};
    // The server is still running here. The refusal and the disconnected state come from the
    // interrupted context, and a new add is turned away when it is started.
    EXPECT_EQ(ac_add_note(m_ctx, &note), AC_CANCELLED);
    EXPECT_EQ(ac_check_connection(m_ctx), AC_DISCONNECTED);
}

TEST_F(Bridge, ImportCopiesNotesWithTagsAndServesItemsAndSessions) {
    AnkiConnectServer anki;
    anki.addModel("Japanese", {"Expression", "Reading", "Meaning", "Sentence", "SentenceMeaning", "Notes"});
    anki.addExistingNote("Verbs::N5", "Japanese",
                         {{"Expression", "<b>飲む</b>"}, {"Reading", "のむ"}, {"Meaning", "to drink"},
                          {"Sentence", "水を飲む。"}, {"SentenceMeaning", "I drink water."}, {"Notes", "godan"}},
                         {"JLPT_N5", "verb"});
    anki.addExistingNote("Nouns", "Basic", {{"Front", "本"}, {"Back", "book"}});
    anki.addExistingNote("Nouns", "Basic", {{"Front", "猫"}, {"Back", "cat"}});
    open(anki.url());
    // Handed to the callback as its user pointer, so it must live as long as operations can report
    // progress. It is read after finish(), when the import is over.
    std::vector<std::string> progress;
    // A lambda without captures converts to the plain function pointer a C interface takes; the
    // state has to travel through the user pointer instead.
    ac_set_progress_callback(
        m_ctx, [](int percent, const char*, const char* detail, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(std::to_string(percent) + " " + detail);
        }, &progress);
    // The search names the parent deck, and the one note found lies in Verbs::N5. The last
    // argument limits the number of notes, with 0 for no limit.
    ASSERT_EQ(ac_import_due(m_ctx, "deck:\"Verbs\"", 0), AC_OK);
    ac_result r = finish();
    EXPECT_EQ(r.error_code, AC_OK);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(ac_get_item_count(m_ctx, "Verbs"), 1); // subdecks count for their parent
    EXPECT_EQ(ac_get_item_count(m_ctx, "Verbs::N5"), 1);
    // Verbs::N is a prefix of the deck's name but not a parent of it. Counting by bare prefix
    // would wrongly give 1.
    EXPECT_EQ(ac_get_item_count(m_ctx, "Verbs::N"), 0);
    EXPECT_FALSE(progress.empty());

    // Everything, with a limit, then all: items are kept once per note.
    ASSERT_EQ(ac_import_due(m_ctx, nullptr, 1), AC_OK);
    EXPECT_EQ(finish().count, 1);
    ASSERT_EQ(ac_import_due(m_ctx, nullptr, 0), AC_OK);
    // The three imports report 1, 1 and 3 notes, five in all, yet the record holds three items,
    // because a note that comes in again does not make a second item.
    EXPECT_EQ(finish().count, 3);
    EXPECT_EQ(ac_get_item_count(m_ctx, nullptr), 3);

    ac_session_query q{1, 1, "Verbs::N5", nullptr};
    // Starts at a value the call cannot sensibly leave, so the 1 below must have been written by
    // it.
    int count = -1;
    ac_item* items = ac_get_session_items(m_ctx, &q, &count);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(count, 1);
    // The id is read while the list is still alive. The item is a separate allocation with its own
    // free function, so it stays valid after the list is freed.
    ac_item* item = ac_get_item(m_ctx, items[0].local_id);
    ac_free_items(items, count);
    ASSERT_NE(item, nullptr);
    // The markup of the Anki field is kept as it is, not stripped.
    EXPECT_STREQ(item->surface, "<b>飲む</b>");
    EXPECT_STREQ(item->reading, "のむ");
    EXPECT_STREQ(item->meaning, "to drink");
    EXPECT_STREQ(item->example_ja, "水を飲む。");
    EXPECT_STREQ(item->example_en, "I drink water.");
    EXPECT_STREQ(item->notes, "godan");
    EXPECT_STREQ(item->tags, "JLPT_N5 verb");
    // Not a field of the note: the level is taken from the tag JLPT_N5.
    EXPECT_STREQ(item->jlpt, "N5");
    EXPECT_STREQ(item->deck, "Verbs::N5");
    EXPECT_STREQ(item->model, "Japanese");
    EXPECT_GT(item->anki_id, 0);
    ac_free_item(item);

    q = {7, 0, nullptr, nullptr};
    items = ac_get_session_items(m_ctx, &q, &count);
    EXPECT_EQ(count, 3);
    ac_free_items(items, count);
    q = {1, 5, "Empty", nullptr};
    // When nothing matches, the result is null with a count of 0, so there is no list to free.
    EXPECT_EQ(ac_get_session_items(m_ctx, &q, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ac_get_item(m_ctx, 99999), nullptr);

    // An import whose search Anki refuses.
    anki.failAction("findCards", "invalid search");
    // The import starts normally and the refusal arrives with its result. The message is the
    // server's text, word for word.
    ASSERT_EQ(ac_import_due(m_ctx, "deck:(", 0), AC_OK);
    EXPECT_EQ(finish().error_code, AC_REFUSED);
    EXPECT_STREQ(ac_get_last_error(m_ctx), "invalid search");
}

TEST_F(Bridge, RecordFileThatCannotBeOpenedGivesNoContext) {
    const std::string file = (TestSupport::tempDir("anki") / "file").string();
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the file is opened below. It needs contents, because SQLite takes an empty file for a new
    // database.
    std::ofstream(file) << std::string(4096, 'x');
    EXPECT_EQ(ac_create((file + "/ankiconnect.db3").c_str()), nullptr); // a file where a folder would be
    EXPECT_EQ(ac_create(file.c_str()), nullptr);                        // not a database
    EXPECT_EQ(ac_create(nullptr), nullptr);
    // Every call takes a null context.
    EXPECT_EQ(ac_check_connection(nullptr), AC_DISCONNECTED);
    // The place for the list may be null too. The answer is the same -1 as for a failed fetch.
    EXPECT_EQ(ac_get_deck_names(nullptr, nullptr), -1);
    EXPECT_EQ(ac_is_busy(nullptr), 0);
    EXPECT_EQ(ac_has_note_for(nullptr, "x"), 0);
    ac_destroy(nullptr);
}

// Shows where each text lands for a given set of fields. Texts that share a field are joined with
// <br>, in the order surface, reading, meaning.
TEST(NoteFields, KeysMeetTheFieldsOfTheNoteType) {
    AnkiBridge::NoteTexts note;
    note.surface = "読む";
    note.reading = "よむ";
    note.meaning = "to read";
    struct Case {
        std::vector<std::string> fields;
        std::map<std::string, std::string> mapping;
        // nlohmann::json reads a braced list of pairs that start with a string as an object, so
        // the rows can be written as field and text.
        nlohmann::json expected;
    };
    // With Front and Back the surface takes the first field and the other two share the second,
    // giving よむ<br>to read. With a single field all three end up there. In the last row the
    // mapping names a field the note type lacks, so the surface falls back to the first field as
    // if nothing were mapped.
    const std::vector<Case> cases = {
        {{"Front", "Back"}, {}, {{"Front", "読む"}, {"Back", "よむ<br>to read"}}},
        {{"Expression", "Meaning", "Reading"}, {}, {{"Expression", "読む"}, {"Meaning", "to read"}, {"Reading", "よむ"}}},
        {{"Only"}, {}, {{"Only", "読む<br>よむ<br>to read"}}},
        {{"Word", "Notes"}, {{"reading", "Notes"}, {"meaning", "Notes"}}, {{"Word", "読む"}, {"Notes", "よむ<br>to read"}}},
        {{"A", "B"}, {{"surface", "Missing"}}, {{"A", "読む"}, {"B", "よむ<br>to read"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(AnkiBridge::noteFields(note, c.fields, c.mapping), c.expected) << c.expected;
}

// The tag may be in either case, with _, - or :: before the level or with no prefix at all, and
// the answer is in capitals. N6 is no level, and jlpt without a number gives nothing.
TEST(NoteFields, JlptLevelFromTags) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"JLPT_N3", "N3"}, {"verb jlpt::n1", "N1"}, {"N5", "N5"}, {"JLPT-N2 x", "N2"}, {"N6 jlpt", ""}, {"", ""}};
    for (const auto& [tags, level] : cases) EXPECT_EQ(AnkiBridge::jlptOfTags(tags), level) << tags;
}

} // namespace

// A record database from before the field names were kept: opened by this bridge, it keeps its
// items and decks; its items are labelled once a note of their type brings the names in.
TEST_F(Bridge, ARecordFromBeforeFieldNamesKeepsItsItemsAndLearnsTheirNames) {
    AnkiConnectServer anki;
    anki.addExistingNote("Kanji", "Basic", {{"Front", "字"}, {"Back", "じ<br>character"}});
    const auto folder = TestSupport::tempDir("anki-old");
    const std::string path = (folder / "ankiconnect.db3").string();
    {
        std::ifstream sql(std::string(VELTO_FIXTURES_DIR) + "/anki/ankiconnect_before_field_names.sql");
        ASSERT_TRUE(sql.good());
        const std::string text((std::istreambuf_iterator<char>(sql)), std::istreambuf_iterator<char>());
        // The connection is closed at the end of this block, before the bridge opens the same
        // file.
        SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(text);
    }
    // The settings are written by hand because the fixture's open() would make a new record file
    // instead of using this one.
    auto& s = Settings::SettingsManager::get();
    s.setString("anki.connect.url", anki.url());
    s.setInt("anki.connect.timeout_ms", 3000);
    // The names go straight into std::string, so an unknown name has to be an empty string and not
    // null.
    const auto fieldsOf = [](const ac_item& it) {
        return std::vector<std::string>{it.surface_field, it.reading_field, it.meaning_field, it.example_ja_field,
                                        it.example_en_field};
    };
    // Opened twice: the second opening finds the columns in place.
    for (int opening = 0; opening < 2; ++opening) {
        m_ctx = ac_create(path.c_str());
        ASSERT_NE(m_ctx, nullptr);
        // The old file holds two items, so the first opening counts 2. The import during that
        // round adds one, and the second opening counts 3.
        EXPECT_EQ(ac_get_item_count(m_ctx, nullptr), 2 + opening); // the second time with the imported note
        char** names = nullptr;
        const int n = ac_get_cached_deck_names(m_ctx, &names);
        // Nothing has been fetched from the server yet in the first round, so both deck names come
        // out of the old file.
        EXPECT_EQ(take(names, n), (std::vector<std::string>{"Default", "Kanji"}));
        ac_item* old = ac_get_item(m_ctx, 1);
        ASSERT_NE(old, nullptr);
        EXPECT_STREQ(old->surface, "漢字");
        EXPECT_STREQ(old->meaning, "かんじ<br>kanji");
        EXPECT_STREQ(old->deck, "Kanji");
        EXPECT_EQ(old->anki_id, 900001);
        // No name known yet: none made up.
        if (opening == 0) {
            // Five empty strings, one for each text of an item.
            EXPECT_EQ(fieldsOf(*old), (std::vector<std::string>(5)));
        }
        // An item is a copy taken when it was read. To see the names learned by the import, it is
        // freed here and fetched again below.
        ac_free_item(old);
        if (opening == 0) {
            // A note of the same type comes in with its fields' names; the old item takes them.
            ASSERT_EQ(ac_import_due(m_ctx, "deck:\"Kanji\"", 0), AC_OK);
            EXPECT_EQ(finish().count, 1);
            old = ac_get_item(m_ctx, 1);
            ASSERT_NE(old, nullptr);
            // The old item's reading and meaning stand together in the meaning text, so Back is
            // recorded for the meaning and the reading gets no name.
            EXPECT_EQ(fieldsOf(*old), (std::vector<std::string>{"Front", "", "Back", "", ""}));
            ac_free_item(old);
            // An item of another type stays unnamed.
            ac_item* other = ac_get_item(m_ctx, 2);
            ASSERT_NE(other, nullptr);
            EXPECT_STREQ(other->reading, "たべる");
            EXPECT_EQ(fieldsOf(*other), (std::vector<std::string>(5)));
            ac_free_item(other);
        }
        // Closes the record so that the next round has to read everything back from the file.
        ac_destroy(m_ctx);
        m_ctx = nullptr;
    }
}

// Each text keeps the name of the field it came from or went to.
TEST_F(Bridge, ItemsKeepTheNamesOfTheirFields) {
    AnkiConnectServer anki;
    anki.addModel("Japanese", {"Expression", "Meaning", "Reading"});
    anki.addExistingNote("Nouns", "Basic", {{"Front", "猫"}, {"Back", "ねこ<br>cat"}});
    open(anki.url());
    ASSERT_EQ(ac_create_deck(m_ctx, "Verbs"), 1);
    // Added through the bridge to a Basic note: the reading and the meaning share its Back.
    ac_note basic{"Verbs", "Basic", "食べる", "たべる", "to eat", nullptr, nullptr, nullptr};
    // The second add may start only after the first has ended, or it would get AC_BUSY; hence a
    // finish() after each one.
    ASSERT_EQ(ac_add_note(m_ctx, &basic), AC_OK);
    ASSERT_EQ(finish().error_code, AC_OK) << ac_get_last_error(m_ctx);
    ac_note japanese{"Verbs", "Japanese", "飲む", "のむ", "to drink", nullptr, nullptr, nullptr};
    ASSERT_EQ(ac_add_note(m_ctx, &japanese), AC_OK);
    ASSERT_EQ(finish().error_code, AC_OK) << ac_get_last_error(m_ctx);
    ASSERT_EQ(ac_import_due(m_ctx, "deck:\"Nouns\"", 0), AC_OK);
    ASSERT_EQ(finish().count, 1);
    ac_session_query q{1, 0, nullptr, nullptr};
    int count = 0;
    ac_item* items = ac_get_session_items(m_ctx, &q, &count);
    // Two notes added through the bridge and one imported.
    ASSERT_EQ(count, 3);
    // Keyed by surface, so the test does not depend on the order in which the session returns its
    // items.
    std::map<std::string, std::vector<std::string>> names;
    for (int i = 0; i < count; ++i)
        names[items[i].surface] = {items[i].surface_field, items[i].reading_field, items[i].meaning_field,
                                   items[i].example_ja_field, items[i].example_en_field};
    // The map holds its own copies of the names, so it can be read after the items are gone.
    ac_free_items(items, count);
    EXPECT_EQ(names["食べる"], (std::vector<std::string>{"Front", "Back", "Back", "", ""}));
    EXPECT_EQ(names["飲む"], (std::vector<std::string>{"Expression", "Reading", "Meaning", "", ""}));
    // The imported Back holds reading and meaning as one text, which cannot be told apart, so the
    // reading has no field. For 食べる the bridge placed both texts itself and knows that they share
    // Back.
    EXPECT_EQ(names["猫"], (std::vector<std::string>{"Front", "", "Back", "", ""}));
}
