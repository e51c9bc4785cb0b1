#pragma once
// Turns the recogniser's per-step class scores into text. Greedy decoding (recPostprocess)
// is the plain form; a decoder may also weigh what Japanese text allows.
#include <string>
#include <vector>

#include "velto_app/ocr/postprocess.h"

namespace Velto::OCR {

class LineDecoder {
public:
    virtual ~LineDecoder() = default;
    // Called from several line workers at once.
    virtual RecText decode(const float* scores, int steps, int classes,
                           const std::vector<std::string>& characters) const = 0;
};

} // namespace Velto::OCR
