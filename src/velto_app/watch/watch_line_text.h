#pragma once
// From what the OCR manager recognised in the watched zone to what the strip shows: one joined
// line, its words with readings and headwords, and the days each word was looked up on.
// UI thread only.
#include <string>
#include <vector>

#include "velto_app/ocr/engine/ocr_engine.h"
#include "velto_app/watch/reading_strip.h"

namespace WatchText {

constexpr float kMinConfidence = 0.3f;

// The confident, Japanese, non-furigana lines in reading order, joined by one space.
std::string joinRecognised(const Velto::OCR::OCREngineResult& result);
// The line's words; none while the dictionary search is not open yet.
std::vector<VeltoUI::Strip::Token> tokenizeForStrip(const std::string& text);
int distinctDaysOf(const std::string& word);

} // namespace WatchText
