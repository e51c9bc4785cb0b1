// The dictionary data jobs as the screens see them: started, followed through their views,
// cancelled and stopped at exit, over the real core library and dictionary sources served by
// a loopback server. Whatever happens, the dictionary data that was there stays usable.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <zlib.h>

#include "support/file_text.h"
#include "support/loopback_server.h"
#include "support/temp_dirs.h"
#include "support/wait_for.h"
#include "velto_app/setup/dictionary_state.h"
#include "velto_app/setup/update_window.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/maintenance/transfer.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/settings/dictionary_settings.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_core/velto_core.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

using TestSupport::readFile;

using TestSupport::waitFor;

// A source that holds its answer until the test opens the gate (or 20 s pass).
class Gate {
public:
    // One-way for the life of a test: nothing sets the flag back, so once the gate is open a later
    // hold() returns at once.
    void open() { m_open = true; }
    bool reached() const { return m_reached; }
    // Runs on the server's thread. The reached flag is set before the waiting starts, so a test
    // that sees reached() knows its request has arrived and is being held. The wait polls 2000
    // times at 10 ms, which bounds it at about 20 s even if a test fails before opening the gate.
    void hold() {
        m_reached = true;
        for (int i = 0; i < 2000 && !m_open; ++i) std::this_thread::sleep_for(10ms);
    }

private:
    // Both flags cross threads: the test sets this one and the server's handler reads it, while
    // m_reached goes the other way. Hence the atomics.
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_reached{false};
};

// Fixture with a temporary folder and loopback sources per test. Tests steer a job by rewriting
// the source settings, start it, then poll its view until it ends; sending a source through /gate/
// parks the job at a known point, so that the state in between can be checked without racing it.
class DataJobs : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string fixtures = std::string(VELTO_FIXTURES_DIR) + "/dict";
        m_server.serveFolder(fixtures);
        // Serves the same content as the plain fixture path once the gate opens, so an update sent
        // through here can still end successfully.
        m_server.server().Get("/gate/edict_small.utf8", [this, fixtures](const httplib::Request&, httplib::Response& res) {
            m_gate.hold();
            res.set_content(readFile(fixtures + "/edict_small.utf8"), "text/plain");
        });
        m_server.start();
        m_dir = TestSupport::tempDir("datajobs");
        VeltoCoreConfig config;
        config.settingsFile = (m_dir / "config.yml").string();
        config.corpusDatabase = (m_dir / "db" / "corpus.db3").string();
        config.userDatabase = (m_dir / "db" / "userdict.db3").string();
        config.dataDir = (m_dir / "data").string();
        config.resourcesDir = (m_dir / "resources").string();
        config.modelsDir = (m_dir / "data" / "models").string();
        config.stateDir = (m_dir / "state").string();
        // Drops path overrides that an earlier test in this process may have left, so that the
        // paths of the configuration below count.
        Settings::setDatabasePathOverrides("", "");
        veltoCoreInit(config);
        const std::vector<std::pair<std::string, Strings>> sources = {
            {"JLPT", {"jlpt/n5.csv", "jlpt/n4.csv"}},
            {"JMDICT", {"edict_small.utf8", "jmdict_antonyms_small.json"}},
            {"TATOEBA", {"tatoeba_small.tsv"}},
            {"KANJIDICT", {"kanjidic2_small.xml.gz", "kanjium_lookalikes.txt"}},
            {"KANJI_VG", {"kvg_small.tar.xz"}},
            {"SYNONYMS", {"synonyms_small.json"}},
            {"UNIDIC", {"ipadic/Verb.csv", "ipadic/Noun.csv", "accents_small.txt"}},
        };
        // Needs the running server, because the stored addresses are built from its url().
        for (const auto& [name, files] : sources) setSources(name, files);
        fs::create_directories(m_dir / "mecab-src");
        // The stubs hold just their own file names as text: the tests cover fetching the
        // dictionary and reporting the engine, not splitting text with it.
        for (const char* f : {"sys.dic", "matrix.bin", "char.bin", "unk.dic", "dicrc"}) std::ofstream(m_dir / "mecab-src" / f) << f;
        Settings::SettingsManager::get().setString("mecab.dictionary_url", Settings::fileUrl((m_dir / "mecab-src").string()));
        // The state is cached across tests in one process; without this, dictionaryState() could
        // still answer for the previous test's folder.
        invalidateCorpusStateCache();
    }

    // The gate opens first so that a handler still sleeping in hold() leaves at its next 10 ms
    // poll instead of sitting out the 20 s. The jobs are then shut down while the server, gate and
    // folder they use still exist. GoogleTest runs this after a failed assertion too.
    void TearDown() override {
        m_gate.open();
        shutdownDictionaryJobs();
        shutdownPublishedCorpusFetch();
    }

    // Replaces the dictionary's whole source list with addresses separated by spaces. For example,
    // JMDICT with {"edict_small.utf8"} and "/gate/" leaves one address, behind the gate, and the
    // antonyms file from SetUp is no longer a source.
    void setSources(const std::string& name, const Strings& files, const std::string& folder = "/files/") {
        std::string urls;
        for (const auto& f : files) urls += m_server.url(folder + f) + " ";
        Settings::SettingsManager::get().setString("dictionaries." + name + ".urls", urls);
    }

    // Takes one view and tests both flags on it, so they describe the same moment.
    static bool updateEnded() {
        const auto v = getDictionaryUpdateView();
        return v.finished && !v.running;
    }

    // Gives a test a complete database to start from. The ASSERT macros need a void function and
    // leave only this helper when they fail, not the calling test.
    void fullUpdate() {
        ASSERT_TRUE(startDictionaryUpdate());
        ASSERT_TRUE(waitFor(updateEnded));
        ASSERT_TRUE(getDictionaryUpdateView().ok);
    }

    // Opens the database anew on every call, so the answer comes from the file as it is now.
    // Without a KANJIDICT part it gives -1, which fails a comparison with 4 instead of
    // dereferencing null.
    static int strokesOfSun() {
        Search::DictSearch search(Settings::getMainDatabasePath());
        return search.KANJIDICT ? search.KANJIDICT->stroke_number_by_id(U'日') : -1;
    }

    TestSupport::LoopbackServer m_server;
    Gate m_gate;
    fs::path m_dir;
};

