#pragma once
// Internal to the paddleocr_engine source files: the runtime's API table and the model
// runner over one session. The table is fetched by hand (version 17) and tested before
// any use, so an unsuitable runtime library leaves the engine unavailable, not crashed.
#define ORT_API_MANUAL_INIT
#include <onnxruntime_cxx_api.h>
#undef ORT_API_MANUAL_INIT

#include <string>

#include "velto_app/ocr/recognition_pass.h"
#include "velto_core/metrics/metrics.h"

namespace Velto::OCR::OrtBinding {

inline constexpr std::uint32_t kApiVersion = 17;

// The API table, set up once per process; null when the runtime does not offer version 17.
const OrtApi* api();

// Runs one single-input, single-output session. A runtime failure surfaces as ModelRunError.
// Time spent inside each model's runs, for the benchmark's share of runtime versus pipeline.
Velto::Metrics::Site& detectionTiming();
Velto::Metrics::Site& recognitionTiming();

class SessionRunner : public ModelRunner {
public:
    SessionRunner(Ort::Session& session, Velto::Metrics::Site& timing);
    ModelOutput run(std::vector<float>& input, int height, int width) override;

private:
    Ort::Session& m_session;
    Ort::MemoryInfo m_memory;
    std::string m_inputName;
    std::string m_outputName;
    Velto::Metrics::Site& m_timing;
};

} // namespace Velto::OCR::OrtBinding
