#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "support/file_text.h"
#include "support/loopback_server.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/maintenance/char_model.h"
#include "velto_core/maintenance/corpus_unpack.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/maintenance/file_safety.h"
#include "velto_core/maintenance/maintenance_helpers.h"
#include "velto_core/maintenance/models_update.h"
#include "velto_core/maintenance/update_lock.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/settings/dictionary_settings.h"
#include "velto_core/settings/paths.h"
#include "velto_core/text/word_index.h"
#include "velto_core/text/char_ngram.h"

namespace {

namespace fs = std::filesystem;
using DictManagement::CorpusInstall;

using TestMaintenance::tarOf;

using TestSupport::writeFile;

// A published corpus (a gzip'd main database) and its manifest, served from a folder.
class CorpusTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = TestMaintenance::tempDir("corpus");
        fs::create_directories(m_dir / "www");
        m_corpus = (m_dir / "source.db3").string();
        {
            SQLite::Database db(m_corpus, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            SQLite::Transaction tx(db);
            Search::Schema::ensureMeta(db);
            long long n = Import::importEdict(db, TestMaintenance::fixture("edict_small.utf8"), "");
            Search::Schema::recordImport(db, "JMDICT", n, "test");
            tx.commit();
        }
        TestMaintenance::gzipFile(m_corpus, (m_dir / "www" / "corpus.db3.gz").string());
        writeManifest("velto_corpus", "corpus.db3.gz", TestMaintenance::sha256Of(TestMaintenance::readFile((m_dir / "www" / "corpus.db3.gz").string())));
        m_server.serveFolder((m_dir / "www").string());
        m_server.start();
        m_target = (m_dir / "installed" / "corpus.db3").string();
    }

    void writeManifest(const std::string& name, const std::string& url, const std::string& sha) {
        std::ofstream(m_dir / "www" / "manifest.json") << R"({"name": ")" << name << R"(", "url": ")" << url
                                                       << R"(", "sha256": ")" << sha << R"("})";
    }

    DictManagement::CorpusFetch fetch(CorpusInstall mode, std::vector<std::string>* phases = nullptr,
                                      std::function<bool()> cancelled = {}) {
        return DictManagement::fetchPublishedCorpus(
            m_server.url("/files/manifest.json"), m_target,
            [&](const std::string& phase, int) {
                if (phases && (phases->empty() || phases->back() != phase)) phases->push_back(phase);
            },
            cancelled, mode);
    }

    fs::path m_dir;
    std::string m_corpus;
    std::string m_target;
    TestSupport::LoopbackServer m_server;
};

TEST_F(CorpusTest, FetchInstallsAVerifiedCorpusThroughEveryPhase) {
    std::vector<std::string> phases;
    auto r = fetch(CorpusInstall::Replace, &phases);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_FALSE(r.staged);
    EXPECT_EQ(r.corpusName, "velto_corpus");
    EXPECT_EQ(r.installedPath, m_target);
    EXPECT_EQ(phases, (std::vector<std::string>{"checking", "downloading", "verifying", "unpacking", "staging", "installing"}));
    Search::DictSearch search(m_target);
    ASSERT_NE(search.JMDICT, nullptr);
    EXPECT_EQ(search.JMDICT->id_by_kanji("橋").size(), 1u);
}

TEST_F(CorpusTest, StagedCorpusIsInstalledBySettlingAtTheNextStart) {
    auto r = fetch(CorpusInstall::Stage);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.staged);
    EXPECT_FALSE(fs::exists(m_target));
    EXPECT_TRUE(fs::exists(m_target + ".staged"));
    auto settled = DictManagement::settleCorpusFiles(m_target, 10000);
    EXPECT_TRUE(settled.staged);
    EXPECT_TRUE(settled.installed);
    EXPECT_TRUE(fs::exists(m_target));
    EXPECT_FALSE(fs::exists(m_target + ".staged"));
    auto nothing = DictManagement::settleCorpusFiles(m_target, 10000);
    EXPECT_FALSE(nothing.staged);
    EXPECT_FALSE(nothing.installed);
}

