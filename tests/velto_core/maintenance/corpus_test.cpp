#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "support/loopback_server.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/maintenance/maintenance_helpers.h"
#include "velto_core/maintenance/models_update.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/search/dict_search.h"

namespace {

namespace fs = std::filesystem;
using DictManagement::CorpusInstall;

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
        fs::create_directories(m_dir / "www");
        std::ofstream(m_dir / "www" / "det.onnx") << "detector";
        std::ofstream(m_dir / "www" / "rec.onnx") << "recogniser";
        m_server.serveFolder((m_dir / "www").string());
        m_server.start();
        m_folder = (m_dir / "models" / "ppocr").string();
    }
    void manifest(const std::string& version, const std::string& detName, const std::string& detSha) {
        std::ofstream(m_dir / "www" / "models.json")
            << R"({"version": ")" << version << R"(", "files": [{"name": ")" << detName << R"(", "url": "det.onnx", "sha256": ")"
            << detSha << R"("}, {"name": "rec.onnx", "url": "rec.onnx", "sha256": ")" << TestMaintenance::sha256Of("recogniser")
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
