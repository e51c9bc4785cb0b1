#pragma once
// Word boxes over the screen (mode 2) as the shell and the other screens see them.
#include <string>

#include "velto_app/ocr/ocr_manager.h"
#include "velto_app/word_boxes/popup_host_window.h"
#include "velto_app/word_boxes/popup_models.h"
#include "velto_app/word_boxes/word_popups.h"

// The mode-2 frame step: presents a new result as soon as one is there.
void drawOCR_Results();
// Takes the OCR manager's waiting result, if any, and shows it as word boxes; unforced, a result
// whose texts equal those shown last leaves the boxes alone.
void presentOcrResult(bool force);
// The same for a given result and capture rectangle.
void presentRecognition(Velto::OCR::OCREngineResult result, const Velto::OCR::OCRManager::Region& region,
                        bool force);
// Each line's text followed by 0x1F: equal for results with the same texts in the same order.
std::string ocrResultSignature(const Velto::OCR::OCREngineResult& result);
void destroyOcrPopups();
bool hasOcrPopups();
// Moves the keyboard word selection (+1 next, -1 previous) and looks the word up.
bool stepOcrWord(int direction);