// A downloaded install decodes recognition as a built one does: the fetch counts the character
// model from the corpus it brings, whether it installs it now or at the next start.
TEST_F(CorpusTest, FetchedCorpusBringsItsCharacterModel) {
    for (CorpusInstall mode : {CorpusInstall::Replace, CorpusInstall::Stage}) {
        SCOPED_TRACE(mode == CorpusInstall::Stage ? "staged" : "installed");
        const std::string modelPath = DictManagement::characterModelPathFor(m_target);
        fs::remove_all(fs::path(m_target).parent_path());
        auto r = fetch(mode);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(fs::path(modelPath).parent_path(), fs::path(m_target).parent_path());
        TextModel::CharNgram model;
        ASSERT_TRUE(model.load(modelPath)) << modelPath;
        // Counted from the fixture dictionary's words: 橋 is one of them, 鯨 is not.
        EXPECT_GT(model.logProb(TextModel::CharNgram::kStart, TextModel::CharNgram::kStart, U'橋'),
                  model.logProb(TextModel::CharNgram::kStart, TextModel::CharNgram::kStart, U'鯨'));
        EXPECT_FALSE(fs::exists(modelPath + ".part"));
    }
}

// A staged corpus damaged after it was checked (a bad disk, a copy cut short) is refused at
// the start that would install it: the good database stays and the damaged file goes.
TEST_F(CorpusTest, DamagedStagedCorpusIsRefusedAndTheGoodOneStays) {
    ASSERT_TRUE(fetch(CorpusInstall::Replace).ok);
    const std::string good = TestMaintenance::readFile(m_target);
    const std::string staged = m_target + ".staged";
    const struct {
        const char* why;
        std::function<std::string(std::string)> damage;
        const char* messagePart;
    } cases[] = {
        {"cut in half", [](std::string db) { return db.substr(0, db.size() / 2); }, "damaged"},
        {"a byte flipped", [](std::string db) { db[db.size() - 100] ^= 0x20; return db; }, "checksum"},
        {"not a database", [](std::string) { return std::string(8192, 'x'); }, "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto r = fetch(CorpusInstall::Stage);
        ASSERT_TRUE(r.ok) << r.message;
        writeFile(staged, c.damage(TestMaintenance::readFile(staged)));
        const auto settled = DictManagement::settleCorpusFiles(m_target, 1000);
        EXPECT_TRUE(settled.staged);
        EXPECT_FALSE(settled.installed);
        EXPECT_TRUE(settled.refused);
        EXPECT_NE(settled.detail.find(c.messagePart), std::string::npos) << settled.detail;
        EXPECT_EQ(TestMaintenance::readFile(m_target), good);
        EXPECT_FALSE(fs::exists(staged));
        EXPECT_FALSE(fs::exists(staged + ".sha256"));
    }
    // A whole staged corpus still goes in, and nothing of the previous one is left beside it.
    ASSERT_TRUE(fetch(CorpusInstall::Stage).ok);
    EXPECT_TRUE(DictManagement::settleCorpusFiles(m_target, 1000).installed);
    EXPECT_FALSE(fs::exists(m_target + ".previous"));
    EXPECT_FALSE(fs::exists(staged + ".sha256"));
}

// A staged corpus whose checksum file is gone gets the full check: a byte changed inside an
// indexed value (the structure still whole) refuses it.
TEST_F(CorpusTest, AStagedCorpusWithoutItsChecksumGetsTheFullCheck) {
    ASSERT_TRUE(fetch(CorpusInstall::Replace).ok);
    const std::string good = TestMaintenance::readFile(m_target);
    const std::string staged = m_target + ".staged";
    ASSERT_TRUE(fetch(CorpusInstall::Stage).ok);
    fs::remove(staged + ".sha256");
    std::string db = TestMaintenance::readFile(staged);
    const auto at = db.find("\xe3\x81\x9f\xe3\x81\xb9\xe3\x82\x8b");   // たべる
    ASSERT_NE(at, std::string::npos);
    db[at + 8] ^= 0x01;   // たべり: still text, no longer what its index holds
    writeFile(staged, db);
    ASSERT_EQ(DictManagement::databaseDamage(staged), "");   // the structure alone looks whole
    const auto settled = DictManagement::settleCorpusFiles(m_target, 1000);
    EXPECT_TRUE(settled.refused) << settled.detail;
    EXPECT_FALSE(settled.installed);
    EXPECT_EQ(TestMaintenance::readFile(m_target), good);
    EXPECT_FALSE(fs::exists(staged));

    // Whole, it goes in without its checksum too.
    ASSERT_TRUE(fetch(CorpusInstall::Stage).ok);
    fs::remove(staged + ".sha256");
    EXPECT_TRUE(DictManagement::settleCorpusFiles(m_target, 1000).installed);
}

// A manifest that also gives the unpacked database's SHA-256 has it checked.
TEST_F(CorpusTest, ManifestDatabaseChecksumIsChecked) {
    const std::string archiveSha = TestMaintenance::sha256Of(TestMaintenance::readFile((m_dir / "www" / "corpus.db3.gz").string()));
    const std::string databaseSha = TestMaintenance::sha256Of(TestMaintenance::readFile(m_corpus));
    auto withDatabaseSha = [&](const std::string& sha) {
        std::ofstream(m_dir / "www" / "manifest.json") << R"({"name": "velto_corpus", "url": "corpus.db3.gz", "sha256": ")"
                                                       << archiveSha << R"(", "database_sha256": ")" << sha << R"("})";
    };
    withDatabaseSha(std::string(64, 'a'));
    auto r = fetch(CorpusInstall::Replace);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("SHA-256"), std::string::npos) << r.message;
    EXPECT_FALSE(fs::exists(m_target));
    withDatabaseSha(databaseSha);
    EXPECT_TRUE(fetch(CorpusInstall::Replace).ok);
}