TEST_F(DataJobs, UpdateRunsInTheBackgroundAndEndsCleanWithEveryDictionary) {
    EXPECT_EQ(dictionaryState(), 2);
    // Only the word dictionary goes through the gate, so the update stops there and the status key
    // below can be named exactly.
    setSources("JMDICT", {"edict_small.utf8"}, "/gate/");
    ASSERT_TRUE(startDictionaryUpdate());
    ASSERT_TRUE(waitFor([&] { return m_gate.reached(); }));
    const auto during = getDictionaryUpdateView();
    EXPECT_TRUE(during.running);
    EXPECT_FALSE(during.finished);
    EXPECT_FALSE(startDictionaryUpdate()) << "a second start while one runs";
    // The refused start must not reset the running job's view. Comparing two views is sound here
    // because the job is parked at the gate and makes no progress between them.
    const auto after = getDictionaryUpdateView();
    EXPECT_EQ(after.percent, during.percent);
    EXPECT_EQ(after.statusKey, during.statusKey);
    EXPECT_EQ(after.statusKey, "update.progress.dict.jmdict");
    m_gate.open();
    ASSERT_TRUE(waitFor(updateEnded));
    const auto v = getDictionaryUpdateView();
    EXPECT_TRUE(v.ok);
    EXPECT_TRUE(v.clean);
    EXPECT_FALSE(v.cancelled);
    EXPECT_EQ(v.percent, 100);
    EXPECT_EQ(v.statusKey, "update.dict.success");
    // The end of the update emptied the dictionary state's cache.
    EXPECT_EQ(dictionaryState(), 0);
    EXPECT_TRUE(missingDictionaries().empty());
}

TEST_F(DataJobs, SwitchedOffDictionaryEndsOkButNotClean) {
    Settings::setDictionaryEnabled("KANJI_VG", false);
    ASSERT_TRUE(startDictionaryUpdate());
    ASSERT_TRUE(waitFor(updateEnded));
    const auto v = getDictionaryUpdateView();
    // A skipped dictionary is no failure, so ok holds, but clean is kept for an update that left
    // nothing out.
    EXPECT_TRUE(v.ok);
    EXPECT_FALSE(v.clean);
    EXPECT_EQ(v.skipped, Strings{"KANJI_VG"});
    EXPECT_EQ(v.statusKey, "update.dict.skipped");
    Settings::setDictionaryEnabled("KANJI_VG", true);
}

