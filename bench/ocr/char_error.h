#pragma once
// Character error rate: edit distance between what was read and what was drawn, over the
// reference's length. Whitespace is ignored on both sides and full-width Latin letters,
// digits and signs count as their ASCII forms (Tesseract answers in either).
#include <string>

namespace BenchOcr {

struct ErrorCount {
    long edits = 0;
    long reference = 0;
    double rate() const { return reference == 0 ? 0.0 : static_cast<double>(edits) / static_cast<double>(reference); }
    ErrorCount& operator+=(const ErrorCount& o) {
        edits += o.edits;
        reference += o.reference;
        return *this;
    }
};

ErrorCount countErrors(const std::string& read, const std::string& reference);

} // namespace BenchOcr
