#pragma once
// Turns the settings into the recognition engine ("ocr.engine", default "paddleocr").
#include <memory>
#include <string>

#include "velto_app/ocr/ocr_engine.h"

namespace Settings { class SettingsManager; }

namespace Velto::OCR {

std::unique_ptr<IOCREngine> createEngine(const Settings::SettingsManager& settings);
// Empty for "none", for the removed "http" engine and for any unknown name (compared exactly).
std::unique_ptr<IOCREngine> createEngine(const std::string& engineName, const Settings::SettingsManager& settings);
// The engine configuration the settings give, model paths resolved to shipped files.
PaddleOCRConfig paddleConfigFrom(const Settings::SettingsManager& settings);
// Half the hardware threads, at least 1 (a reported count of 0 counts as 1).
int defaultCpuThreads(unsigned hardwareThreads);

} // namespace Velto::OCR