TEST_F(CorpusTest, BadManifestsAndDownloadsAreRefusedAndLeaveTheTargetAlone) {
    const auto goodSha = TestMaintenance::sha256Of(TestMaintenance::readFile((m_dir / "www" / "corpus.db3.gz").string()));
    std::ofstream(m_dir / "www" / "plain.txt") << "not gzip, not a database";
    const auto plainSha = TestMaintenance::sha256Of("not gzip, not a database");
    struct Case {
        const char* why;
        std::string name, url, sha, messagePart;
    };
    const std::vector<Case> cases = {
        {"name leaves the folder", "../../evil", "corpus.db3.gz", goodSha, "unsafe"},
        {"name is a path", "sub/dir", "corpus.db3.gz", goodSha, "unsafe"},
        {"checksum mismatch", "velto_corpus", "corpus.db3.gz", std::string(64, 'a'), "SHA-256"},
        {"not a database", "velto_corpus", "plain.txt", plainSha, "database"},
        {"missing file", "velto_corpus", "absent.gz", goodSha, "failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        writeManifest(c.name, c.url, c.sha);
        auto r = fetch(CorpusInstall::Replace);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.message.find(c.messagePart), std::string::npos) << r.message;
        EXPECT_FALSE(fs::exists(m_target));
        EXPECT_FALSE(fs::exists(m_dir / "evil.download"));
    }
    std::ofstream(m_dir / "www" / "manifest.json") << "{ not json";
    EXPECT_FALSE(fetch(CorpusInstall::Replace).ok);
}

TEST_F(CorpusTest, TarArchiveBringsTheDatabaseAsItsCorpusMember) {
    const fs::path tar = m_dir / "corpus.tar";
    writeFile(tar, tarOf({{"./notes", '5', ""}, {"./notes/README", '0', "published corpus"},
                          {"corpus.db3", '0', TestMaintenance::readFile(m_corpus)}}));
    TestMaintenance::gzipFile(tar.string(), (m_dir / "www" / "corpus.tar.gz").string());
    writeManifest("velto_corpus", "corpus.tar.gz", TestMaintenance::sha256Of(TestMaintenance::readFile((m_dir / "www" / "corpus.tar.gz").string())));
    auto r = fetch(CorpusInstall::Stage);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.staged);
    EXPECT_EQ(TestMaintenance::readFile(m_target + ".staged"), TestMaintenance::readFile(m_corpus));
    EXPECT_FALSE(fs::exists(m_target + ".incoming"));
    EXPECT_FALSE(fs::exists(m_dir / "installed" / "velto_corpus.download"));
}

