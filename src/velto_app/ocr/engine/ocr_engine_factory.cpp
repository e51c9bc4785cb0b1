/*
 * Builds the PaddleOCR engine from the settings. The engine name is checked first, then
 * paddleConfigFrom gathers paths, thread count and thresholds into one PaddleOCRConfig, which the
 * engine's constructor receives. One verdict on the updated model set is taken per configuration
 * and applied to detector, recogniser and dictionary alike. Callers must expect a null engine. A
 * returned one has loaded no models yet: init or the first recognize does that.
 */
#include "velto_app/ocr/engine/ocr_engine_factory.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/engine/paddleocr_engine.h"
#include "velto_core/maintenance/char_model.h"
#include "velto_core/maintenance/models_update.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"

namespace Velto::OCR {

int defaultCpuThreads(unsigned hardwareThreads) {
    const int threads = static_cast<int>(hardwareThreads == 0 ? 1u : hardwareThreads);
    // The division can reach 0: one hardware thread gives 1 / 2 = 0, which max lifts to 1, while
    // 16 give 8.
    return std::max(1, threads / 2);
}

namespace {

namespace fs = std::filesystem;

bool updatedSetWhole() {
    const fs::path folder = fs::path(Settings::getModelsDir()) / "ppocr";
    std::error_code ec;
    // Only presence is checked, not content. With the error code passed, an unreadable folder
    // counts as a missing file instead of throwing.
    for (const std::string& name : Update::modelSetFiles())
        if (!fs::is_regular_file(folder / name, ec)) return false;
    return true;
}

std::string setFile(const std::string& configured, bool updated) {
    // An absolute path takes this branch under either choice, so it comes out the same for both
    // and never makes usesUpdatedModels true by itself.
    if (updated || fs::path(configured).is_absolute()) return Settings::resolveShippedFile(configured);
    return (fs::path(Settings::getResourcesDir()) / configured).string();
}

} // namespace

PaddleOCRConfig paddleConfigFrom(const Settings::SettingsManager& s, ModelChoice choice) {
    // Asking for the shipped set skips the disk check.
    const bool updated = choice == ModelChoice::UpdatedWhenWhole && updatedSetWhole();
    PaddleOCRConfig c;
    c.detModelPath = setFile(s.getString("ocr.paddleocr.det_model", "models/ppocr/det.onnx"), updated);
    c.recModelPath = setFile(s.getString("ocr.paddleocr.rec_model", "models/ppocr/rec.onnx"), updated);
    c.recDictPath = setFile(s.getString("ocr.paddleocr.rec_dict", "models/ppocr/japan_dict.txt"), updated);
    c.useGpu = s.getBool("ocr.paddleocr.use_gpu", false);
    // Threads far beyond the machine's only cost memory (100000 never finished loading).
    const int most = std::max(kMaxCpuThreads, static_cast<int>(std::thread::hardware_concurrency()));
    // The upper bound follows larger machines: 8 hardware threads allow up to 64, 96 allow 96. An
    // unknown count of 0 leaves 64.
    c.cpuThreads = s.getIntInRange("ocr.paddleocr.cpu_threads", defaultCpuThreads(std::thread::hardware_concurrency()),
                                   1, most);
    c.precision = s.getString("ocr.paddleocr.precision", "fp32");
    c.detThreshold = s.getFloat("ocr.det_threshold", 0.3f);
    c.recThreshold = s.getFloat("ocr.rec_threshold", 0.3f);
    c.maxSide = s.getIntInRange("ocr.paddleocr.max_side", 960, kMinMaxSide, kMaxMaxSide);
    c.languageModelPath = DictManagement::characterModelPath();
    // The symbol files are resolved the same way whatever the choice, and the engine still loads
    // when they are absent.
    c.symbolModelPath = Settings::resolveShippedFile(s.getString("ocr.paddleocr.symbol_model", "models/ppocr/zh_rec.onnx"));
    c.symbolListPath = Settings::resolveShippedFile(s.getString("ocr.paddleocr.symbol_list", "models/ppocr/zh_dict.txt"));
    return c;
}

bool usesUpdatedModels(const Settings::SettingsManager& settings) {
    if (settings.getString("ocr.engine", "paddleocr") != "paddleocr") return false;
    // Only paths are compared, so no model is opened. Without a whole updated set both
    // configurations agree and the answer is false.
    const PaddleOCRConfig chosen = paddleConfigFrom(settings);
    const PaddleOCRConfig shipped = paddleConfigFrom(settings, ModelChoice::Shipped);
    return chosen.detModelPath != shipped.detModelPath || chosen.recModelPath != shipped.recModelPath ||
           chosen.recDictPath != shipped.recDictPath;
}

std::unique_ptr<IOCREngine> createShippedEngine(const Settings::SettingsManager& settings) {
    if (settings.getString("ocr.engine", "paddleocr") != "paddleocr") return nullptr;
    return std::make_unique<PaddleOCREngine>(paddleConfigFrom(settings, ModelChoice::Shipped));
}

std::unique_ptr<IOCREngine> createEngine(const Settings::SettingsManager& settings) {
    return createEngine(settings.getString("ocr.engine", "paddleocr"), settings);
}

// The name given here decides; "ocr.engine" in the settings is not read again.
std::unique_ptr<IOCREngine> createEngine(const std::string& engineName, const Settings::SettingsManager& settings) {
    if (engineName == "none") {
        BT_INFO("OCR engine disabled by settings\n");
        return nullptr;
    }
    if (engineName == "http") {
        BT_ERROR("ocr.engine is 'http', and the HTTP engine was removed - it never returned any text. Set ocr.engine "
                 "to 'paddleocr'\n");
        return nullptr;
    }
    if (engineName == "paddleocr") {
        auto engine = std::make_unique<PaddleOCREngine>(paddleConfigFrom(settings));
        BT_INFO("Created PaddleOCR engine (ONNX Runtime)\n");
        return engine;
    }
    BT_ERROR("Unknown OCR engine: '{}' — disabling OCR\n", engineName);
    return nullptr;
}

} // namespace Velto::OCR