// A source cut off in transfer, or damaged, fails its own dictionary only; the rows the
// dictionary had before stay.
TEST_F(DataJobs, CutOffOrDamagedSourceFailsItsDictionaryAndKeepsItsRows) {
    fullUpdate();
    // The value the old rows give; the same 4 after each broken source shows that they survived.
    ASSERT_EQ(strokesOfSun(), 4);
    const std::vector<std::pair<const char*, Strings>> broken = {
        {"cut off", {"kanjidic2_cut.xml.gz"}},
        {"missing", {"no-such-file.xml.gz"}},
    };
    // The second round starts from what the first failed update left, with no full update between
    // them. The other dictionaries keep their working sources, so KANJIDICT must be the only name
    // in the failed list.
    for (const auto& [why, files] : broken) {
        SCOPED_TRACE(why);
        setSources("KANJIDICT", files);
        ASSERT_TRUE(startDictionaryUpdate());
        ASSERT_TRUE(waitFor(updateEnded));
        const auto v = getDictionaryUpdateView();
        EXPECT_FALSE(v.ok);
        EXPECT_FALSE(v.cancelled);
        EXPECT_EQ(v.failed, Strings{"KANJIDICT"});
        EXPECT_EQ(v.statusKey, "update.dict.failed");
        EXPECT_EQ(strokesOfSun(), 4);
        // The dictionary still has its earlier rows, so a failed refresh must not make it count as
        // missing.
        EXPECT_EQ(dictionaryState(), 0);
    }
}

TEST_F(DataJobs, CancelEndsAsCancelledAndKeepsThePreviousData) {
    fullUpdate();
    // The whole file is kept as bytes, so the comparison after the cancel catches a change
    // anywhere in the database, not just in the rows a search would read.
    const std::string before = readFile(Settings::getMainDatabasePath());
    requestDictionaryUpdateCancel();
    EXPECT_FALSE(getDictionaryUpdateView().cancelRequested) << "nothing runs: nothing to cancel";

    setSources("JMDICT", {"edict_small.utf8"}, "/gate/");
    ASSERT_TRUE(startDictionaryUpdate());
    ASSERT_TRUE(waitFor([&] { return m_gate.reached(); }));
    // The gate stays shut until TearDown. The 15 s allowed below are less than the 20 s hold() can
    // last, so an end within them comes from the cancel and not from the source answering after
    // all.
    requestDictionaryUpdateCancel();
    const auto asked = getDictionaryUpdateView();
    EXPECT_TRUE(asked.cancelRequested);
    EXPECT_EQ(asked.statusKey, "update.progress.cancelling");
    // The held download is abandoned without the gate opening.
    ASSERT_TRUE(waitFor(updateEnded, 15s));
    const auto v = getDictionaryUpdateView();
    EXPECT_TRUE(v.cancelled);
    EXPECT_FALSE(v.ok);
    EXPECT_EQ(v.statusKey, "update.progress.cancelled");
    EXPECT_EQ(readFile(Settings::getMainDatabasePath()), before);
    // No half-built file may stay beside the database either.
    EXPECT_FALSE(fs::exists(Settings::getMainDatabasePath() + ".building"));
}

TEST_F(DataJobs, UpdateThatThrowsEndsAsFailedWithTheNameUpdate) {
    // The database cannot be created below a file: the core library throws.
    std::ofstream(m_dir / "not-a-folder") << "x";
    Settings::setDatabasePathOverrides((m_dir / "not-a-folder" / "corpus.db3").string(), "");
    ASSERT_TRUE(startDictionaryUpdate());
    ASSERT_TRUE(waitFor(updateEnded));
    const auto v = getDictionaryUpdateView();
    EXPECT_FALSE(v.ok);
    EXPECT_FALSE(v.running);
    // The error belongs to the update as a whole, so this general name stands where a dictionary's
    // name would.
    EXPECT_EQ(v.failed, Strings{"update"});
    EXPECT_EQ(v.statusKey, "update.dict.failed");
    Settings::setDatabasePathOverrides("", "");
}

TEST_F(DataJobs, ShutdownDuringAnUpdateStopsItWithoutWaitingForTheSource) {
    fullUpdate();
    const std::string before = readFile(Settings::getMainDatabasePath());
    setSources("JMDICT", {"edict_small.utf8"}, "/gate/");
    ASSERT_TRUE(startDictionaryUpdate());
    ASSERT_TRUE(waitFor([&] { return m_gate.reached(); }));
    // hold() has only just begun, so a shutdown that waited for the source would take nearly 20 s;
    // the 10 s limit tells the two apart.
    const auto start = std::chrono::steady_clock::now();
    shutdownDictionaryJobs();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // Read without waitFor: the job has to be over by the time the shutdown returns.
    EXPECT_FALSE(getDictionaryUpdateView().running);
    EXPECT_TRUE(getDictionaryUpdateView().cancelled);
    EXPECT_EQ(readFile(Settings::getMainDatabasePath()), before);
}

