#pragma once
// Shared set-up for tests that run the shipped models.
#include <filesystem>
#include <string>

#include "velto_app/ocr/engine/ocr_engine.h"

namespace VeltoTest {

inline std::filesystem::path modelsDir() { return std::filesystem::path(VELTO_BIN_DIR) / "models" / "ppocr"; }

// The configuration of the shipped models, with their absolute paths.
Velto::OCR::PaddleOCRConfig shippedConfig();

// A fresh folder under the temporary folder, removed with the object.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag);
    ~ScratchDir();
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace VeltoTest
