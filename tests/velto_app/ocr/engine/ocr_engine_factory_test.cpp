/*
 * Checks how the settings become an OCR engine: which names build one, how its configuration is
 * filled and bounded, and when an updated model set replaces the shipped one. Both fixtures share
 * the process-wide SettingsManager and the configured paths, so each SetUp sets the paths and then
 * loads a config.yml from the test's own scratch directory. The tests put values into the settings
 * and look at what paddleConfigFrom and createEngine make of them, later steps building on earlier
 * values. Only the last test starts an OCRManager on copies of real model files.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine_fixture_helpers.h"
#include "velto_app/ocr/engine/ocr_engine_factory.h"
#include "velto_app/ocr/ocr_manager.h"
#include "velto_app/ocr/engine/paddleocr_engine.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_core/velto_core.h"

namespace {

using namespace Velto::OCR;

class EngineFactory : public ::testing::Test {
protected:
    VeltoTest::ScratchDir dir{"ocr_factory"};
    // A reference to the shared instance, not a copy: what one test sets would reach the next, so
    // the default checks rely on the load in SetUp to start afresh.
    Settings::SettingsManager& settings = Settings::SettingsManager::get();
    void SetUp() override {
        Settings::configurePaths(VeltoCoreConfig{});
        settings.load((dir.path() / "config.yml").string());
    }
};

TEST_F(EngineFactory, OnlyTheExactNameBuildsTheEngine) {
    struct Case {
        const char* name;
        bool built;
    };
    // The match is exact: a change of case or one trailing space is enough to get null.
    for (const Case c : {Case{"paddleocr", true}, Case{"none", false}, Case{"http", false}, Case{"PaddleOCR", false},
                         Case{"paddleocr ", false}, Case{"", false}, Case{"tesseract", false}}) {
        const auto engine = createEngine(c.name, settings);
        EXPECT_EQ(engine != nullptr, c.built) << "'" << c.name << "'";
        if (engine) {
            EXPECT_EQ(engine->name(), "PaddleOCR (ONNX Runtime)");
            EXPECT_FALSE(engine->isReady()); // built, not loaded
        }
    }
    // This overload takes the name from the settings instead of an argument.
    EXPECT_NE(createEngine(settings), nullptr); // "ocr.engine" unset means "paddleocr"
    settings.setString("ocr.engine", "none");
    EXPECT_EQ(createEngine(settings), nullptr);
}

TEST_F(EngineFactory, ConfigurationComesFromTheSettings) {
    const PaddleOCRConfig defaults = paddleConfigFrom(settings);
    EXPECT_EQ(defaults.detModelPath, Settings::resolveShippedFile("models/ppocr/det.onnx"));
    EXPECT_EQ(defaults.recModelPath, Settings::resolveShippedFile("models/ppocr/rec.onnx"));
    EXPECT_EQ(defaults.recDictPath, Settings::resolveShippedFile("models/ppocr/japan_dict.txt"));
    EXPECT_EQ(defaults.cpuThreads, defaultCpuThreads(std::thread::hardware_concurrency()));
    EXPECT_FLOAT_EQ(defaults.detThreshold, 0.3f);
    EXPECT_FLOAT_EQ(defaults.recThreshold, 0.3f);
    EXPECT_EQ(defaults.maxSide, 960);
    EXPECT_EQ(defaults.recInputHeight, 48);
    EXPECT_EQ(defaults.recMaxWidth, 1280);
    EXPECT_EQ(defaults.precision, "fp32");
    EXPECT_FALSE(defaults.useGpu);

    settings.setString("ocr.paddleocr.det_model", "/opt/models/det.onnx");
    settings.setInt("ocr.paddleocr.cpu_threads", 3);
    settings.setFloat("ocr.det_threshold", 0.45f);
    settings.setFloat("ocr.rec_threshold", 0.6f);
    settings.setInt("ocr.paddleocr.max_side", 1280);
    settings.setBool("ocr.paddleocr.use_gpu", true);
    const PaddleOCRConfig changed = paddleConfigFrom(settings);
    EXPECT_EQ(changed.detModelPath, "/opt/models/det.onnx");
    EXPECT_EQ(changed.cpuThreads, 3);
    EXPECT_FLOAT_EQ(changed.detThreshold, 0.45f);
    EXPECT_FLOAT_EQ(changed.recThreshold, 0.6f);
    EXPECT_EQ(changed.maxSide, 1280);
    EXPECT_TRUE(changed.useGpu);

    // Values outside their ranges are brought to the nearest end (and logged).
    const int most = std::max(kMaxCpuThreads, static_cast<int>(std::thread::hardware_concurrency()));
    // A machine with more hardware threads than kMaxCpuThreads raises the upper bound to its own
    // count; hardware_concurrency may return 0, and then the constant stands. Both 0 and -5 end at
    // 1 thread and kMinMaxSide.
    const struct {
        int threads, side, threadsUsed, sideUsed;
    } ranges[] = {{100000, 100000, most, kMaxMaxSide}, {0, 0, 1, kMinMaxSide}, {-5, -5, 1, kMinMaxSide}};
    for (const auto& r : ranges) {
        settings.setInt("ocr.paddleocr.cpu_threads", r.threads);
        settings.setInt("ocr.paddleocr.max_side", r.side);
        const PaddleOCRConfig clamped = paddleConfigFrom(settings);
        EXPECT_EQ(clamped.cpuThreads, r.threadsUsed) << r.threads;
        EXPECT_EQ(clamped.maxSide, r.sideUsed) << r.side;
    }
    // The last pass left -5 in both settings; the engine built next is expected to have a side of
    // 1280.
    settings.setInt("ocr.paddleocr.cpu_threads", 3);
    settings.setInt("ocr.paddleocr.max_side", 1280);

    const auto engine = createEngine("paddleocr", settings);
    auto* paddle = dynamic_cast<PaddleOCREngine*>(engine.get());
    ASSERT_NE(paddle, nullptr);
    EXPECT_EQ(paddle->maxSide(), 1280);
    EXPECT_FLOAT_EQ(paddle->detThreshold(), 0.45f);
    EXPECT_FALSE(paddle->init()); // the detection model named above does not exist
}

// Half is rounded down and then raised to at least 1: 3 gives 1, 12 gives 6, and 1 would give 0
// but gives 1. The 0 case matters because hardware_concurrency returns 0 when the count is
// unknown.
TEST(DefaultCpuThreads, HalfTheHardwareAtLeastOne) {
    struct Case {
        unsigned hardware;
        int threads;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{8, 4}, Case{12, 6}}) {
        EXPECT_EQ(defaultCpuThreads(c.hardware), c.threads) << c.hardware;
    }
}

} // namespace

namespace {

// Points modelsDir into the scratch directory, so that a test can build an updated set file by
// file. SetUp replaces the base version and does not call it, since that one would configure the
// default paths.
class UpdatedModelSet : public EngineFactory {
protected:
    std::filesystem::path updated() const { return dir.path() / "models" / "ppocr"; }
    void SetUp() override {
        VeltoCoreConfig config;
        config.modelsDir = (dir.path() / "models").string();
        Settings::configurePaths(config);
        settings.load((dir.path() / "config.yml").string());
        // An ofstream creates no directories, so the folder has to exist before write is used.
        std::filesystem::create_directories(updated());
    }
    // The paths outlive the fixture; left as they are, later tests would look for models in this
    // scratch directory.
    void TearDown() override { Settings::configurePaths(VeltoCoreConfig{}); }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is on disk on return.
    void write(const char* name, const std::string& text) const {
        std::ofstream(updated() / name, std::ios::binary) << text;
    }
};

TEST_F(UpdatedModelSet, OnlyAWholeSetIsReadAndNeverOneFileOfIt) {
    const PaddleOCRConfig shipped = paddleConfigFrom(settings, ModelChoice::Shipped);
    EXPECT_EQ(shipped.detModelPath, (std::filesystem::path(Settings::getResourcesDir()) / "models/ppocr/det.onnx").string());
    // One file of three: the detector must still come from the shipped set, as a mixed set could
    // pair a recogniser with a list of other characters.
    write("det.onnx", "a detector of another set");
    PaddleOCRConfig chosen = paddleConfigFrom(settings);
    EXPECT_EQ(chosen.detModelPath, shipped.detModelPath);
    EXPECT_FALSE(usesUpdatedModels(settings));

    // These texts are no models, yet the set is chosen once all three files are there: the choice
    // does not depend on their being loadable.
    write("rec.onnx", "its recogniser");
    write("japan_dict.txt", "its list\n");
    chosen = paddleConfigFrom(settings);
    EXPECT_EQ(chosen.detModelPath, (updated() / "det.onnx").string());
    EXPECT_EQ(chosen.recModelPath, (updated() / "rec.onnx").string());
    EXPECT_EQ(chosen.recDictPath, (updated() / "japan_dict.txt").string());
    EXPECT_TRUE(usesUpdatedModels(settings));
    // The updated set is still whole, but with no engine selected it counts as unused.
    settings.setString("ocr.engine", "none");
    EXPECT_FALSE(usesUpdatedModels(settings));
    EXPECT_EQ(createShippedEngine(settings), nullptr);
}

TEST_F(UpdatedModelSet, ADamagedUpdatedSetFallsBackToTheShippedModels) {
    // Each pass spoils one file of a set that is otherwise complete, so the set is chosen and the
    // fault shows only on loading.
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"det.onnx", "not a model"}, {"rec.onnx", "not a model"}, {"japan_dict.txt", ""}};
    for (const auto& [broken, text] : damaged) {
        SCOPED_TRACE(broken);
        // Copying all three again repairs the file the pass before spoiled; without
        // overwrite_existing the second pass would throw on the files already there.
        for (const char* name : {"det.onnx", "rec.onnx", "japan_dict.txt"})
            std::filesystem::copy_file(VeltoTest::modelsDir() / name, updated() / name,
                                       std::filesystem::copy_options::overwrite_existing);
        write(broken, text);
        OCRManager manager;
        manager.start(settings);
        // Readiness is polled every 20 ms with a 60 s limit, so a fallback that does not come
        // fails the test instead of hanging it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!manager.isReady() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(manager.isReady());
        // Readiness alone would not show which models were loaded; the notice tells that the
        // fallback took place.
        EXPECT_TRUE(manager.takeFallbackNotice());
        manager.stop();
    }
}

} // namespace
