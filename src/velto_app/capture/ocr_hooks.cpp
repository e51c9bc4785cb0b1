#include "velto_app/capture/ocr_hooks.h"

#include <chrono>

#include "velto_app/app/app_state.h"
#include "velto_app/app/capture_road.h"
#include "velto_app/app/loop_wake.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_app/ocr/ocr_manager.h"
#include "velto_app/word_boxes/ocr_popups.h"

void onOcrResultReady() {
    // A look of Watch mode is Watch's alone: read into its strip while Watch runs, and never
    // turned into word boxes over what the learner went on to (a card opened from the strip, the
    // next zone being chosen) when it comes back after that.
    if (Velto::OCR::OCRManager::get().lastCaptureRegion().forWatch) {
        LoopWake::post();
        return;
    }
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

// Everyday sentences of varied make: kanji and kana, a katakana word, a number and its
// counter, plain and polite forms, negative, past and potential. Split while the learner drags
// the first capture's rectangle, they bring in what splitting new text reads on first use (the
// pages of the morpheme dictionary and the word index that common words and endings lie on, the
// entries' pages in the database, their remembered readings and priorities): the first
// capture's lines then split about as fast as a later capture's new text, where they took two
// to four times as long. At start-up those pages would stay resident while the program sits
// idle (11-13 MB more).
constexpr const char* kFirstCaptureSentences[] = {
    "先週、弟と一緒に新しい図書館へ自転車で出かけました。",
    "電車が遅れていたので、会議に間に合わないと思います。",
    "彼女はピアノを弾くのが上手だそうです。",
    "この問題は複雑すぎて、三時間考えても答えが出せなかった。",
};

void prepareFirstCapture() {
    for (const char* sentence : kFirstCaptureSentences) (void)splitForDisplay(sentence);
}

} // namespace

void installOcrHooks(Velto::OCR::OCRManager& manager) {
    manager.onResultReady = &onOcrResultReady;
    manager.postProcess = &splitLinesForDisplay;
    manager.preparePostProcess = &prepareSplitting;
    manager.prepareFirstCapture = &prepareFirstCapture;
}
