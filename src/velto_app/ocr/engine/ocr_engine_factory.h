#pragma once
// Turns the settings into the recognition engine ("ocr.engine", default "paddleocr").
#include <memory>
#include <string>

#include "velto_app/ocr/engine/ocr_engine.h"

namespace Settings { class SettingsManager; }

namespace Velto::OCR {

// The range of the longest detection side ("ocr.paddleocr.max_side"), as the settings offer it.
inline constexpr int kMinMaxSide = 320;
inline constexpr int kMaxMaxSide = 1920;
// The most recognition threads ("ocr.paddleocr.cpu_threads") unless the machine has more.
inline constexpr int kMaxCpuThreads = 64;

std::unique_ptr<IOCREngine> createEngine(const Settings::SettingsManager& settings);
// Empty for "none", for the removed "http" engine and for any unknown name (compared exactly).
std::unique_ptr<IOCREngine> createEngine(const std::string& engineName, const Settings::SettingsManager& settings);
// Where the detector, the recogniser and its character list come from: an updated set in the
// data folder when that set is whole (never one file of it beside shipped ones), or the
// shipped set.
enum class ModelChoice { UpdatedWhenWhole, Shipped };
// The engine configuration the settings give, model paths resolved to files of the chosen set.
PaddleOCRConfig paddleConfigFrom(const Settings::SettingsManager& settings,
                                 ModelChoice choice = ModelChoice::UpdatedWhenWhole);
// True when the settings' engine would read an updated model set from the data folder.
bool usesUpdatedModels(const Settings::SettingsManager& settings);
// The settings' engine over the shipped models; empty when the settings name no PaddleOCR engine.
std::unique_ptr<IOCREngine> createShippedEngine(const Settings::SettingsManager& settings);
// Half the hardware threads, at least 1 (a reported count of 0 counts as 1).
int defaultCpuThreads(unsigned hardwareThreads);

} // namespace Velto::OCR
