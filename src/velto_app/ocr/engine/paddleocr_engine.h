#pragma once
// The PaddleOCR engine: a DB text detector and a CTC line recogniser run through ONNX
// Runtime on the CPU, plus the recogniser's character list. The runtime itself stays
// inside the paddleocr_engine source files.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "velto_app/ocr/engine/line_decoder.h"
#include "velto_app/ocr/engine/ocr_engine.h"
#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR {

inline constexpr int kMaxLineWorkers = 8;

class SymbolReader;

// The models' shared working memory as the runtime counts it.
struct WorkingMemory {
    std::int64_t reservedBytes = 0;   // address space the pool holds (touched only as used)
    std::int64_t peakInUseBytes = 0;  // the most any run had in use at once
    std::int64_t regions = 0;         // how many times the pool had to grow
};

class PaddleOCREngine : public IOCREngine {
public:
    // Copies the configuration and creates the runtime environment; loads nothing.
    explicit PaddleOCREngine(const PaddleOCRConfig& config);
    ~PaddleOCREngine() override;
    PaddleOCREngine(const PaddleOCREngine&) = delete;
    PaddleOCREngine& operator=(const PaddleOCREngine&) = delete;

    OCREngineResult recognize(const cv::Mat& image) override;
    OCREngineResult recognizeRaw(const std::uint8_t* data, int width, int height, int stride) override;
    std::string name() const override;
    bool isReady() const override;
    bool init() override;
    void prime() override;
    // After a capture that made the shared pool grow (a whole 8K screen of text): its first
    // region, touched nearly whole by that capture, is let go and a fresh one taken; the models
    // are loaded again into it and primed (under a second, after the boxes are up).
    void settle() override;
    // After a capture that needed far more working memory than a page (a whole screen of text)
    // without growing the pool: the same renewal, once no capture came for a while.
    bool holdsForLargeCaptures() const override { return m_poolToRenewWhenIdle.load(); }
    void settleWhenIdle() override;

    // Loads both models and the character list once; a failed load is not retried.
    bool loadModels();
    bool reinitialize(const PaddleOCRConfig& config);

    std::vector<DetectedBox> detectText(const cv::Mat& image, int maxSide, float boxThreshold);
    std::vector<DetectedBox> detectAtScale(const cv::Mat& image, int maxSide, float boxThreshold);

    // Live values, changed by the settings screen while passes may run.
    int maxSide() const { return m_maxSide.load(); }
    float detThreshold() const { return m_detThreshold.load(); }
    float recThreshold() const { return m_recThreshold.load(); }
    void setMaxSide(int value) { m_maxSide.store(value); }
    void setDetThreshold(float value) { m_detThreshold.store(value); }
    void setRecThreshold(float value) { m_recThreshold.store(value); }

    // How many lines one pass reads at once.
    int lineWorkers() const;
    // The shared working memory so far; all zero before the models are loaded.
    WorkingMemory workingMemory() const;
    // Whether the symbol check's second recogniser has been loaded (by a pass that needed it).
    bool symbolReaderLoaded() const;

    // Written only while loading.
    const PaddleOCRConfig& config() const { return m_config; }
    const std::vector<std::string>& characters() const { return m_characters; }

private:
    struct Runtime;
    bool loadModelsLocked();
    void loadLanguageModel();
    void prepareSymbolReader();
    void applyLiveValues();
    // Gives the regions the shared pool grew by back to the system.
    void returnPoolGrowth();
    void primeRuns();
    void createSessions();
    void renewWorkingMemory();
    // Renews it where `asked` says to, unless a run still holds the pool (`asked` then stays set).
    void renewWorkingMemoryIfAsked(std::atomic<bool>& asked);

    PaddleOCRConfig m_config;
    std::atomic<float> m_detThreshold{0.3f};
    std::atomic<float> m_recThreshold{0.3f};
    std::atomic<int> m_maxSide{960};
    std::atomic<bool> m_ready{false};
    std::atomic<std::int64_t> m_poolRegions{1}; // the shared pool's regions once a capture's growth was given back
    std::atomic<bool> m_poolToRenew{false};     // a capture grew the pool: settle() renews it
    std::atomic<bool> m_poolToRenewWhenIdle{false}; // a capture touched far more of it than a page
    mutable std::shared_mutex m_runs;           // runs hold it shared; renewing the pool holds it alone
    mutable std::mutex m_loadMutex; // a pass on an engine nobody initialised may load it
    bool m_loadAttempted = false;
    std::unique_ptr<Runtime> m_runtime;
    std::vector<std::string> m_characters;
    std::unique_ptr<LineDecoder> m_decoder; // set while loading when a character model is found
    std::unique_ptr<SymbolReader> m_symbols; // set while loading when the second recogniser is found
};

} // namespace Velto::OCR
