// Model updates against a manifest server of ours on 127.0.0.1: what a manifest may name, the
// types of its values, and that the model folder only ever holds one whole set.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/loopback_server.h"
#include "velto_core/maintenance/maintenance_helpers.h"
#include "velto_core/maintenance/models_update.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class ModelSetUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = TestMaintenance::tempDir("model_set");
        // The update lock lives beside the configured dictionaries: this test's own.
        TestMaintenance::useFolder(m_dir / "home");
        fs::create_directories(m_dir / "www");
        for (const auto& [name, text] : m_served) std::ofstream(m_dir / "www" / name) << text;
        std::ofstream(m_dir / "secret.txt") << "local secret";
        m_server.serveFolder((m_dir / "www").string());
        m_server.start();
        m_folder = (m_dir / "models" / "ppocr").string();
        // The working set every failed update must leave as it is.
        fs::create_directories(m_folder);
        for (const char* name : {"det.onnx", "rec.onnx", "japan_dict.txt"}) std::ofstream(fs::path(m_folder) / name) << "working";
        std::ofstream(fs::path(m_folder) / "models_version.txt") << "v1\n";
    }

    json entry(const std::string& name, const std::string& url, const std::string& sha) {
        return {{"name", name}, {"url", url}, {"sha256", sha}};
    }
    // The whole set as the server holds it.
    json goodFiles() {
        json files = json::array();
        for (const auto& [name, text] : m_served) files.push_back(entry(name, name, TestMaintenance::sha256Of(text)));
        return files;
    }
    int update(const json& manifest, std::string& message) {
        std::ofstream(m_dir / "www" / "models.json", std::ios::trunc) << manifest.dump();
        return Update::updateModels(m_server.url("/files/models.json"), m_folder, message);
    }
    void expectWorkingSetKept() {
        EXPECT_EQ(Update::installedModelVersion(m_folder), "v1");
        for (const char* name : {"det.onnx", "rec.onnx", "japan_dict.txt"})
            EXPECT_EQ(TestMaintenance::readFile((fs::path(m_folder) / name).string()), "working") << name;
        EXPECT_FALSE(fs::exists(m_folder + ".download"));
    }

    const std::vector<std::pair<std::string, std::string>> m_served = {
        {"det.onnx", "new detector"}, {"rec.onnx", "new recogniser"}, {"japan_dict.txt", "猫\n"}};
    fs::path m_dir;
    std::string m_folder;
    TestSupport::LoopbackServer m_server;
};

TEST_F(ModelSetUpdate, AWebManifestNeverNamesAFileOnThisComputer) {
    const std::string secret = "file://" + (m_dir / "secret.txt").string();
    const std::string sha = TestMaintenance::sha256Of("local secret");
    for (const std::string& address : {secret, "FILE://" + (m_dir / "secret.txt").string(), std::string("ftp://127.0.0.1/x"),
                                       std::string("file:///etc/passwd")}) {
        SCOPED_TRACE(address);
        json files = goodFiles();
        files[2] = entry("japan_dict.txt", address, sha);
        std::string message;
        EXPECT_LT(update({{"version", "v2"}, {"files", files}}, message), 0);
        EXPECT_NE(message.find("not allowed"), std::string::npos) << message;
        expectWorkingSetKept();
    }
    // A manifest that is itself a local file may name local files.
    json files = goodFiles();
    files[2] = entry("japan_dict.txt", secret, sha);
    std::ofstream(m_dir / "www" / "local.json") << json{{"version", "v3"}, {"files", files}}.dump();
    std::string message;
    EXPECT_EQ(Update::updateModels("file://" + (m_dir / "www" / "local.json").string(), m_folder, message), 1) << message;
    EXPECT_EQ(TestMaintenance::readFile(m_folder + "/japan_dict.txt"), "local secret");
}