// A damaged or hostile archive whose checksum the manifest vouches for is still refused, and
// nothing of it is left: the target, the staged corpus and the files beside them are untouched.
TEST_F(CorpusTest, DamagedArchivesAndMembersLeavingTheFolderAreRefused) {
    const std::string db = TestMaintenance::readFile(m_corpus);
    fs::create_directories(m_dir / "installed");
    writeFile(m_target, "previous corpus");
    struct Case {
        const char* why;
        std::string payload;
        std::string messagePart;
    };
    std::string cut;
    {
        const fs::path tar = m_dir / "whole.tar";
        writeFile(tar, tarOf({{"corpus.db3", '0', db}}));
        TestMaintenance::gzipFile(tar.string(), (m_dir / "whole.tar.gz").string());
        const std::string gz = TestMaintenance::readFile((m_dir / "whole.tar.gz").string());
        cut = gz.substr(0, gz.size() / 2);
    }
    auto gzipped = [&](const std::string& tar) {
        writeFile(m_dir / "case.tar", tar);
        TestMaintenance::gzipFile((m_dir / "case.tar").string(), (m_dir / "case.tar.gz").string());
        return TestMaintenance::readFile((m_dir / "case.tar.gz").string());
    };
    // An absolute name of this test's own, so that no other program's file can stand there.
    const std::string absolute = (m_dir / "absolute-evil.db3").string();
    ASSERT_LT(absolute.size(), 100u) << "a tar header holds names of up to 100 bytes";
    const std::vector<Case> cases = {
        {"cut off", cut, "cut off"},
        {"parent folder", gzipped(tarOf({{"../evil.db3", '0', "x"}, {"corpus.db3", '0', db}})), "unsafe"},
        {"nested parent", gzipped(tarOf({{"notes/../../evil.db3", '0', "x"}, {"corpus.db3", '0', db}})), "unsafe"},
        {"absolute", gzipped(tarOf({{absolute, '0', "x"}, {"corpus.db3", '0', db}})), "unsafe"},
        {"link", gzipped(tarOf({{"corpus.db3", '2', ""}})), "link"},
        {"no database", gzipped(tarOf({{"other.db3", '0', db}})), "corpus.db3"},
        {"damaged header", gzipped(tarOf({{"corpus.db3", '0', db}}).replace(0, 4, "XXXX")), "database"},
        // A name that would command the terminal it is printed on is shown escaped.
        {"terminal commands in a name", gzipped(tarOf({{"\x1b]0;owned\x07\x1b[2J", '0', "x"}, {"corpus.db3", '0', db}})),
         "unsafe member \"\\x1b]0;owned\\x07\\x1b[2J\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        writeFile(m_dir / "www" / "case.bin", c.payload);
        writeManifest("velto_corpus", "case.bin", TestMaintenance::sha256Of(c.payload));
        auto r = fetch(CorpusInstall::Stage);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.message.find(c.messagePart), std::string::npos) << r.message;
        EXPECT_EQ(r.message.find('\x1b'), std::string::npos);
        EXPECT_EQ(TestMaintenance::readFile(m_target), "previous corpus");
        EXPECT_FALSE(fs::exists(m_target + ".staged"));
        EXPECT_FALSE(fs::exists(m_target + ".incoming"));
        EXPECT_FALSE(fs::exists(m_dir / "evil.db3"));
        EXPECT_FALSE(fs::exists(m_dir / "installed" / "evil.db3"));
        EXPECT_FALSE(fs::exists(absolute));
    }
}

// The unpacked corpus does not fit under the file size limit: the failure names the limit and
// nothing of the unpacking is left.
TEST_F(CorpusTest, AFullDiskWhileUnpackingIsNamedAndLeavesNothing) {
    const auto databaseBytes = fs::file_size(m_corpus);
    ASSERT_GT(databaseBytes, 2 * fs::file_size(m_dir / "www" / "corpus.db3.gz"));
    DictManagement::CorpusFetch r;
    {
        const TestMaintenance::FileSizeLimit limit(databaseBytes / 2);
        r = fetch(CorpusInstall::Stage);
    }
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("would grow past the file size limit"), std::string::npos) << r.message;
    EXPECT_FALSE(fs::exists(m_target + ".incoming"));
    EXPECT_FALSE(fs::exists(m_target + ".staged"));
    EXPECT_TRUE(fetch(CorpusInstall::Stage).ok);
}

