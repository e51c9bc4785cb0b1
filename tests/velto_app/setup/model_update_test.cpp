// The settings screen's model update against a manifest server of ours on 127.0.0.1: a good
// manifest installs the new files; a bad checksum or an unsafe name changes nothing and says
// why; only one update runs at a time, and its thread is joined at exit.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/file_text.h"
#include "support/loopback_server.h"
#include "support/temp_dirs.h"
#include "velto_app/setup/settings_parts.h"
#include "velto_core/maintenance/models_update.h"
#include "velto_core/maintenance/transfer.h"
#include "velto_core/settings/paths.h"

namespace {

namespace fs = std::filesystem;

// Makes the missing parent folders first, as an ofstream creates none. The stream is a temporary,
// so it is flushed and closed when the statement ends, before the server or the update reads the
// file.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

using TestSupport::readFile;

// Waits for the running update to end (bounded), then joins its thread.
bool finish() {
    // The bound is counted on the steady clock, so a change of the system time neither cuts the
    // wait short nor stretches it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (VeltoSettings::modelUpdateRunning() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Joined before the tests read the status and the files, so nothing is still being written
    // under them.
    VeltoSettings::shutdownModelUpdate();
    return !VeltoSettings::modelUpdateRunning();
}

class ModelUpdate : public ::testing::Test {
protected:
    // The override is kept outside the fixture and would otherwise carry over to later tests of
    // the same program.
    void TearDown() override { Settings::setDatabasePathOverrides("", ""); }

    void SetUp() override {
        m_dir = TestSupport::tempDir("settings_models");
        // The update lock lives beside the configured dictionaries: this test's own.
        Settings::setDatabasePathOverrides((m_dir / "db" / "corpus.db3").string(), "");
        // Two levels below m_dir on purpose: from models/ppocr the name "../../escape.onnx"
        // resolves to m_dir/escape.onnx, the place expectWorkingSetKept looks at.
        m_folder = (m_dir / "models" / "ppocr").string();
        // The served texts differ from the working ones, so reading a file back tells which set it
        // came from. manifest() hashes these same strings: change one here and its checksum must
        // change there.
        writeFile(m_dir / "served" / "det.onnx", "new detector");
        writeFile(m_dir / "served" / "rec.onnx", "new recogniser");
        writeFile(m_dir / "served" / "japan_dict.txt", "new list");
        // The working model set the update must leave alone unless it succeeds.
        writeFile(fs::path(m_folder) / "det.onnx", "working detector");
        writeFile(fs::path(m_folder) / "rec.onnx", "working recogniser");
        // Written with a line end, yet the tests expect plain "v1": the version is compared
        // without it.
        writeFile(fs::path(m_folder) / "models_version.txt", "v1\n");
        m_server.serveFolder((m_dir / "served").string());
        // A manifest that is only answered once the test releases it.
        m_server.server().Get("/slow.json", [this](const httplib::Request&, httplib::Response& res) {
            // Holds the request open until m_release is set. The future is shared, so several
            // requests can wait on it, and one that comes after the release passes straight
            // through.
            m_released.wait();
            // Read when the request is answered, not when the route is set up: models.json does
            // not exist until a test has written it.
            res.set_content(readFile(m_dir / "served" / "models.json"), "application/json");
        });
        // Started last, when both the folder and the slow route are in place.
        m_server.start();
    }

    // Only the first entry's name and checksum come from the caller; the other two entries stay
    // correct, so a refusal can only be due to the first. Its url stays det.onnx even under an
    // unsafe name, so the download itself would succeed. Both arguments go into the JSON unescaped
    // and must hold no quotes or backslashes.
    void manifest(const std::string& detName, const std::string& detSha) {
        writeFile(m_dir / "served" / "models.json",
                  R"({"version": "v2", "files": [{"name": ")" + detName + R"(", "url": "det.onnx", "sha256": ")" +
                      detSha + R"("}, {"name": "rec.onnx", "url": "rec.onnx", "sha256": ")" +
                      Update::sha256Hex("new recogniser") + R"("}, {"name": "japan_dict.txt", "url": "japan_dict.txt", "sha256": ")" +
                      Update::sha256Hex("new list") + R"("}]})");
    }

    // Checks the version and both model files, so a half-made swap shows too: a new detector
    // beside the old recogniser, or new files under the old version.
    void expectWorkingSetKept() {
        EXPECT_EQ(Update::installedModelVersion(m_folder), "v1");
        EXPECT_EQ(readFile(fs::path(m_folder) / "det.onnx"), "working detector");
        EXPECT_EQ(readFile(fs::path(m_folder) / "rec.onnx"), "working recogniser");
        EXPECT_FALSE(fs::exists(m_dir / "escape.onnx"));
    }

    fs::path m_dir;
    std::string m_folder;
    std::promise<void> m_release;
    // Built from m_release, so it must be declared after it; a promise gives out its future only
    // once.
    std::shared_future<void> m_released = m_release.get_future().share();
    // Declared last and so destroyed first, while m_dir and m_released, which the slow handler
    // reads through this, still exist.
    TestSupport::LoopbackServer m_server;
};

