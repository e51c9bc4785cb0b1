/*
 * Points the engine's configuration at the shipped model and dictionary files, and gives a test
 * its own scratch folder, named by tag and process id.
 */
#include "engine_fixture_helpers.h"

#include <unistd.h>

namespace VeltoTest {

Velto::OCR::PaddleOCRConfig shippedConfig() {
    Velto::OCR::PaddleOCRConfig config;
    config.detModelPath = (modelsDir() / "det.onnx").string();
    config.recModelPath = (modelsDir() / "rec.onnx").string();
    config.recDictPath = (modelsDir() / "japan_dict.txt").string();
    config.symbolModelPath = (modelsDir() / "zh_rec.onnx").string();
    config.symbolListPath = (modelsDir() / "zh_dict.txt").string();
    config.cpuThreads = 2;
    return config;
}

ScratchDir::ScratchDir(const std::string& tag)
    : m_path(std::filesystem::temp_directory_path() / ("velto_" + tag + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

} // namespace VeltoTest
