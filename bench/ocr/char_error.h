#pragma once
// Character error rate: edit distance between what was read and what was drawn, over the
// reference's length. Whitespace is ignored on both sides and full-width Latin letters,
// digits and signs count as their ASCII forms (Tesseract answers in either).
#include <string>
#include <vector>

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

// One edit of a cheapest alignment: a character drawn and what was read in its place; an empty
// side is a character dropped (read empty) or one read where nothing was drawn (drawn empty).
struct Misread {
    std::string drawn;
    std::string read;
};
std::vector<Misread> misreads(const std::string& read, const std::string& reference);

} // namespace BenchOcr
