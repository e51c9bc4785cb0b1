#include "velto_app/capture/ocr_hooks.h"

#include <chrono>

#include "velto_app/app/app_state.h"
#include "velto_app/app/capture_road.h"
#include "velto_app/app/loop_wake.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_app/ocr/ocr_manager.h"
#include "velto_app/word_boxes/ocr_popups.h"

void onOcrResultReady() {
    int mode = veltoCurrentMode.load();
    while (mode != 9 && !veltoCurrentMode.compare_exchange_weak(mode, 2)) {
    }
    // The boxes are drawn in the main loop's next pass, which starts now rather than at the end
    // of its frame's wait.
    LoopWake::post();
}

void splitLinesForDisplay(Velto::OCR::OCREngineResult& result) {
    const auto start = std::chrono::steady_clock::now();
    for (auto& line : result.results) {
        DisplayWords split = splitForDisplay(line.text);
        line.displayText = std::move(split.text);
        line.displayChoices = std::move(split.choices);
    }
    CaptureRoad::add(CaptureRoad::Stage::Recognition, result.inferenceMs);
    CaptureRoad::add(CaptureRoad::Stage::Splitting,
                     std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

namespace {

// Splits a sentence once, before the first capture, on the thread captures are split on.
void prepareSplitting() {
    // The lookup service's own first sentence: its dictionary pages are in already, and the
    // splitter's first run on this thread sets up the tagger it keeps here.
    (void)splitForDisplay(SnippetProcessor::kWarmUpSentence);
}

} // namespace

void installOcrHooks(Velto::OCR::OCRManager& manager) {
    manager.onResultReady = &onOcrResultReady;
    manager.postProcess = &splitLinesForDisplay;
    manager.preparePostProcess = &prepareSplitting;
}
