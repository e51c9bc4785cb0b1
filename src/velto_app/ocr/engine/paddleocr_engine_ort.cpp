/*
 * Fetches ONNX Runtime's function table once per process, owns the two timing sites, and runs a
 * session on one planar float image at a time. Ort calls go through the table that api() installs,
 * so api() must have returned non-null before a session or a SessionRunner is made. Runtime
 * exceptions leave run() as ModelRunError.
 */
#include "velto_app/ocr/engine/paddleocr_engine_ort.h"

#include <mutex>

#include "brisktrace/brisktrace.h"

namespace Velto::OCR::OrtBinding {

const OrtApi* api() {
    static std::once_flag once;
    static const OrtApi* table = nullptr;
    // The first outcome is kept, null included: later callers get the same answer and the lookup
    // is not tried again.
    std::call_once(once, [] {
        const OrtApiBase* base = OrtGetApiBase();
        table = base != nullptr ? base->GetApi(kApiVersion) : nullptr;
        if (table == nullptr) {
            BT_ERROR("ONNX Runtime does not offer API version {} — text recognition is unavailable\n", kApiVersion);
            return;
        }
        Ort::InitApi(table);
    });
    return table;
}

Velto::Metrics::Site& detectionTiming() {
    static Velto::Metrics::Site site{"ocr.detection_model"};
    return site;
}

Velto::Metrics::Site& recognitionTiming() {
    static Velto::Metrics::Site site{"ocr.recognition_model"};
    return site;
}

SessionRunner::SessionRunner(Ort::Session& session, Velto::Metrics::Site& timing)
    : m_session(session), m_memory(Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault)), m_timing(timing) {
    Ort::AllocatorWithDefaultOptions allocator;
    // The runtime's string is freed at the end of the statement, so the name is copied into the
    // member.
    m_inputName = m_session.GetInputNameAllocated(0, allocator).get();
    m_outputName = m_session.GetOutputNameAllocated(0, allocator).get();
}

ModelOutput SessionRunner::run(std::vector<float>& input, int height, int width) {
    try {
        const std::int64_t shape[4] = {1, 3, height, width};
        // The tensor borrows input's buffer, which must hold 3 * height * width floats and stay
        // unresized until Run returns.
        Ort::Value tensor = Ort::Value::CreateTensor<float>(m_memory, input.data(), input.size(), shape, 4);
        const char* inputNames[] = {m_inputName.c_str()};
        const char* outputNames[] = {m_outputName.c_str()};
        std::vector<Ort::Value> outputs;
        {
            Velto::Metrics::ScopedTimer timer{m_timing};
            outputs = m_session.Run(Ort::RunOptions{nullptr}, inputNames, &tensor, 1, outputNames, 1);
        }
        if (outputs.empty() || !outputs[0].IsTensor()) throw ModelRunError("the model returned no tensor");
        // out.data points into this value's memory, so it stays valid only while a copy of
        // out.keep lives.
        auto value = std::make_shared<Ort::Value>(std::move(outputs[0]));
        ModelOutput out;
        out.shape = value->GetTensorTypeAndShapeInfo().GetShape();
        out.data = value->GetTensorMutableData<float>();
        out.keep = std::move(value);
        return out;
    } catch (const Ort::Exception& e) {
        throw ModelRunError(e.what());
    }
}

} // namespace Velto::OCR::OrtBinding
