#pragma once
// Detected boxes for tests of what the pipeline does with the detector's boxes.
#include "velto_app/ocr/engine/postprocess.h"

namespace VeltoTest {

// An upright box: top-left corner (x, y), w wide and h high.
inline Velto::OCR::DetectedBox boxAt(float x, float y, float w, float h) {
    Velto::OCR::DetectedBox b;
    b.quad = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    return b;
}

} // namespace VeltoTest