TEST_F(DataJobs, MeCabAndAccentJobsLeaveTheirStatusAndRefreshTheirAnswers) {
    fullUpdate();
    EXPECT_EQ(getTokenizerEngineView().engine, "mecab");
    fs::remove_all(DictManagement::meCabDictionaryDir());
    EXPECT_EQ(getTokenizerEngineView().engine, "mecab") << "the answer is kept until the next fetch ends";
    ASSERT_TRUE(startMeCabDictionaryFetch());
    EXPECT_FALSE(getTokenizerEngineView().canFetch) << "not while it runs";
    ASSERT_TRUE(waitFor([] { return !getTokenizerEngineView().running; }));
    auto engine = getTokenizerEngineView();
    EXPECT_EQ(engine.statusKey, "update.engine.installed");
    EXPECT_EQ(engine.engine, "mecab");
    EXPECT_FALSE(engine.canFetch);

    // A fetch from nowhere fails with its own words and leaves nothing running.
    fs::remove_all(DictManagement::meCabDictionaryDir());
    // The dictionary is removed a second time because the fetch above had just installed it; only
    // with the folder gone can the fallback engine show.
    Settings::SettingsManager::get().setString("mecab.dictionary_url", Settings::fileUrl((m_dir / "absent").string()));
    ASSERT_TRUE(startMeCabDictionaryFetch());
    ASSERT_TRUE(waitFor([] { return !getTokenizerEngineView().running; }));
    // A failed fetch refreshes the cached engine answer too: it now says "maxmatch", where
    // removing the folder alone had left "mecab" standing.
    engine = getTokenizerEngineView();
    EXPECT_EQ(engine.statusKey, "update.engine.failed");
    EXPECT_EQ(engine.engine, "maxmatch");
    EXPECT_TRUE(engine.canFetch);

    EXPECT_FALSE(getAccentDataView().canAdd) << "the accents came with the update";
    // Fetching again is allowed although canAdd is false: that flag is about accents that are
    // absent, not about replacing those present.
    ASSERT_TRUE(startAccentDataRefetch());
    EXPECT_FALSE(getAccentDataView().canAdd);
    ASSERT_TRUE(waitFor([] { return !getAccentDataView().running; }));
    EXPECT_EQ(getAccentDataView().statusKey, "update.accent.installed");
}

// --- the published corpus fetch ---

class CorpusJob : public DataJobs {
protected:
    // Builds a real corpus with the base fixture's update, packs it as the published archive and
    // deletes the database, so the tests start with an archive to fetch and no corpus installed.
    void SetUp() override {
        DataJobs::SetUp();
        fs::create_directories(m_dir / "www");
        // A published corpus: the main database the fixtures build, gzip'd, with its manifest.
        fullUpdate();
        const std::string db = readFile(Settings::getMainDatabasePath());
        m_archive = gzip(db);
        fs::remove(Settings::getMainDatabasePath());
        // The update just run left a state for a database that is now gone.
        invalidateCorpusStateCache();
        m_www.serveFolder((m_dir / "www").string());
        // Sends one byte and then holds, so the client sits in a transfer that has begun but does
        // not go on. Returning false ends the response once the gate lets go.
        m_www.server().Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                sink.write("x", 1);
                m_gate.hold();
                return false;
            });
        });
        m_www.start();
        publish("corpus.db3.gz", m_archive);
        Settings::SettingsManager::get().setString("corpus.manifest_url", m_www.url("/files/manifest.json"));
    }

    void TearDown() override {
        m_gate.open();
        shutdownPublishedCorpusFetch();
        DataJobs::TearDown();
    }

    std::string gzip(const std::string& data) {
        const fs::path plain = m_dir / "plain.bin", packed = m_dir / "packed.gz";
        std::ofstream(plain, std::ios::binary) << data;
        gzFile gz = gzopen(packed.c_str(), "wb");
        gzwrite(gz, data.data(), static_cast<unsigned>(data.size()));
        // Closing writes out the buffered data and the gzip trailer; reading the file before this
        // would give a truncated archive.
        gzclose(gz);
        return readFile(packed);
    }

    // A relative name is written beside the manifest with its payload. An address containing "://"
    // gets no file: for /stall the payload only supplies the checksum. The streams are
    // temporaries, closed at the end of their statements, so both files are complete on return.
    void publish(const std::string& url, const std::string& payload) {
        if (url.find("://") == std::string::npos) std::ofstream(m_dir / "www" / url, std::ios::binary) << payload;
        std::ofstream(m_dir / "www" / "manifest.json")
            << R"({"name": "velto_corpus", "url": ")" << url << R"(", "sha256": ")" << Update::sha256Hex(payload) << R"("})";
    }

    static bool fetchEnded() {
        const auto v = getPublishedCorpusView();
        return v.finished && !v.running;
    }

    TestSupport::LoopbackServer m_www;
    std::string m_archive;
};