// A gzip bomb is stopped at a fair multiple of its own size, long before the fixed limit of
// gigabytes; the manifest's size bounds the download itself.
TEST_F(CorpusTest, AGzipBombIsStoppedAtAFairMultipleOfItsSize) {
    const std::string bomb = (m_dir / "www" / "bomb.gz").string();
    {
        // Not zeros: those read as the end of an empty tar archive.
        const std::string same(1 << 20, 'a');
        const std::string plain = (m_dir / "same.bin").string();
        std::ofstream out(plain, std::ios::binary);
        for (int i = 0; i < 70; ++i) out.write(same.data(), static_cast<std::streamsize>(same.size()));
        out.close();
        TestMaintenance::gzipFile(plain, bomb);
        fs::remove(plain);
    }
    ASSERT_LT(fs::file_size(bomb), 1u << 20);
    writeManifest("velto_corpus", "bomb.gz", TestMaintenance::sha256Of(TestMaintenance::readFile(bomb)));
    auto r = fetch(CorpusInstall::Replace);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("decompresses to more than 64 MB"), std::string::npos) << r.message;
    EXPECT_FALSE(fs::exists(m_target + ".incoming"));
    EXPECT_EQ(DictManagement::fairUnpackedBytes(10u << 20), 640u << 20);

    // Zeros read as the end of an empty tar archive; a bomb of them is still told by its size.
    {
        const std::string zeros(1 << 20, '\0');
        const std::string plain = (m_dir / "zeros.bin").string();
        std::ofstream out(plain, std::ios::binary);
        for (int i = 0; i < 70; ++i) out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        out.close();
        TestMaintenance::gzipFile(plain, bomb);
        fs::remove(plain);
    }
    writeManifest("velto_corpus", "bomb.gz", TestMaintenance::sha256Of(TestMaintenance::readFile(bomb)));
    r = fetch(CorpusInstall::Replace);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("decompresses to more than 64 MB"), std::string::npos) << r.message;
    EXPECT_FALSE(fs::exists(m_target + ".incoming"));

    // A manifest that gives the size: a larger download is refused before it is all in.
    std::ofstream(m_dir / "www" / "manifest.json")
        << R"({"name": "velto_corpus", "url": "bomb.gz", "size": 1000, "sha256": ")"
        << TestMaintenance::sha256Of(TestMaintenance::readFile(bomb)) << R"("})";
    r = fetch(CorpusInstall::Replace);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("is larger than the"), std::string::npos) << r.message;
}

// An install killed between its two renames leaves only "corpus.db3.previous": the next start
// of either program (both start the core) puts it back; a damaged one is left where it is.
TEST_F(CorpusTest, AStartPutsBackThePreviousCorpusWhenTheInstallWasCutOff) {
    const fs::path home = m_dir / "home";
    const fs::path database = home / "db" / "corpus.db3";
    fs::create_directories(database.parent_path());
    fs::copy_file(m_corpus, database.string() + ".previous");
    TestMaintenance::useFolder(home);
    EXPECT_TRUE(fs::exists(database));
    EXPECT_FALSE(fs::exists(database.string() + ".previous"));
    EXPECT_EQ(TestMaintenance::readFile(database.string()), TestMaintenance::readFile(m_corpus));

    // Present beside a database, or damaged, it is not touched.
    std::ofstream(database.string() + ".previous") << "not a database";
    EXPECT_FALSE(DictManagement::restorePreviousCorpus(database.string()));
    fs::remove(database);
    EXPECT_FALSE(DictManagement::restorePreviousCorpus(database.string()));
    EXPECT_FALSE(fs::exists(database));
    EXPECT_TRUE(fs::exists(database.string() + ".previous"));
}

struct SpoiledCorpus {
    const char* why;
    std::function<void(SQLite::Database&)> spoil; // applied to a copy of the good corpus
    const char* says;
};