TEST_F(ModelUpdate, AGoodManifestInstallsTheNewSet) {
    manifest("det.onnx", Update::sha256Hex("new detector"));
    ASSERT_TRUE(VeltoSettings::startModelUpdate(m_server.url("/files/models.json"), m_folder));
    ASSERT_TRUE(finish());
    EXPECT_EQ(Update::installedModelVersion(m_folder), "v2");
    EXPECT_EQ(readFile(fs::path(m_folder) / "det.onnx"), "new detector");
    EXPECT_EQ(readFile(fs::path(m_folder) / "rec.onnx"), "new recogniser");
    EXPECT_NE(VeltoSettings::modelUpdateStatus().find("v2"), std::string::npos) << VeltoSettings::modelUpdateStatus();
    // The folder beside the models with the .download suffix must not outlast a successful update.
    EXPECT_FALSE(fs::exists(m_folder + ".download"));
}

TEST_F(ModelUpdate, ABadChecksumOrAnUnsafeNameChangesNothingAndSaysWhy) {
    // Each case has one thing wrong. The 64 letters have the length of a SHA-256 in hex but are
    // not the file's; the unsafe names come with the right checksum, so only the name can be
    // refused; an empty checksum must fail rather than skip the comparison.
    const struct {
        const char* what;
        std::string name;
        std::string sha;
        const char* said;
    } cases[] = {
        {"checksum", "det.onnx", std::string(64, 'b'), "SHA-256"},
        {"parent folder", "../../escape.onnx", Update::sha256Hex("new detector"), "../../escape.onnx"},
        {"absolute path", "/tmp/escape.onnx", Update::sha256Hex("new detector"), "/tmp/escape.onnx"},
        {"no checksum", "det.onnx", "", "checksum"},
    };
    // The cases share one folder and one server, so each update has to be finished before the next
    // manifest is written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        manifest(c.name, c.sha);
        ASSERT_TRUE(VeltoSettings::startModelUpdate(m_server.url("/files/models.json"), m_folder));
        ASSERT_TRUE(finish());
        const std::string status = VeltoSettings::modelUpdateStatus();
        EXPECT_NE(status.find("Model update failed"), std::string::npos) << status;
        EXPECT_NE(status.find(c.said), std::string::npos) << status;
        expectWorkingSetKept();
    }
}

TEST_F(ModelUpdate, ADownloadThatFailsHalfWayLeavesTheWorkingSetWhole) {
    // The first two files come in; the third is not served.
    writeFile(m_dir / "served" / "models.json",
              R"({"version": "v2", "files": [{"name": "det.onnx", "url": "det.onnx", "sha256": ")" +
                  Update::sha256Hex("new detector") + R"("}, {"name": "rec.onnx", "url": "rec.onnx", "sha256": ")" +
                  Update::sha256Hex("new recogniser") + R"("}, {"name": "japan_dict.txt", "url": "gone.txt", "sha256": ")" +
                  Update::sha256Hex("new list") + R"("}]})");
    // Two files with matching checksums are not enough: the set is replaced as a whole or not at
    // all.
    ASSERT_TRUE(VeltoSettings::startModelUpdate(m_server.url("/files/models.json"), m_folder));
    ASSERT_TRUE(finish());
    const std::string status = VeltoSettings::modelUpdateStatus();
    EXPECT_NE(status.find("Model update failed"), std::string::npos) << status;
    expectWorkingSetKept();
    EXPECT_FALSE(fs::exists(m_folder + ".download"));
}

TEST_F(ModelUpdate, OnlyOneUpdateRunsAtATime) {
    manifest("det.onnx", Update::sha256Hex("new detector"));
    ASSERT_TRUE(VeltoSettings::startModelUpdate(m_server.url("/slow.json"), m_folder));
    // Certain to be still running, as the server is holding back the manifest.
    EXPECT_TRUE(VeltoSettings::modelUpdateRunning());
    EXPECT_FALSE(VeltoSettings::startModelUpdate(m_server.url("/slow.json"), m_folder));
    // Has to come before finish(): otherwise the wait would run out its 30 seconds and the join
    // would meet an update still held by the server.
    m_release.set_value();
    ASSERT_TRUE(finish());
    // The served files are relative to the manifest's address: the slow manifest lies at the root.
    EXPECT_FALSE(VeltoSettings::modelUpdateStatus().empty());
}

} // namespace