TEST_F(CorpusJob, FetchStagesTheCorpusForTheNextStart) {
    EXPECT_EQ(getPublishedCorpusView().percent, -1);
    ASSERT_TRUE(startPublishedCorpusFetch());
    const auto first = getPublishedCorpusView();
    EXPECT_TRUE(first.running);
    EXPECT_FALSE(first.finished);
    ASSERT_TRUE(waitFor(fetchEnded));
    const auto v = getPublishedCorpusView();
    EXPECT_TRUE(v.ok) << v.detail;
    EXPECT_TRUE(v.staged);
    EXPECT_EQ(v.phase, "ready");
    // Fetching only stages the corpus; the main path stays empty until settleCorpusFiles()
    // installs it.
    EXPECT_FALSE(fs::exists(Settings::getMainDatabasePath()));
    const auto settled = DictManagement::settleCorpusFiles(Settings::getMainDatabasePath(), 1000);
    EXPECT_TRUE(settled.installed);
    invalidateCorpusStateCache();
    EXPECT_EQ(dictionaryState(), 0);
    requestPublishedCorpusCancel();
    EXPECT_FALSE(getPublishedCorpusView().cancelRequested) << "the fetch had ended";
}

TEST_F(CorpusJob, DamagedArchiveFailsWithItsReasonAndStagesNothing) {
    // The manifest's checksum is taken from the halved archive, so it matches what is downloaded,
    // and the damage has to show while unpacking.
    publish("cut.gz", m_archive.substr(0, m_archive.size() / 2));
    ASSERT_TRUE(startPublishedCorpusFetch());
    ASSERT_TRUE(waitFor(fetchEnded));
    const auto v = getPublishedCorpusView();
    EXPECT_FALSE(v.ok);
    EXPECT_FALSE(v.staged);
    EXPECT_EQ(v.phase, "failed");
    EXPECT_NE(v.detail.find("cut off"), std::string::npos) << v.detail;
    EXPECT_FALSE(fs::exists(Settings::getMainDatabasePath() + ".staged"));
}

TEST_F(CorpusJob, CancelAndShutdownStopAStalledDownload) {
    publish(m_www.url("/stall"), m_archive);
    ASSERT_TRUE(startPublishedCorpusFetch());
    ASSERT_TRUE(waitFor([&] { return m_gate.reached(); }));
    EXPECT_FALSE(startPublishedCorpusFetch()) << "one runs";
    requestPublishedCorpusCancel();
    EXPECT_TRUE(getPublishedCorpusView().cancelRequested);
    ASSERT_TRUE(waitFor(fetchEnded, 15s));
    auto v = getPublishedCorpusView();
    EXPECT_FALSE(v.ok);
    EXPECT_EQ(v.detail, "Download cancelled.");
    EXPECT_FALSE(fs::exists(Settings::getMainDatabasePath() + ".staged"));

    // At exit a running fetch is asked to stop and joined, without waiting for the server.
    ASSERT_TRUE(startPublishedCorpusFetch());
    // Waits on the phase and not on the gate, because reached() has been true since the first
    // download. The gate is still shut, so this transfer stalls as well.
    ASSERT_TRUE(waitFor([] { return getPublishedCorpusView().phase == "downloading"; }));
    const auto start = std::chrono::steady_clock::now();
    shutdownPublishedCorpusFetch();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_FALSE(getPublishedCorpusView().running);
}

TEST_F(CorpusJob, BuildFromSourcesIsOfferedOnlyWhenSwitchedOn) {
    // The setting has not been written in this test's new configuration, so this checks the
    // default.
    EXPECT_FALSE(corpusBuildFromSourceEnabled());
    Settings::SettingsManager::get().setBool("corpus.build_from_source", true);
    EXPECT_TRUE(corpusBuildFromSourceEnabled());
}

} // namespace
