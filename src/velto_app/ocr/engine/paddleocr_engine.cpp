#include "velto_app/ocr/engine/paddleocr_engine.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/engine/beam_decoder.h"
#include "velto_app/ocr/engine/character_model_state.h"
#include "velto_app/ocr/engine/line_workers.h"
#include "velto_app/ocr/engine/paddleocr_engine_ort.h"
#include "velto_app/ocr/rules/symbols/symbol_reader.h"

namespace Velto::OCR {

namespace fs = std::filesystem;

struct PaddleOCREngine::Runtime {
    Ort::Env env{nullptr};
    Ort::Session detection{nullptr};
    Ort::Session recognition{nullptr};
};

namespace {

Ort::SessionOptions sessionOptions(int threads, const PipelineChoices& choices, bool spinning) {
    Ort::SessionOptions options;
    // A memory pattern is one block planned for each input shape seen, and every capture has
    // a shape of its own: the pool kept growing by a new block for a new size (about 50 MB over
    // ten captures). Without patterns each tensor takes its own place in the pool, which settles
    // at the largest capture's size, and nothing measured got slower.
    options.DisableMemPattern();
    options.SetIntraOpNumThreads(std::max(1, threads));
    options.SetGraphOptimizationLevel(choices.fullGraphOptimisation ? GraphOptimizationLevel::ORT_ENABLE_ALL
                                                                    : GraphOptimizationLevel::ORT_ENABLE_EXTENDED);
    // Threads that spin between operators take the CPU from the line workers and from the rest
    // of the desktop; only detection, one large run with nothing else at work beside it, gains
    // from them (about a fifth of its time at 4 threads, as each operator no longer waits for
    // sleeping threads to wake).
    if (!spinning) {
        options.AddConfigEntry("session.intra_op.allow_spinning", "0");
        options.AddConfigEntry("session.inter_op.allow_spinning", "0");
    } else {
        // Said outright: a runtime built for client programs does not spin unless asked.
        options.AddConfigEntry("session.intra_op.allow_spinning", "1");
        // Otherwise the threads go on spinning once the run is over, in the line workers' time.
        options.AddConfigEntry("session.force_spinning_stop", "1");
    }
    // Both sessions take their working memory from the one pool of the runtime environment:
    // detection and the lines never run at once, so the lines reuse what detection left free
    // instead of a second pool growing beside it. Without that pool each keeps its own.
    options.AddConfigEntry("session.use_env_allocators", "1");
    return options;
}

// The pool's first region: address space only, its pages are touched as the runs use them.
// Grown by doubling from a small first region, the pool kept six regions (about 68 MB resident
// after a page of 8 lines) while at most 42 MB were in use at once: each region was touched in
// turn and none is ever given back. In one region the pool hands out the lowest free places
// first, so what stays resident is close to the most ever in use. A capture needing more
// still grows it.
// The pool keeps a table of eight bytes for every 256 bytes of a region, written whole when the
// region is made (8 MB here). A first region of 64 MB saved 6 MB, but a page of 40 lines needs
// up to 200 MB at once: grown and given back for every such page, the pool made each one read
// 10-25 % slower.
constexpr int kWorkingMemoryReserve = 256 << 20;
// Pages of text use under 30 MB of the pool at once, a page of 40 lines up to 200 MB, a whole
// screen of text more. What a capture beyond this touched is given back once the reading stops.
constexpr std::int64_t kLargeCaptureWorkingMemory = std::int64_t{96} << 20;

// The environment is one per process whatever the number of engines: the pool is registered
// with it once, and an engine made while another lives (a reload) finds it there already.
void shareWorkingMemory(Ort::Env& env) {
    try {
        const Ort::MemoryInfo cpu = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        const Ort::ArenaCfg pool(0, -1, kWorkingMemoryReserve, -1);
        env.CreateAndRegisterAllocator(cpu, pool);
    } catch (const Ort::Exception& e) {
        BT_DEBUG("PaddleOCR: the shared memory pool is not registered anew: {}\n", e.what());
    }
}

std::vector<std::int64_t> inputShape(const Ort::Session& session) {
    return session.GetInputTypeInfo(0).GetTensorTypeAndShapeInfo().GetShape();
}

std::vector<std::int64_t> outputShape(const Ort::Session& session) {
    return session.GetOutputTypeInfo(0).GetTensorTypeAndShapeInfo().GetShape();
}

} // namespace

PaddleOCREngine::PaddleOCREngine(const PaddleOCRConfig& config) : m_config(config) {
    applyLiveValues();
    if (OrtBinding::api() == nullptr) return; // stays unavailable; loading reports it
    m_runtime = std::make_unique<Runtime>();
    m_runtime->env = Ort::Env(ORT_LOGGING_LEVEL_WARNING, "ppocr");
    shareWorkingMemory(m_runtime->env);
}

PaddleOCREngine::~PaddleOCREngine() {
    m_characters.clear();
    m_symbols.reset();
    if (m_runtime) {
        m_runtime->recognition = Ort::Session{nullptr};
        m_runtime->detection = Ort::Session{nullptr};
        m_runtime->env = Ort::Env{nullptr};
    }
}

void PaddleOCREngine::applyLiveValues() {
    m_detThreshold.store(m_config.detThreshold);
    m_recThreshold.store(m_config.recThreshold);
    m_maxSide.store(m_config.maxSide);
}

int PaddleOCREngine::lineWorkers() const {
    const int workers = m_config.pipeline.lineWorkers > 0 ? m_config.pipeline.lineWorkers : m_config.cpuThreads;
    return std::clamp(workers, 1, kMaxLineWorkers);
}

std::string PaddleOCREngine::name() const { return "PaddleOCR (ONNX Runtime)"; }

WorkingMemory PaddleOCREngine::workingMemory() const {
    WorkingMemory memory;
    if (!m_ready.load()) return memory;
    try {
        const Ort::MemoryInfo cpu = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        const Ort::Allocator pool(m_runtime->detection, cpu);
        const Ort::KeyValuePairs stats = pool.GetStats();
        const auto figure = [&](const char* key) -> std::int64_t {
            const char* value = stats.GetValue(key);
            return value != nullptr ? std::strtoll(value, nullptr, 10) : 0;
        };
        memory.reservedBytes = figure("TotalAllocated");
        memory.peakInUseBytes = figure("MaxInUse");
        memory.regions = figure("NumArenaExtensions");
    } catch (const Ort::Exception& e) {
        BT_DEBUG("PaddleOCR: the working memory's figures are unavailable: {}\n", e.what());
    }
    return memory;
}

bool PaddleOCREngine::isReady() const { return m_ready.load(); }

bool PaddleOCREngine::init() { return loadModels(); }

bool PaddleOCREngine::loadModels() {
    std::lock_guard lock(m_loadMutex);
    if (m_loadAttempted) return m_ready.load();
    m_loadAttempted = true;
    m_ready.store(loadModelsLocked());
    return m_ready.load();
}

void PaddleOCREngine::createSessions() {
    // Detection is one large run that uses every thread; lines are read by several workers at
    // once, each run on a single thread of its own.
    const int workers = lineWorkers();
    const PipelineChoices& choices = m_config.pipeline;
    Ort::SessionOptions detOptions =
        sessionOptions(m_config.cpuThreads, choices, choices.spinning || choices.detectionSpinning);
    Ort::SessionOptions recOptions = sessionOptions(workers > 1 ? 1 : m_config.cpuThreads, choices, choices.spinning);
    m_runtime->detection = Ort::Session(m_runtime->env, pathFromUtf8(m_config.detModelPath).c_str(), detOptions);
    m_runtime->recognition = Ort::Session(m_runtime->env, pathFromUtf8(m_config.recModelPath).c_str(), recOptions);
}

bool PaddleOCREngine::loadModelsLocked() {
    const auto start = std::chrono::steady_clock::now();
    const fs::path detPath = pathFromUtf8(m_config.detModelPath);
    const fs::path recPath = pathFromUtf8(m_config.recModelPath);
    const fs::path dictPath = pathFromUtf8(m_config.recDictPath);
    std::error_code ec;
    if (!fs::exists(detPath, ec)) {
        BT_ERROR("Detection model not found: {}\n", m_config.detModelPath);
        return false;
    }
    if (!fs::exists(recPath, ec)) {
        BT_ERROR("Recognition model not found: {}\n", m_config.recModelPath);
        return false;
    }
    if (!fs::exists(dictPath, ec)) {
        BT_ERROR("Character dictionary not found: {}\n", m_config.recDictPath);
        return false;
    }
    if (!m_runtime) {
        BT_ERROR("PaddleOCR: ONNX Runtime is unavailable\n");
        return false;
    }
    try {
        createSessions();

        m_characters = loadDictionary(m_config.recDictPath);
        if (m_characters.empty()) {
            BT_ERROR("Failed to load character dictionary\n");
            return false;
        }

        const Ort::Session& det = m_runtime->detection;
        const Ort::Session& rec = m_runtime->recognition;
        const std::size_t detIn = det.GetInputCount(), detOut = det.GetOutputCount();
        const std::size_t recIn = rec.GetInputCount(), recOut = rec.GetOutputCount();
        if (detIn != 1 || detOut != 1 || recIn != 1 || recOut != 1) {
            BT_ERROR("Unexpected model I/O layout (det {}in/{}out, rec {}in/{}out) — expected 1/1 each\n", detIn, detOut,
                     recIn, recOut);
            return false;
        }

        const std::vector<std::int64_t> in = inputShape(rec);
        if (in.size() == 4 && in[2] > 0 && in[2] != m_config.recInputHeight) {
            BT_WARN("Recognition model expects input height {} (configured {}); using the model's value\n", in[2],
                    m_config.recInputHeight);
            m_config.recInputHeight = static_cast<int>(in[2]);
        }

        const std::vector<std::int64_t> out = outputShape(rec);
        if (!out.empty() && out.back() > 0) {
            const std::int64_t classes = out.back();
            const auto entries = static_cast<std::int64_t>(m_characters.size());
            if (classes == entries + 2) {
                // The last class is the space the list leaves out.
                m_characters.emplace_back(" ");
            } else if (classes != entries + 1) {
                BT_ERROR("Recognition model outputs {} classes but the dictionary has {} entries (expected dict+1 or "
                         "dict+2). Wrong dictionary for this model — refusing to run with mis-mapped characters\n",
                         classes, entries);
                return false;
            }
        }

        loadLanguageModel();
        prepareSymbolReader();

        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        BT_INFO("PaddleOCR models loaded in {:.0f}ms (det: {}, rec: {}, dict: {} chars)\n", ms, m_config.detModelPath,
                m_config.recModelPath, m_characters.size());
        return true;
    } catch (const Ort::Exception& e) {
        BT_ERROR("ONNX Runtime error loading models: {}\n", e.what());
    } catch (const std::exception& e) {
        BT_ERROR("Error loading PaddleOCR models: {}\n", e.what());
    }
    return false;
}

void PaddleOCREngine::loadLanguageModel() {
    m_decoder.reset();
    if (m_config.languageModelPath.empty()) return;
    CharacterModelState::Loaded loaded = CharacterModelState::load(m_config.languageModelPath);
    const std::string line = CharacterModelState::describe(loaded.decoding, m_config.languageModelPath);
    if (loaded.decoding == CharacterModelState::Decoding::Damaged) BT_WARN("PaddleOCR: {}\n", line);
    else BT_INFO("PaddleOCR: {}\n", line);
    if (!loaded.model) return;
    BeamWeights weights;
    weights.markTwins = m_config.pipeline.markTwins;
    m_decoder = std::make_unique<BeamDecoder>(std::move(loaded.model), m_characters, weights);
}

void PaddleOCREngine::prepareSymbolReader() {
    m_symbols.reset();
    if (m_config.symbolModelPath.empty() || m_config.symbolListPath.empty()) return;
    std::error_code ec;
    if (!fs::exists(pathFromUtf8(m_config.symbolModelPath), ec) || !fs::exists(pathFromUtf8(m_config.symbolListPath), ec)) {
        BT_INFO("PaddleOCR: no second recogniser at {}; symbols outside the character list are not read\n",
                m_config.symbolModelPath);
        return;
    }
    // Loaded by the first unsure character, not here.
    m_symbols = std::make_unique<SymbolReader>(m_runtime->env, m_config.symbolModelPath, m_config.symbolListPath,
                                               m_characters, m_config.recInputHeight);
}

bool PaddleOCREngine::symbolReaderLoaded() const {
    std::lock_guard lock(m_loadMutex);
    return m_symbols != nullptr && m_symbols->loaded();
}

void PaddleOCREngine::prime() {
    if (!m_ready.load()) return;
    const std::shared_lock runs(m_runs);
    primeRuns();
}

void PaddleOCREngine::primeRuns() {
    // A page of text at a common screen size: the detector at the size such a capture is
    // detected at (the part holding text, scaled to the detector's text height: a page of 8
    // lines of 40 px comes to about 448 x 320), and as many lines at once as the line workers
    // read, each as wide as a line of a page. The content does not matter to the runtime; the
    // sizes and threads do. The pool stays as large as the largest run made, so a larger prime
    // would only hold memory that a typical capture never uses.
    constexpr int kPrimeDetWidth = 448, kPrimeDetHeight = 320, kPrimeLineWidth = 640;
    const auto start = std::chrono::steady_clock::now();
    try {
        OrtBinding::SessionRunner detector(m_runtime->detection, OrtBinding::detectionTiming());
        // Through the captures' own way, so that the buffers this thread keeps for the detector's
        // input are of that size already: the first capture otherwise faults their pages in.
        const cv::Mat page(kPrimeDetHeight, kPrimeDetWidth, CV_8UC3, cv::Scalar(255, 255, 255));
        (void)Velto::OCR::detectAtScale(detector, page, kPrimeDetWidth, detThreshold(), false,
                                        m_config.pipeline.directTensors);

        OrtBinding::SessionRunner recognizer(m_runtime->recognition, OrtBinding::recognitionTiming());
        const int height = m_config.recInputHeight;
        const int width = std::min(kPrimeLineWidth, m_config.recMaxWidth);
        std::vector<std::size_t> lines(static_cast<std::size_t>(lineWorkers()));
        for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = i;
        LineWorkers::runAll(lines, lineWorkers(), [&](std::size_t) {
            Velto::OCR::primeLine(recognizer, height, m_config.recMaxWidth, width, m_config.pipeline.directTensors);
        });
    } catch (const std::exception& e) {
        // Only the first capture is slower for it.
        BT_WARN("PaddleOCR: priming the models failed: {}\n", e.what());
        return;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    m_poolRegions.store(workingMemory().regions);
    BT_INFO("PaddleOCR: models primed for capture sizes in {:.0f}ms\n", ms);
}

void PaddleOCREngine::returnPoolGrowth() {
    // The runtime frees the regions the pool grew by (never its first) only at the end of a run
    // asked to: one line of nothing is read so. Only a capture far larger than usual (a whole
    // 8K screen) makes the pool grow, and its hundreds of megabytes would otherwise stay with the
    // program; a capture of common size never gets here.
    try {
        Ort::RunOptions options;
        options.AddConfigEntry("memory.enable_memory_arena_shrinkage", "cpu:0");
        const int height = m_config.recInputHeight, width = height;
        std::vector<float> line(static_cast<std::size_t>(3) * height * width, 1.0f);
        const std::int64_t shape[4] = {1, 3, height, width};
        const Ort::MemoryInfo cpu = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        Ort::Value input = Ort::Value::CreateTensor<float>(cpu, line.data(), line.size(), shape, 4);
        Ort::AllocatorWithDefaultOptions allocator;
        const std::string inputName = m_runtime->recognition.GetInputNameAllocated(0, allocator).get();
        const std::string outputName = m_runtime->recognition.GetOutputNameAllocated(0, allocator).get();
        const char* inputNames[] = {inputName.c_str()};
        const char* outputNames[] = {outputName.c_str()};
        m_runtime->recognition.Run(options, inputNames, &input, 1, outputNames, 1);
    } catch (const Ort::Exception& e) {
        BT_WARN("PaddleOCR: the working memory grown for a large capture could not be given back: {}\n", e.what());
    }
}

void PaddleOCREngine::settle() { renewWorkingMemoryIfAsked(m_poolToRenew); }

void PaddleOCREngine::settleWhenIdle() { renewWorkingMemoryIfAsked(m_poolToRenewWhenIdle); }

void PaddleOCREngine::renewWorkingMemoryIfAsked(std::atomic<bool>& asked) {
    if (!asked.exchange(false)) return;
    // A run still going (one past its deadline) keeps the pool; the next chance tries again.
    std::unique_lock runs(m_runs, std::try_to_lock);
    if (!runs.owns_lock()) {
        asked.store(true);
        return;
    }
    renewWorkingMemory();
}

void PaddleOCREngine::renewWorkingMemory() {
    // The runtime never gives back the pool's first region, and a capture far larger than usual
    // touched it nearly whole (some 230 MB after a whole 8K screen of text). The pool goes once
    // the sessions that share it (the symbol reader's too) are gone and it is no longer
    // registered; a fresh one is registered and the models loaded into it again.
    std::lock_guard lock(m_loadMutex);
    if (!m_ready.load() || !m_runtime) return;
    m_poolToRenewWhenIdle.store(false);
    const auto start = std::chrono::steady_clock::now();
    m_runtime->recognition = Ort::Session{nullptr};
    m_runtime->detection = Ort::Session{nullptr};
    m_symbols.reset();
    try {
        const Ort::MemoryInfo cpu = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        m_runtime->env.UnregisterAllocator(cpu);
    } catch (const Ort::Exception& e) {
        BT_DEBUG("PaddleOCR: the shared memory pool was not registered: {}\n", e.what());
    }
    shareWorkingMemory(m_runtime->env);
    try {
        createSessions();
    } catch (const std::exception& e) {
        BT_ERROR("PaddleOCR: the models could not be loaded again after a large capture: {}\n", e.what());
        m_ready.store(false);
        return;
    }
    prepareSymbolReader();
    primeRuns();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    BT_INFO("PaddleOCR: the working memory of a capture far larger than usual let go, models loaded again in {:.0f}ms\n",
            ms);
}

bool PaddleOCREngine::reinitialize(const PaddleOCRConfig& config) {
    {
        std::lock_guard lock(m_loadMutex);
        if (&config != &m_config) m_config = config;
        applyLiveValues();
        m_ready.store(false);
        m_loadAttempted = false;
        if (m_runtime) {
            m_runtime->recognition = Ort::Session{nullptr};
            m_runtime->detection = Ort::Session{nullptr};
        }
        m_characters.clear();
        m_decoder.reset();
        m_symbols.reset();
    }
    return loadModels();
}

OCREngineResult PaddleOCREngine::recognize(const cv::Mat& image) {
    if (!m_ready.load() && !loadModels()) {
        BT_ERROR("PaddleOCR engine not ready\n");
        OCREngineResult failed;
        failed.failed = true;
        return failed;
    }
    PassParameters parameters;
    parameters.maxSide = maxSide();
    parameters.boxThreshold = detThreshold();
    parameters.recThreshold = recThreshold();
    parameters.recHeight = m_config.recInputHeight;
    parameters.recMaxWidth = m_config.recMaxWidth;
    parameters.textSizedDetection = m_config.pipeline.textSizedDetection;
    parameters.columnCells = m_config.pipeline.columnCells;
    parameters.lineWorkers = lineWorkers();
    parameters.lookAlikeTable = m_config.pipeline.lookAlikeTable;
    parameters.weighedLookAlikes = m_config.pipeline.weighedLookAlikes;
    parameters.lineMargins = m_config.pipeline.lineMargins;
    parameters.directTensors = m_config.pipeline.directTensors;
    parameters.secondOpinion = m_config.pipeline.secondOpinion;
    parameters.voicedMarks = m_config.pipeline.voicedMarks;
    parameters.risingStroke = m_config.pipeline.risingStroke;
    parameters.touchingMarks = m_config.pipeline.touchingMarks;
    parameters.partedKana = m_config.pipeline.partedKana;
    parameters.markPlaces = m_config.pipeline.markPlaces;
    parameters.columnBars = m_config.pipeline.columnBars;
    parameters.uprightLetters = m_config.pipeline.uprightLetters;
    parameters.cellsHeld = m_config.pipeline.cellsHeld;
    parameters.smallKanaPlaces = m_config.pipeline.smallKanaPlaces;
    parameters.kanjiTwinsByText = m_config.pipeline.kanjiTwinsByText;
    parameters.smallKanaByText = m_config.pipeline.smallKanaByText;
    parameters.touchingMarksByText = m_config.pipeline.touchingMarksByText;
    parameters.plainEdgesAsPage = m_config.pipeline.plainEdgesAsPage;
    parameters.droppedCommas = m_config.pipeline.droppedCommas;
    parameters.boxBars = m_config.pipeline.boxBars;
    parameters.marksByText = m_config.pipeline.marksByText;
    parameters.decoder = m_config.pipeline.languageModel ? m_decoder.get() : nullptr;
    const std::shared_lock runs(m_runs);
    parameters.symbols = m_config.pipeline.symbolCheck ? m_symbols.get() : nullptr;
    try {
        OrtBinding::SessionRunner detector(m_runtime->detection, OrtBinding::detectionTiming());
        OrtBinding::SessionRunner recognizer(m_runtime->recognition, OrtBinding::recognitionTiming());
        OCREngineResult result = runRecognitionPass(image, parameters, detector, recognizer, m_characters);
        WorkingMemory memory = workingMemory();
        BT_DEBUG("PaddleOCR: working memory {:.1f} MB at most in use, {:.0f} MB reserved in {} region(s)\n",
                 memory.peakInUseBytes / 1048576.0, memory.reservedBytes / 1048576.0, memory.regions);
        // The count of regions only rises; what it was after the last give-back is the pool's own.
        if (memory.regions > m_poolRegions.load()) {
            returnPoolGrowth();
            memory = workingMemory();
            m_poolRegions.store(memory.regions);
            m_poolToRenew.store(true);
            BT_DEBUG("PaddleOCR: the working memory grown for this capture given back: {:.0f} MB reserved\n",
                     memory.reservedBytes / 1048576.0);
        } else if (memory.peakInUseBytes > kLargeCaptureWorkingMemory) {
            m_poolToRenewWhenIdle.store(true);
        }
        return result;
    } catch (const Ort::Exception& e) {
        BT_ERROR("ONNX Runtime error during inference: {}\n", e.what());
    }
    OCREngineResult failed;
    failed.failed = true;
    return failed;
}

OCREngineResult PaddleOCREngine::recognizeRaw(const std::uint8_t* data, int width, int height, int stride) {
    // A stride shorter than a row would read outside the caller's buffer.
    if (data == nullptr || width <= 0 || height <= 0 || stride < 0 || (stride != 0 && stride < width * 3)) return {};
    const cv::Mat image(height, width, CV_8UC3, const_cast<std::uint8_t*>(data),
                        stride == 0 ? static_cast<std::size_t>(cv::Mat::AUTO_STEP) : static_cast<std::size_t>(stride));
    return recognize(image);
}

std::vector<DetectedBox> PaddleOCREngine::detectAtScale(const cv::Mat& image, int maxSide, float boxThreshold) {
    if (!m_ready.load()) return {};
    const std::shared_lock runs(m_runs);
    OrtBinding::SessionRunner detector(m_runtime->detection, OrtBinding::detectionTiming());
    return Velto::OCR::detectAtScale(detector, image, maxSide, boxThreshold, false, m_config.pipeline.directTensors);
}

std::vector<DetectedBox> PaddleOCREngine::detectText(const cv::Mat& image, int maxSide, float boxThreshold) {
    if (!m_ready.load()) return {};
    const std::shared_lock runs(m_runs);
    OrtBinding::SessionRunner detector(m_runtime->detection, OrtBinding::detectionTiming());
    return Velto::OCR::detectText(detector, image, maxSide, boxThreshold, false, m_config.pipeline.directTensors);
}

} // namespace Velto::OCR
