/*
 * Exercises the learner's own SQLite file: lookups counted per day, numbered word lists, the known
 * words derived from list 0, and recovery when the file is damaged. The fixture gives each test a
 * fresh path, and the code under test creates the folder and file on first use. Known words are a
 * snapshot that follows the list only after refresh. Notices wait in one queue shared by the
 * process, so tests empty it before the step they measure.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <SQLiteCpp/SQLiteCpp.h>

#include <unistd.h>

#include "velto_core/learner_notices.h"
#include "velto_core/notes/known_words.h"
#include "velto_core/notes/lookup_log.h"
#include "velto_core/notes/word_notes.h"

namespace {

namespace fs = std::filesystem;

class UserDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of its own each time: the program checks a word list file once per run.
        static int s_runs = 0;
        // The process id keeps parallel runs apart, and the counter keeps repeats of one test
        // within a run apart.
        m_dir = fs::temp_directory_path() / ("velto_notes_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                                             std::to_string(s_runs++));
        fs::remove_all(m_dir);
        // The db folder is deliberately not created here, so opening the file has to make its
        // parent folders too.
        m_path = (m_dir / "db" / "userdict.db3").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
    std::string m_path;
};

constexpr std::int64_t kDay = 86400;
// This is exactly 20430 * kDay, so adding kDay - 1 stays within the same UTC day and adding kDay
// starts the next one.
constexpr std::int64_t kMonday = 1765152000;   // 2025-12-08 00:00 UTC

TEST_F(UserDatabase, LookupsAreCountedPerDay) {
    Notes::LookupLog log(m_path);
    EXPECT_EQ(log.stats("食べる").count, 0u);   // nothing yet, and the file is made
    struct Lookup {
        const char* word;
        std::int64_t at;
        const char* context;
    };
    // The five 食べる rows fall on days 20430 (three times), 20431 and 20435, which gives a count of
    // 5 over 3 distinct days. The row with an empty word must leave no trace.
    const Lookup lookups[] = {
        {"食べる", kMonday + 10, "朝ご飯を食べる"}, {"食べる", kMonday + 3600, "昼に食べる"},
        {"食べる", kMonday + kDay - 1, "夜に食べる"}, {"食べる", kMonday + kDay, "次の日"},
        {"食べる", kMonday + 5 * kDay + 7, "週末"}, {"飲む", kMonday + 20, "水を飲む"}, {"", kMonday, "ignored"},
    };
    for (const Lookup& l : lookups) log.record(l.word, l.context, l.at);

    const Notes::LookupStats eat = log.stats("食べる");
    EXPECT_EQ(eat.count, 5u);
    EXPECT_EQ(eat.distinctDays, 3u);   // the last second of a day is still that day
    EXPECT_EQ(eat.firstLookup, kMonday + 10);
    EXPECT_EQ(eat.lastLookup, kMonday + 5 * kDay + 7);
    EXPECT_EQ(eat.lastContext, "週末");
    EXPECT_EQ(log.stats("飲む").count, 1u);
    EXPECT_EQ(log.stats("").count, 0u);

    // A second handle on the same file sees the same record.
    Notes::LookupLog other(m_path);
    EXPECT_EQ(other.stats("食べる").distinctDays, 3u);
}

// Failure shows differently by call: record swallows it, adding a word returns false and reading a
// list returns an empty one, but stats throws, so its callers must be ready to catch.
TEST_F(UserDatabase, StatsOfAnUnreadableDatabaseThrowAndRecordDoesNot) {
    // The folder has to exist first; otherwise the path would be free and a new database file
    // could be made there.
    fs::create_directories(m_dir);
    const std::string notAFile = m_dir.string();   // a folder cannot be opened as a database
    Notes::LookupLog log(notAFile);
    EXPECT_NO_THROW(log.record("食べる", "", kMonday));
    EXPECT_THROW(log.stats("食べる"), std::exception);
    EXPECT_FALSE(Notes::notesAddWord(notAFile, 1, 0));
    EXPECT_TRUE(Notes::notesGetUserWordNotesList(notAFile, 0).empty());
}

// Add and remove return whether they changed anything, so a repeat gives false. Lists keep the
// order of adding, not of ids: 1358280 stays ahead of the smaller 1206900. Removing an entry from
// list 0 leaves the same entry in list 1.
TEST_F(UserDatabase, WordListsAddRemoveAndKeepOrder) {
    EXPECT_TRUE(Notes::notesAddWord(m_path, 1358280, 0));
    EXPECT_TRUE(Notes::notesAddWord(m_path, 1206900, 0));
    EXPECT_FALSE(Notes::notesAddWord(m_path, 1358280, 0));   // already there
    EXPECT_TRUE(Notes::notesAddWord(m_path, 1358280, 1));    // another list is its own
    EXPECT_EQ(Notes::notesGetUserWordNotesList(m_path, 0), (std::vector<std::uint32_t>{1358280, 1206900}));
    EXPECT_TRUE(Notes::notesRmWord(m_path, 1358280, 0));
    EXPECT_FALSE(Notes::notesRmWord(m_path, 1358280, 0));
    EXPECT_EQ(Notes::notesGetUserWordNotesList(m_path, 0), (std::vector<std::uint32_t>{1206900}));
    EXPECT_EQ(Notes::notesGetUserWordNotesList(m_path, 1), (std::vector<std::uint32_t>{1358280}));
}

TEST_F(UserDatabase, KnownWordsFollowMyWordsThroughTheirForms) {
    const std::map<std::uint32_t, std::vector<std::string>> forms = {
        {1358280, {"食べる", "たべる"}}, {1206900, {"飲む", "のむ"}}};
    Notes::KnownWords known(m_path);
    EXPECT_TRUE(known.empty());
    // The lambda refers to forms, which is declared before known and therefore outlives it. An id
    // without forms gives an empty list.
    known.setEntryForms([&](std::uint32_t id) {
        const auto it = forms.find(id);
        return it == forms.end() ? std::vector<std::string>{} : it->second;
    });
    // Read once the forms are set, so that the later difference can come only from the added word.
    const auto before = known.generation();
    EXPECT_TRUE(known.empty());

    Notes::notesAddWord(m_path, 1358280, 0);
    EXPECT_FALSE(known.contains("食べる"));   // not until refreshed
    known.refresh();
    EXPECT_TRUE(known.contains("食べる"));
    EXPECT_TRUE(known.contains("たべる"));
    EXPECT_FALSE(known.contains("飲む"));
    const auto afterAdd = known.generation();
    EXPECT_NE(afterAdd, before);
    known.refresh();
    EXPECT_EQ(known.generation(), afterAdd);   // nothing changed, same generation

    Notes::notesRmWord(m_path, 1358280, 0);
    known.refresh();
    EXPECT_FALSE(known.contains("食べる"));
    EXPECT_NE(known.generation(), afterAdd);
}

// A word list database of a few pages, written without the program's own open.
void writeFullDatabase(const std::string& path) {
    // SQLite creates the file but not its folders.
    fs::create_directories(fs::path(path).parent_path());
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE lookup_log (word TEXT NOT NULL, day INTEGER NOT NULL, count INTEGER NOT NULL, "
            "first_time INTEGER NOT NULL, last_time INTEGER NOT NULL, context TEXT NOT NULL DEFAULT '', "
            "PRIMARY KEY (word, day))");
    db.exec("CREATE TABLE word_notes (list INTEGER NOT NULL, entry_id INTEGER NOT NULL, added INTEGER NOT NULL, "
            "PRIMARY KEY (list, entry_id))");
    // One transaction around all inserts; without it every row would be a commit of its own, with
    // its own write to disk.
    SQLite::Transaction t(db);
    // The contexts alone take 400 * 200 = 80,000 bytes, about 20 pages of 4096 bytes, so the
    // damage done at the fourth page lands inside the file.
    for (int i = 0; i < 400; ++i)
        db.exec("INSERT INTO lookup_log VALUES ('word" + std::to_string(i) + "', 1, 1, 1, 1, '" + std::string(200, 'c') +
                "')");
    // Entry 7 in list 0 tells the old contents from a fresh file: it must still be there when a
    // sound file is opened and be gone after a damaged one is replaced.
    db.exec("INSERT INTO word_notes VALUES (0, 7, 1)");
    t.commit();
}

void overwrite(const std::string& path, std::streamoff at, const std::string& bytes) {
    // Opening for both reading and writing keeps the existing contents; with out alone the file
    // would be emptied first.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Damage of each kind: the file is moved aside, a new one takes the learner's words from then
// on, and the learner is told (not only the log).
TEST_F(UserDatabase, ADamagedFileIsSetAsideAndStartedAfreshWithANotice) {
    // The junk replaces the 100-byte SQLite header. The cut never ends on a page boundary: 24
    // pages (98,304 bytes) would become 50,152, which is 12 pages and 1000 bytes. The wiped page
    // leaves the header intact, so that damage shows only when the contents are examined.
    const std::pair<const char*, std::function<void(const std::string&)>> damages[] = {
        {"junk header", [](const std::string& p) { overwrite(p, 0, std::string(100, 'j')); }},
        {"truncated", [](const std::string& p) { fs::resize_file(p, fs::file_size(p) / 2 + 1000); }},
        {"wiped page", [](const std::string& p) { overwrite(p, 3 * 4096, std::string(4096, '\0')); }},
    };
    for (const auto& [why, damage] : damages) {
        SCOPED_TRACE(why);
        const std::string path = (m_dir / why / "userdict.db3").string();
        writeFullDatabase(path);
        damage(path);
        // Drops notices left by earlier steps, so the count below belongs to this damage alone.
        LearnerNotices::take();
        EXPECT_TRUE(Notes::notesAddWord(path, 42, 0));
        // Only 42 is listed: entry 7 was not carried over from the damaged file.
        EXPECT_EQ(Notes::notesGetUserWordNotesList(path, 0), std::vector<std::uint32_t>{42});
        Notes::LookupLog log(path);
        log.record("読む", "本を読む", kMonday);
        EXPECT_EQ(log.stats("読む").count, 1u);

        const auto notices = LearnerNotices::take();
        // The path is used several times above, yet the learner is told once. The assertion also
        // guards the access to notices[0].
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].kind, "word_list_set_aside");
        int asides = 0;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. More than one such file would mean the fresh database had been set aside as
        // well.
        for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
            if (entry.path().filename().string().rfind("userdict.db3.damaged-", 0) == 0) ++asides;
        EXPECT_EQ(asides, 1);
    }
}

// A sound file is opened as it is, without a notice.
TEST_F(UserDatabase, ASoundFileIsKept) {
    writeFullDatabase(m_path);
    LearnerNotices::take();
    EXPECT_EQ(Notes::notesGetUserWordNotesList(m_path, 0), std::vector<std::uint32_t>{7});
    EXPECT_TRUE(LearnerNotices::take().empty());
}

} // namespace