// A corpus whose download checks pass (its true SHA-256) is still checked whole before it
// replaces the installed one: what the programs read of it, SQLite's integrity check, and its
// rows against the installed corpus's. A refused corpus leaves the installed one as it was.
TEST_F(CorpusTest, ACorpusIsCheckedWholeBeforeItReplacesTheInstalledOne) {
    const std::vector<SpoiledCorpus> cases = {
        {"only JmEntry with one row",
         [](SQLite::Database& db) {
             db.exec("DROP TABLE JmKanji; DROP TABLE JmReading; DROP TABLE JmGloss; DROP TABLE JmGlossWord;"
                     " DROP TABLE JmSense; DROP TABLE JmAntonym; DROP TABLE Dictionaries;"
                     " DELETE FROM JmEntry WHERE id <> (SELECT min(id) FROM JmEntry)");
         },
         "the corpus is incomplete: it lacks the tables JmKanji, JmReading, JmGloss, JmGlossWord, JmAntonym of JMDICT"},
        {"a column the programs read is gone", [](SQLite::Database& db) { db.exec("ALTER TABLE JmGloss DROP COLUMN text"); },
         "the corpus is incomplete: its table JmGloss of JMDICT lacks the column text"},
        {"another dictionary in part",
         [](SQLite::Database& db) { db.exec("CREATE TABLE KanjiStroke(cp INTEGER NOT NULL, seq INTEGER NOT NULL)"); },
         "the corpus is incomplete: its table KanjiStroke of KANJI_VG lacks the column path"},
        {"an index that does not hold its table's rows",
         [](SQLite::Database& db) {
             db.exec("PRAGMA writable_schema = ON;"
                     " UPDATE sqlite_master SET sql = 'CREATE INDEX JmKanjiText ON JmKanji(id, text)' WHERE name = 'JmKanjiText'");
         },
         "the corpus database is damaged: "},
        {"far fewer words than the installed one",
         [](SQLite::Database& db) { db.exec("DELETE FROM JmEntry WHERE id % 2 = 0"); },
         " rows in JmEntry where the installed one holds "},
    };
    ASSERT_TRUE(fetch(CorpusInstall::Replace).ok);
    const std::string good = TestMaintenance::readFile(m_target);
    for (const SpoiledCorpus& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string spoiled = (m_dir / "spoiled.db3").string();
        fs::copy_file(m_corpus, spoiled, fs::copy_options::overwrite_existing);
        {
            SQLite::Database db(spoiled, SQLite::OPEN_READWRITE);
            c.spoil(db);
        }
        ASSERT_EQ(DictManagement::databaseDamage(spoiled), "");   // no damage the page check sees
        TestMaintenance::gzipFile(spoiled, (m_dir / "www" / "spoiled.db3.gz").string());
        writeManifest("velto_corpus", "spoiled.db3.gz",
                      TestMaintenance::sha256Of(TestMaintenance::readFile((m_dir / "www" / "spoiled.db3.gz").string())));
        for (CorpusInstall mode : {CorpusInstall::Replace, CorpusInstall::Stage}) {
            const auto r = fetch(mode);
            EXPECT_FALSE(r.ok);
            EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
            EXPECT_NE(r.message.find("; the installed corpus stays"), std::string::npos) << r.message;
            EXPECT_EQ(TestMaintenance::readFile(m_target), good);
            EXPECT_FALSE(fs::exists(m_target + ".staged"));
            EXPECT_FALSE(fs::exists(m_target + ".incoming"));
        }
        // Staged by hand past the fetch's check, the start that would install it refuses it too.
        fs::copy_file(spoiled, m_target + ".staged", fs::copy_options::overwrite_existing);
        const auto settled = DictManagement::settleCorpusFiles(m_target, 1000);
        EXPECT_TRUE(settled.refused) << settled.detail;
        EXPECT_NE(settled.detail.find(c.says), std::string::npos) << settled.detail;
        EXPECT_EQ(TestMaintenance::readFile(m_target), good);
    }
    // The good corpus again, and one with a few entries fewer, go in.
    writeManifest("velto_corpus", "corpus.db3.gz",
                  TestMaintenance::sha256Of(TestMaintenance::readFile((m_dir / "www" / "corpus.db3.gz").string())));
    EXPECT_TRUE(fetch(CorpusInstall::Replace).ok);
}

