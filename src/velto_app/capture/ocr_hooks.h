#pragma once
// The hooks the shell gives the OCR manager; all run on the OCR worker.
namespace Velto::OCR { class OCRManager; struct OCREngineResult; }

// Switches to the word boxes unless Watch (mode 9) holds the screen; never overwrites a 9 that
// the UI thread stores at the same moment.
void onOcrResultReady();
// Each recognised line's display text, with its words set apart.
void splitLinesForDisplay(Velto::OCR::OCREngineResult& result);
void installOcrHooks(Velto::OCR::OCRManager& manager);