TEST_F(ModelSetUpdate, ValuesOfTheWrongTypeAreRefusedByName) {
    auto withFile = [&](int index, const char* key, json value) {
        json files = goodFiles();
        files[index][key] = std::move(value);
        return json{{"version", "v2"}, {"files", files}};
    };
    const struct {
        const char* what;
        json manifest;
        const char* said;
    } cases[] = {
        {"a list for a manifest", json::array({1, 2}), "not an object"},
        {"a number for the version", {{"version", 2}, {"files", goodFiles()}}, "\"version\" is number"},
        {"no version", {{"files", goodFiles()}}, "no \"version\""},
        {"an object for the files", {{"version", "v2"}, {"files", {{"det.onnx", "x"}}}}, "\"files\""},
        {"text for a file entry", {{"version", "v2"}, {"files", {"det.onnx"}}}, "file entry 1 is string"},
        {"a number for a name", withFile(1, "name", 7), "file entry 2's \"name\" is number"},
        {"null for an address", withFile(0, "url", nullptr), "file entry 1's \"url\" is null"},
        {"a list for a checksum", withFile(2, "sha256", json::array()), "SHA-256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string message;
        EXPECT_LT(update(c.manifest, message), 0);
        EXPECT_NE(message.find(c.said), std::string::npos) << message;
        expectWorkingSetKept();
    }
}

// A manifest is small: one listing far more files than a set has, or larger than any manifest,
// is refused before anything is fetched, with the bound it broke.
TEST_F(ModelSetUpdate, ManifestsPastTheirBoundsAreRefused) {
    json many = goodFiles();
    for (int i = 0; i < 2000; ++i) many.push_back(entry("extra" + std::to_string(i) + ".onnx", "x", std::string(64, '0')));
    json padded = {{"version", "v2"}, {"files", goodFiles()}, {"notes", std::string(2 << 20, 'n')}};
    const struct {
        const char* what;
        json manifest;
        const char* said;
    } cases[] = {
        {"two thousand files", {{"version", "v2"}, {"files", many}}, "the manifest lists 2003 files; a model set has at most 64"},
        {"two megabytes", padded, "it is larger than 1 MB, far more than a manifest holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string message;
        EXPECT_LT(update(c.manifest, message), 0);
        EXPECT_NE(message.find(c.said), std::string::npos) << message;
        expectWorkingSetKept();
    }
}

// A manifest, or a file it names, that is a FIFO on this computer is refused at once, never
// waited on.
TEST_F(ModelSetUpdate, AFifoForAManifestOrAFileIsRefusedWithoutWaiting) {
    const fs::path fifo = m_dir / "www" / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string message;
    EXPECT_LT(Update::updateModels("file://" + fifo.string(), m_folder, message), 0);
    EXPECT_NE(message.find("it is a FIFO, not a regular file"), std::string::npos) << message;
    json files = goodFiles();
    files[2] = entry("japan_dict.txt", "file://" + fifo.string(), TestMaintenance::sha256Of("x"));
    std::ofstream(m_dir / "www" / "local.json") << json{{"version", "v3"}, {"files", files}}.dump();
    EXPECT_LT(Update::updateModels("file://" + (m_dir / "www" / "local.json").string(), m_folder, message), 0);
    EXPECT_NE(message.find("it is a FIFO, not a regular file"), std::string::npos) << message;
    expectWorkingSetKept();
}

TEST_F(ModelSetUpdate, OnlyAWholeSetIsInstalled) {
    // A manifest that lists the detector alone is refused: it would leave a mix of two sets.
    json files = json::array({goodFiles()[0]});
    std::string message;
    EXPECT_LT(update({{"version", "v2"}, {"files", files}}, message), 0);
    EXPECT_NE(message.find("lacks rec.onnx"), std::string::npos) << message;
    expectWorkingSetKept();

    // The last file fails after the first two came in: nothing of the new set is used.
    files = goodFiles();
    files[2]["url"] = "gone.txt";
    EXPECT_LT(update({{"version", "v2"}, {"files", files}}, message), 0);
    expectWorkingSetKept();

    // A whole set replaces the folder as a whole: a file only the old set had goes with it.
    std::ofstream(fs::path(m_folder) / "old_extra.onnx") << "old";
    EXPECT_EQ(update({{"version", "v2"}, {"files", goodFiles()}}, message), 1) << message;
    EXPECT_EQ(Update::installedModelVersion(m_folder), "v2");
    for (const auto& [name, text] : m_served)
        EXPECT_EQ(TestMaintenance::readFile((fs::path(m_folder) / name).string()), text);
    EXPECT_FALSE(fs::exists(fs::path(m_folder) / "old_extra.onnx"));
    EXPECT_FALSE(fs::exists(m_folder + ".download"));
    EXPECT_FALSE(fs::exists(m_folder + ".previous"));
}

// The folder also holds the symbol recogniser, which no published set names: an update keeps
// it as it is (a set that names it replaces it like any other of its files).
TEST_F(ModelSetUpdate, TheSymbolRecogniserBesideTheSetStays) {
    for (const std::string& name : Update::companionFiles()) std::ofstream(fs::path(m_folder) / name) << "shipped " + name;
    std::string message;
    ASSERT_EQ(update({{"version", "v2"}, {"files", goodFiles()}}, message), 1) << message;
    for (const std::string& name : Update::companionFiles())
        EXPECT_EQ(TestMaintenance::readFile((fs::path(m_folder) / name).string()), "shipped " + name) << name;
    EXPECT_EQ(Update::companionFiles(), (std::vector<std::string>{"zh_rec.onnx", "zh_dict.txt"}));

    std::ofstream(m_dir / "www" / "zh_dict.txt") << "new symbols";
    json files = goodFiles();
    files.push_back(entry("zh_dict.txt", "zh_dict.txt", TestMaintenance::sha256Of("new symbols")));
    ASSERT_EQ(update({{"version", "v3"}, {"files", files}}, message), 1) << message;
    EXPECT_EQ(TestMaintenance::readFile((fs::path(m_folder) / "zh_dict.txt").string()), "new symbols");
    EXPECT_EQ(TestMaintenance::readFile((fs::path(m_folder) / "zh_rec.onnx").string()), "shipped zh_rec.onnx");
}

} // namespace
