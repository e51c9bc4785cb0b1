// Fuzz passes over what peers and download servers send: JSON replies and the three manifests.
// Every input must be answered (a value, a refusal with its reason) without a crash, a hang or
// an exception the caller does not expect; the sanitized suite also sees every bad access.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/fuzz_inputs.h"
#include "velto_core/maintenance/app_update.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/maintenance/maintenance_helpers.h"
#include "velto_core/maintenance/models_update.h"
#include "velto_core/maintenance/peer_json.h"
#include "velto_core/settings/dictionary_settings.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 3000;

TEST(Fuzz, PeerJsonRepliesAreReadOrRefused) {
    TestSupport::FuzzInputs inputs(4711, {R"({"result": ["Default", "Verbs::N5"], "error": null})",
                                          R"({"result": null, "error": "collection is not available"})",
                                          R"({"result": [{"cardId": 1, "fields": {"Front": {"value": "猫", "order": 0}}}], "error": null})",
                                          R"({"translatedText": "Good morning", "error": "rate limited"})"});
    for (int i = 0; i < kRounds; ++i) {
        const std::string text = inputs.next();
        std::string why;
        const nlohmann::json value = PeerJson::parse(text, &why);
        if (value.is_discarded()) {
            EXPECT_FALSE(why.empty()) << i;
            continue;
        }
        EXPECT_LE(PeerJson::nestingDepth(text), PeerJson::kMaxDepth) << i;
        // What a message shows of it is short and holds no control character.
        const std::string shown = PeerJson::summary(value);
        EXPECT_LE(shown.size(), 203u) << i;
        for (unsigned char c : shown) EXPECT_TRUE(c >= 0x20 && c != 0x7f) << i;
        if (value.is_object() && value.contains("error")) {
            EXPECT_LE(PeerJson::summary(value["error"]).size(), 203u);
        }
    }
}

TEST(Fuzz, AppUpdateManifestsAreReadOrRefused) {
    TestSupport::FuzzInputs inputs(
        815, {R"({"version": "0.70.48", "installer_url": "https://example.invalid/velto-0.70.48.run", "sha256": ")" +
                  std::string(64, 'a') + R"(", "release_notes": "Faster capture.", "published": "2026-12-01", "size": 1234})"});
    for (int i = 0; i < kRounds; ++i) {
        const Update::UpdateInfo info = Update::parseManifest(inputs.next(), "https://example.invalid/update.json", "0.70.47");
        // Either an update to offer, none, or a reason; a version offered may name a file.
        if (info.available) {
            EXPECT_TRUE(info.error.empty()) << i;
            EXPECT_TRUE(Update::isSafeFileVersion(info.version)) << info.version;
        }
    }
}

// Models and corpus manifests come over a file address here: the whole reading path runs, and
// nothing is downloaded or installed from a damaged one.
TEST(Fuzz, ModelAndCorpusManifestsAreReadOrRefused) {
    const fs::path dir = TestMaintenance::tempDir("fuzz-manifests");
    const std::string sha(64, 'b');
    TestSupport::FuzzInputs models(99, {R"({"version": "v2", "files": [{"name": "det.onnx", "url": "det.onnx", "sha256": ")" +
                                            sha + R"("}, {"name": "rec.onnx", "url": "rec.onnx", "sha256": ")" + sha +
                                            R"("}, {"name": "japan_dict.txt", "url": "japan_dict.txt", "sha256": ")" + sha + R"("}]})"});
    TestSupport::FuzzInputs corpus(7, {R"({"name": "velto_corpus", "url": "corpus.db3.gz", "sha256": ")" + sha +
                                       R"(", "size": 1000, "installed_size": 4000, "database_sha256": ")" + sha + R"("})"});
    const std::string folder = (dir / "models" / "ppocr").string();
    const std::string manifest = (dir / "manifest.json").string();
    const std::string url = Settings::fileUrl(manifest);
    for (int i = 0; i < kRounds / 6; ++i) {
        std::ofstream(manifest, std::ios::trunc | std::ios::binary) << models.next();
        std::string message;
        // No file it names exists: whatever it says, nothing is installed.
        EXPECT_LE(Update::updateModels(url, folder, message), 0) << message;
        EXPECT_FALSE(fs::exists(folder)) << i;
        std::ofstream(manifest, std::ios::trunc | std::ios::binary) << corpus.next();
        const DictManagement::CorpusSizes sizes = DictManagement::readCorpusSizes(url);
        if (sizes.ok) {
            EXPECT_GT(sizes.downloadBytes, 0u) << i;
        }
    }
}

} // namespace
