#include "velto_app/capture/ocr_hooks.h"

#include "velto_app/app/app_state.h"
#include "velto_app/ocr/ocr_manager.h"
#include "velto_app/word_boxes/ocr_popups.h"

void onOcrResultReady() {
    int mode = veltoCurrentMode.load();
    while (mode != 9 && !veltoCurrentMode.compare_exchange_weak(mode, 2)) {
    }
}

void splitLinesForDisplay(Velto::OCR::OCREngineResult& result) {
    for (auto& line : result.results) line.displayText = tokenizeForDisplay(line.text);
}

void installOcrHooks(Velto::OCR::OCRManager& manager) {
    manager.onResultReady = &onOcrResultReady;
    manager.postProcess = &splitLinesForDisplay;
}