// What the set-up asks of an installed corpus: a word dictionary the programs cannot read
// whole is no word dictionary, so the set-up offers the update instead of the program failing.
TEST_F(CorpusTest, AnInstalledCorpusTheProgramsCannotReadCountsAsMissingDictionaries) {
    const fs::path home = m_dir / "home";
    TestMaintenance::useFolder(home);
    const std::string database = Settings::getMainDatabasePath();
    fs::create_directories(fs::path(database).parent_path());
    fs::copy_file(m_corpus, database);
    EXPECT_FALSE(DictManagement::isJmDictEmpty());
    {
        SQLite::Database db(database, SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE JmKanji");
    }
    EXPECT_TRUE(DictManagement::isJmDictEmpty());
    EXPECT_TRUE(DictManagement::isKanjiEmpty());
}

// Only an install at the database the settings name dates the learner's dictionaries.
TEST_F(CorpusTest, AFetchToAnotherFileDatesNoDictionary) {
    TestMaintenance::useFolder(m_dir / "home");
    ASSERT_NE(fs::weakly_canonical(Settings::getMainDatabasePath()), fs::weakly_canonical(m_target));
    Settings::setDictionaryLastUpdate("JMDICT", 1000);
    ASSERT_TRUE(fetch(CorpusInstall::Replace).ok);
    EXPECT_EQ(Settings::getDictionaryLastUpdate("JMDICT"), 1000);
    m_target = Settings::getMainDatabasePath();
    ASSERT_TRUE(fetch(CorpusInstall::Replace).ok);
    EXPECT_GT(Settings::getDictionaryLastUpdate("JMDICT"), 1000);
}

// Half-made files of an update or fetch that was killed go at the next start, and so does the
// previous corpus of an install killed once the new one was in place; never while a run that
// holds the update lock may be making them.
TEST_F(CorpusTest, HalfMadeFilesOfAKilledRunGoAtTheNextStart) {
    const fs::path home = m_dir / "home";
    TestMaintenance::useFolder(home);
    const std::string database = Settings::getMainDatabasePath();
    const std::vector<std::string> leftovers = {database + ".building", Segmenter::wordIndexPath(database) + ".building",
                                                DictManagement::characterModelPath() + ".building",
                                                database + ".incoming/corpus.db3", database + ".previous"};
    fs::create_directories(fs::path(database).parent_path());
    fs::copy_file(m_corpus, database);
    auto leave = [&] {
        for (const auto& path : leftovers) {
            fs::create_directories(fs::path(path).parent_path());
            writeFile(path, "half made");
        }
    };
    leave();
    {
        const DictManagement::UpdateLock running(database);
        ASSERT_TRUE(running.held());
        EXPECT_TRUE(DictManagement::removeCutOffWork(database).empty());
        for (const auto& path : leftovers) EXPECT_TRUE(fs::exists(path)) << path;
    }
    TestMaintenance::useFolder(home);
    for (const auto& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_FALSE(fs::exists(database + ".incoming"));
}

TEST(CorpusMembers, OnlyNamesInsideTheFolderAreSafe) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"corpus.db3", true},   {"notes/README", true}, {"a/./b", true},       {"", false},
        {"../x", false},        {"a/../../x", false},   {"a/..", false},       {"/etc/passwd", false},
        {"a\\..\\x", false}, {"new\nline", false},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(DictManagement::safeMemberName(name), safe) << name;
}

// A manifest on a web server may not send the fetch to a file of this computer.
TEST_F(CorpusTest, WebManifestCannotNameLocalFiles) {
    writeManifest("velto_corpus", Settings::fileUrl(m_corpus), TestMaintenance::sha256Of(TestMaintenance::readFile(m_corpus)));
    auto r = fetch(CorpusInstall::Replace);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("not allowed"), std::string::npos) << r.message;
    EXPECT_FALSE(fs::exists(m_target));
}

// A server that stalls (no size, no bytes) cannot hold the fetch: cancel ends it at once.
TEST_F(CorpusTest, CancelReachesAStalledDownloadOfUnknownSize) {
    std::atomic<bool> cancel{false};
    m_server.server().Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
            sink.write("x", 1);
            for (int i = 0; i < 20000 && !cancel; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return !cancel.load();
        });
    });
    writeManifest("velto_corpus", m_server.url("/stall"), std::string(64, 'a'));
    std::atomic<bool> downloading{false};
    std::thread canceller([&] {
        while (!downloading) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    auto r = DictManagement::fetchPublishedCorpus(
        m_server.url("/files/manifest.json"), m_target,
        [&](const std::string& phase, int) {
            if (phase == "downloading") downloading = true;
        },
        [&] { return cancel.load(); }, CorpusInstall::Stage);
    canceller.join();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Download cancelled.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(fs::exists(m_target + ".staged"));
}

TEST_F(CorpusTest, CancelledFetchEndsNotOk) {
    auto r = fetch(CorpusInstall::Replace, nullptr, [] { return true; });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Download cancelled.");
    EXPECT_FALSE(fs::exists(m_target));
}

TEST_F(CorpusTest, ReaderCorpusIsACheckedCopyWithItsSizes) {
    std::vector<std::string> lines;
    auto target = (m_dir / "reader" / "reader.db3").string();
    auto r = DictManagement::makeReaderCorpus(m_corpus, target, [&](const std::string& l) { lines.push_back(l); });
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.sourceBytes, fs::file_size(m_corpus));
    EXPECT_EQ(r.writtenBytes, fs::file_size(target));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "JMDICT: 14 entries"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "integrity check: ok"), lines.end());
    Search::DictSearch search(target);
    EXPECT_NE(search.JMDICT, nullptr);

    auto missing = DictManagement::makeReaderCorpus((m_dir / "absent.db3").string(), target, {});
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.message.empty());
}

class ModelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = TestMaintenance::tempDir("models");
        // The update lock lives beside the configured dictionaries: this test's own.
        TestMaintenance::useFolder(m_dir / "home");
        fs::create_directories(m_dir / "www");
        std::ofstream(m_dir / "www" / "det.onnx") << "detector";
        std::ofstream(m_dir / "www" / "rec.onnx") << "recogniser";
        std::ofstream(m_dir / "www" / "japan_dict.txt") << "猫\n";
        m_server.serveFolder((m_dir / "www").string());
        m_server.start();
        m_folder = (m_dir / "models" / "ppocr").string();
    }
    void manifest(const std::string& version, const std::string& detName, const std::string& detSha) {
        std::ofstream(m_dir / "www" / "models.json")
            << R"({"version": ")" << version << R"(", "files": [{"name": ")" << detName << R"(", "url": "det.onnx", "sha256": ")"
            << detSha << R"("}, {"name": "rec.onnx", "url": "rec.onnx", "sha256": ")" << TestMaintenance::sha256Of("recogniser")
            << R"("}, {"name": "japan_dict.txt", "url": "japan_dict.txt", "sha256": ")" << TestMaintenance::sha256Of("猫\n")
            << R"("}]})";
    }
    int update(std::string& message) { return Update::updateModels(m_server.url("/files/models.json"), m_folder, message); }

    fs::path m_dir;
    std::string m_folder;
    TestSupport::LoopbackServer m_server;
};

TEST_F(ModelsTest, NewModelSetIsInstalledOnceAndThenReportedCurrent) {
    manifest("v2", "det.onnx", TestMaintenance::sha256Of("detector"));
    std::string message;
    EXPECT_EQ(update(message), 1);
    EXPECT_EQ(Update::installedModelVersion(m_folder), "v2");
    EXPECT_EQ(TestMaintenance::readFile(m_folder + "/det.onnx"), "detector");
    EXPECT_NE(message.find("v2"), std::string::npos);
    EXPECT_EQ(update(message), 0);
    EXPECT_EQ(Update::installedModelVersion((m_dir / "nowhere").string()), "");
}

TEST_F(ModelsTest, UnsafeNamesAndBadChecksumsAreRefusedWithoutTouchingTheFolder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"../escape.onnx", TestMaintenance::sha256Of("detector")},
        {"/etc/evil.onnx", TestMaintenance::sha256Of("detector")},
        {"det.onnx", std::string(64, 'b')},
    };
    for (const auto& [name, sha] : cases) {
        SCOPED_TRACE(name);
        manifest("v3", name, sha);
        std::string message;
        EXPECT_LT(update(message), 0);
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(Update::installedModelVersion(m_folder), "");
        EXPECT_FALSE(fs::exists(m_dir / "models" / "escape.onnx"));
        EXPECT_FALSE(fs::exists(m_folder + "/det.onnx"));
    }
    std::string message;
    EXPECT_LT(Update::updateModels(m_server.url("/files/absent.json"), m_folder, message), 0);
}

} // namespace

namespace {

// A model update takes the update lock the dictionaries' updates take: a second run, or one
// while the dictionaries are updated, is refused and leaves the folder as it was.
TEST_F(ModelsTest, AModelUpdateWhileAnotherUpdateRunsIsRefused) {
    manifest("2", "det.onnx", TestMaintenance::sha256Of("detector"));
    std::string message;
    {
        fs::create_directories(fs::path(Settings::getMainDatabasePath()).parent_path());
        const DictManagement::UpdateLock running(Settings::getMainDatabasePath());
        ASSERT_TRUE(running.held()) << running.problem();
        EXPECT_EQ(update(message), -5);
        EXPECT_EQ(message, "Model update failed: another update is running.");
        EXPECT_FALSE(fs::exists(m_folder));
        EXPECT_FALSE(fs::exists(m_folder + ".download"));
    }
    EXPECT_EQ(update(message), 1) << message;
    EXPECT_EQ(Update::installedModelVersion(m_folder), "2");
}

} // namespace
